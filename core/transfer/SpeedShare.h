// Fair division of a speed limit: among several consumers (ShareSpeedLimit), and among the clients of a
// server and then each client's transfers (ShareAmongClients). Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Vuxo {

// Water filling with 20 % headroom. `speeds` must be sorted ascending. Each consumer slower than an equal
// share is granted 1.2 times what it uses now; the rest of `limit` is split equally among the others, and
// the remainder of the division plus any headroom left unused goes to the fastest (last). The shares come
// back in the same order and add up to `limit`. A single consumer gets all of it.
std::vector<int64_t> ShareSpeedLimit(int64_t limit, const std::vector<int64_t>& speeds);

// One transfer that a limit is shared with: its client (the peer's address, compared byte for byte; an
// empty one makes the transfer a client of its own), its speed now, and its id.
struct ShareDemand {
    std::string_view client;
    int64_t speed = 0;
    int id = 0;
};

// Shares `limit` among the clients by their total speeds, then each client's share among its transfers by
// their speeds, both with ShareSpeedLimit. Clients of equal totals are ordered by their first transfer in
// `demands`, transfers of equal speeds by id; the last in that order gets the remainder. Returns each
// transfer's share, in the order of `demands`.
std::vector<int64_t> ShareAmongClients(int64_t limit, const std::vector<ShareDemand>& demands);

} // namespace Vuxo
