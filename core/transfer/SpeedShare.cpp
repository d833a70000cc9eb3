#include "core/transfer/SpeedShare.h"

#include "core/transfer/SaturatingMath.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace Vuxo {

namespace {

// The headroom granted to a consumer below its equal share: the single-precision 1.2 the rule was
// tuned with, widened to double.
constexpr double kHeadroom = static_cast<double>(1.2f);

int64_t Demand(int64_t speed) {
    const double demand = static_cast<double>(speed) * kHeadroom;
    if (demand >= 9.2e18) {
        return INT64_MAX;
    }
    return demand <= 0 ? 0 : static_cast<int64_t>(demand);
}

struct ClientTransfer {
    int64_t speed;
    int id;
    size_t index; // in the demands
};

struct Client {
    int64_t total = 0;
    size_t order = 0; // position of first appearance: ties between equal totals go by it
    std::vector<ClientTransfer> transfers;
};

// The demands grouped by client, in order of first appearance.
std::vector<Client> GroupByClient(const std::vector<ShareDemand>& demands) {
    std::vector<Client> clients;
    clients.reserve(32);
    std::unordered_map<std::string_view, size_t> clientOfAddress;
    for (size_t i = 0; i < demands.size(); ++i) {
        const ShareDemand& demand = demands[i];
        size_t c = clients.size();
        if (!demand.client.empty()) {
            c = clientOfAddress.try_emplace(demand.client, clients.size()).first->second;
        }
        if (c == clients.size()) {
            clients.emplace_back();
            clients.back().order = c;
        }
        clients[c].transfers.push_back({demand.speed, demand.id, i});
        clients[c].total = ClampToInt64(static_cast<__int128>(clients[c].total) + demand.speed);
    }
    return clients;
}

// Slowest first, clients and each client's transfers, as ShareSpeedLimit wants them.
void SortBySpeed(std::vector<Client>& clients) {
    std::sort(clients.begin(), clients.end(), [](const Client& a, const Client& b) {
        return a.total != b.total ? a.total < b.total : a.order < b.order;
    });
    for (Client& client : clients) {
        std::sort(client.transfers.begin(), client.transfers.end(),
                  [](const ClientTransfer& a, const ClientTransfer& b) {
                      return a.speed != b.speed ? a.speed < b.speed : a.id < b.id;
                  });
    }
}

// ShareSpeedLimit into `shares`, so that one sharing among many clients reuses one buffer.
void ShareInto(int64_t limit, const std::vector<int64_t>& speeds, std::vector<int64_t>& shares) {
    const size_t n = speeds.size();
    shares.assign(n, 0);
    if (n == 0) {
        return;
    }
    // Wide arithmetic: level + equal may pass INT64_MAX for a huge limit.
    __int128 level = 0;
    __int128 budget = limit < 0 ? 0 : limit;
    size_t i = 0;
    for (; i + 1 < n; ++i) {
        const __int128 remaining = static_cast<__int128>(n - i);
        const __int128 equal = budget / remaining;
        const __int128 demand = Demand(speeds[i]);
        if (demand >= level + equal) {
            // Everyone from here on (the fastest excepted) gets an equal share.
            for (size_t j = i; j + 1 < n; ++j) {
                shares[j] = ClampToInt64(level + equal);
            }
            budget -= (remaining - 1) * equal;
            break;
        }
        shares[i] = ClampToInt64(demand);
        budget -= (demand - level) * remaining;
        level = demand;
    }
    shares[n - 1] = ClampToInt64(budget + level);
}

} // namespace

std::vector<int64_t> ShareSpeedLimit(int64_t limit, const std::vector<int64_t>& speeds) {
    std::vector<int64_t> shares;
    ShareInto(limit, speeds, shares);
    return shares;
}

std::vector<int64_t> ShareAmongClients(int64_t limit, const std::vector<ShareDemand>& demands) {
    std::vector<Client> clients = GroupByClient(demands);
    SortBySpeed(clients);
    std::vector<int64_t> speeds;
    speeds.reserve(clients.size());
    for (const Client& client : clients) {
        speeds.push_back(client.total);
    }
    const std::vector<int64_t> clientShares = ShareSpeedLimit(limit, speeds);
    std::vector<int64_t> shares(demands.size(), 0);
    std::vector<int64_t> transferShares;
    for (size_t c = 0; c < clients.size(); ++c) {
        speeds.clear();
        for (const ClientTransfer& transfer : clients[c].transfers) {
            speeds.push_back(transfer.speed);
        }
        ShareInto(clientShares[c], speeds, transferShares);
        for (size_t t = 0; t < transferShares.size(); ++t) {
            shares[clients[c].transfers[t].index] = transferShares[t];
        }
    }
    return shares;
}

} // namespace Vuxo
