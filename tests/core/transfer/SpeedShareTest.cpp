// The fair shares as pure functions, without an aggregator: water filling among consumers, and a limit
// shared first among clients and then among each client's transfers.
#include "core/transfer/SpeedShare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace Vuxo {
namespace {

TEST(SpeedShareTest, SlowConsumersGetHeadroomAndTheFastestTheRest) {
    using Shares = std::vector<int64_t>;
    EXPECT_EQ(ShareSpeedLimit(1000, {}), Shares{});
    EXPECT_EQ(ShareSpeedLimit(1000, {5}), Shares{1000}) << "a single consumer gets all";
    EXPECT_EQ(ShareSpeedLimit(1000, {100, 200, 5000}), (Shares{120, 240, 640}));
    EXPECT_EQ(ShareSpeedLimit(1000, {900, 900, 900}), (Shares{333, 333, 334})) << "the remainder goes last";
    EXPECT_EQ(ShareSpeedLimit(-1, {10, 20}), (Shares{0, 0})) << "a negative limit shares nothing";
    EXPECT_EQ(ShareSpeedLimit(INT64_MAX, {INT64_MAX, INT64_MAX}), (Shares{INT64_MAX / 2, INT64_MAX / 2 + 1}))
        << "no sum on the way wraps";
}

TEST(SpeedShareTest, ClientsShareFirstThenTheirTransfers) {
    // Clients by total: the two without an address (0 each), 10 000, 50 000, 200 000. They get 0, 0, then
    // 1.2 times their speed, and the busiest the rest, 78 000, split between its two transfers.
    const std::vector<ShareDemand> demands = {{"10.0.0.3", 100000, 3}, {"10.0.0.1", 10000, 1},  {"", 0, 5},
                                              {"10.0.0.2", 50000, 2},  {"10.0.0.3", 100000, 4}, {"", 0, 6}};
    const std::vector<int64_t> shares = ShareAmongClients(150000, demands);
    EXPECT_EQ(shares, (std::vector<int64_t>{39000, 12000, 0, 60000, 39000, 0})) << "in the order given";
    EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), int64_t{0}), 150000);
    EXPECT_EQ(ShareAmongClients(90, {{"", 1000, 1}, {"", 1000, 2}, {"a", 1000, 3}}),
              (std::vector<int64_t>{30, 30, 30}))
        << "each transfer without an address is a client of its own";
}

TEST(SpeedShareTest, EqualSpeedsGoByFirstAppearanceThenById) {
    // Three clients at 1000 B/s: the first two get the even third, the one that appeared last the
    // remainder, 35, which its two equal transfers split 17 (the lower id) and 18.
    const std::vector<ShareDemand> demands = {
        {"c0", 1000, 1}, {"c1", 1000, 2}, {"both", 500, 9}, {"both", 500, 3}};
    EXPECT_EQ(ShareAmongClients(101, demands), (std::vector<int64_t>{33, 33, 18, 17}));
    EXPECT_TRUE(ShareAmongClients(101, {}).empty());
}

} // namespace
} // namespace Vuxo
