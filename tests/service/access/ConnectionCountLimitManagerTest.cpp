/*
 * Tests how ConnectionCountLimitManager hands out CounterToken counts against a total limit and a
 * per-address limit. Acquire either fills the token or throws ConnectionCountLimitException with
 * kTotalLimit or kPerAddressLimit. A token gives its count back on Release, on destruction, on a
 * new Acquire and on move-assignment. Per-address entries are kept in a sequence that shrinks only
 * from its end, and tokens refer to them by position. The last test runs eight threads at once to
 * check that the counts never pass the limits and drop back to zero.
 */
#include "service/access/ConnectionCountLimitManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Vuxo {
namespace {

// The code Acquire threw, or nothing when it succeeded.
std::optional<int> TryAcquire(ConnectionCountLimitManager& manager, CounterToken& token,
                              const std::string& address) {
    // Only refusals are caught: any other exception reaches the test. On success the token holds
    // the count.
    try {
        manager.Acquire(token, address);
        return std::nullopt;
    } catch (const ConnectionCountLimitException& refused) {
        return refused.GetCode();
    }
}

TEST(ConnectionCountLimitTest, TotalLimitRefusesNewOnesUntilEnoughEnd) {
    ConnectionCountLimitManager manager;
    CounterToken first;
    CounterToken second;
    CounterToken third;
    EXPECT_EQ(TryAcquire(manager, first, "10.0.0.1"), std::nullopt);
    EXPECT_EQ(TryAcquire(manager, second, "10.0.0.2"), std::nullopt);
    manager.SetTotalLimit(true, 1); // lowered below what is held: the held tokens stay
    // Two tokens are held against a total limit of 1, so the third is refused and its token stays
    // empty.
    EXPECT_EQ(TryAcquire(manager, third, "10.0.0.3"), ConnectionCountLimitException::kTotalLimit);
    EXPECT_FALSE(third.IsHeld());
    EXPECT_EQ(manager.GetAddressEntryCount(), 2u); // a total refusal adds no entry
    manager.SetTotalLimit(true, 2);
    // The limit caps how many may be held: with 2 held and a limit of 2 the third is still
    // refused, and after first's release (1 held) it is let in, bringing the total back to 2.
    EXPECT_EQ(TryAcquire(manager, third, "10.0.0.3"), ConnectionCountLimitException::kTotalLimit);
    first.Release();
    EXPECT_EQ(TryAcquire(manager, third, "10.0.0.3"), std::nullopt);
    EXPECT_EQ(manager.GetTotalCount(), 2);
}

TEST(ConnectionCountLimitTest, PerAddressLimitRefusesOnlyThatAddress) {
    ConnectionCountLimitManager manager;
    manager.SetPerIPLimit(true, 1);
    CounterToken a1;
    CounterToken a2;
    CounterToken b1;
    EXPECT_EQ(TryAcquire(manager, a1, "10.0.0.1"), std::nullopt);
    EXPECT_EQ(TryAcquire(manager, a2, "10.0.0.1"), ConnectionCountLimitException::kPerAddressLimit);
    EXPECT_EQ(TryAcquire(manager, b1, "10.0.0.2"), std::nullopt);
    EXPECT_EQ(manager.GetAddressCount("10.0.0.1"), 1);
    EXPECT_EQ(manager.GetAddressCount("10.0.0.2"), 1);
    EXPECT_EQ(manager.GetTotalCount(), 2);
}

TEST(ConnectionCountLimitTest, ALimitOfZeroInUseRefusesEverything) {
    ConnectionCountLimitManager manager;
    manager.SetTotalLimit(true, 0);
    manager.SetPerIPLimit(true, 0);
    CounterToken token;
    // Both limits are zero and the total refusal is the one reported, so the total limit is
    // checked first.
    EXPECT_EQ(TryAcquire(manager, token, "10.0.0.1"), ConnectionCountLimitException::kTotalLimit);

    manager.SetTotalLimit(false, 0); // off: no limit at once
    for (int i = 0; i < 1000; ++i) {
        // Refused new addresses leave nothing behind, however many there are.
        EXPECT_EQ(
            TryAcquire(manager, token, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256)),
            ConnectionCountLimitException::kPerAddressLimit);
    }
    // None of the 1000 refused addresses left an entry behind.
    EXPECT_EQ(manager.GetAddressEntryCount(), 0u);
    EXPECT_EQ(manager.GetTotalCount(), 0);

    manager.SetPerIPLimit(false, 0);
    // With both limits off, all 50 tokens for one address are let in.
    std::vector<CounterToken> tokens(50);
    for (auto& held : tokens) {
        EXPECT_EQ(TryAcquire(manager, held, "10.0.0.1"), std::nullopt);
    }
    EXPECT_EQ(manager.GetAddressCount("10.0.0.1"), 50);
}

TEST(ConnectionCountLimitTest, EntriesGoOnlyFromTheEnd) {
    ConnectionCountLimitManager manager;
    CounterToken a;
    CounterToken b;
    CounterToken c;
    ASSERT_EQ(TryAcquire(manager, a, "A"), std::nullopt);
    ASSERT_EQ(TryAcquire(manager, b, "B"), std::nullopt);
    ASSERT_EQ(TryAcquire(manager, c, "C"), std::nullopt);
    a.Release();
    b.Release();
    EXPECT_EQ(manager.GetAddressEntryCount(), 3u); // A and B stay with count 0 while C is active
    EXPECT_EQ(manager.GetAddressCount("A"), 0);

    // B is found again in the middle, so C's token still names C.
    ASSERT_EQ(TryAcquire(manager, b, "B"), std::nullopt);
    EXPECT_EQ(manager.GetAddressEntryCount(), 3u);
    // Releasing C empties the last entry, so it is removed. B now has a count of 1, which stops
    // the removal, so A stays in place with 0.
    c.Release();
    EXPECT_EQ(manager.GetAddressCount("C"), 0);
    EXPECT_EQ(manager.GetAddressCount("B"), 1);
    EXPECT_EQ(manager.GetAddressEntryCount(), 2u);
    b.Release();
    // B is now last and empty, so it goes, and A, now last with 0, goes with it.
    EXPECT_EQ(manager.GetAddressEntryCount(), 0u);
    EXPECT_EQ(manager.GetTotalCount(), 0);
}

TEST(ConnectionCountLimitTest, TokensComeBackWhenAnExceptionPasses) {
    ConnectionCountLimitManager manager;
    manager.SetPerIPLimit(true, 1);
    EXPECT_THROW(
        {
            CounterToken token;
            manager.Acquire(token, "10.0.0.1");
            throw std::runtime_error("connection cut while sending");
        },
        std::runtime_error);
    // The token's destructor gave the count back while the exception unwound, so the address is
    // free again under its limit of 1.
    EXPECT_EQ(manager.GetTotalCount(), 0);
    EXPECT_EQ(manager.GetAddressEntryCount(), 0u);
    CounterToken again;
    EXPECT_EQ(TryAcquire(manager, again, "10.0.0.1"), std::nullopt);
}

TEST(ConnectionCountLimitTest, ATokenHoldsOneCountWhateverIsDoneWithIt) {
    ConnectionCountLimitManager manager;
    CounterToken token;
    token.Release(); // empty: nothing happens
    ASSERT_EQ(TryAcquire(manager, token, "A"), std::nullopt);
    ASSERT_EQ(TryAcquire(manager, token, "B"), std::nullopt); // releases A first
    EXPECT_EQ(manager.GetTotalCount(), 1);
    EXPECT_EQ(manager.GetAddressCount("A"), 0);
    EXPECT_EQ(manager.GetAddressCount("B"), 1);

    CounterToken moved(std::move(token));
    EXPECT_FALSE(token.IsHeld()); // NOLINT(bugprone-use-after-move): a moved-from token holds nothing
    EXPECT_TRUE(moved.IsHeld());
    CounterToken assigned;
    ASSERT_EQ(TryAcquire(manager, assigned, "C"), std::nullopt);
    assigned = std::move(moved); // gives C back, takes over B
    EXPECT_EQ(manager.GetTotalCount(), 1);
    EXPECT_EQ(manager.GetAddressCount("C"), 0);
    token.Release();
    moved.Release(); // NOLINT(bugprone-use-after-move): releasing a moved-from token gives nothing back
    EXPECT_EQ(manager.GetTotalCount(), 1);
    assigned.Release();
    // The second Release finds nothing held and changes nothing.
    assigned.Release();
    EXPECT_EQ(manager.GetTotalCount(), 0);
}

TEST(ConnectionCountLimitTest, TokensTakenBeforeAResetDoNotDisturbTheNewCounts) {
    ConnectionCountLimitManager manager;
    manager.SetPerIPLimit(true, 1);
    CounterToken old;
    ASSERT_EQ(TryAcquire(manager, old, "A"), std::nullopt);
    // The count held by the old token no longer appears in the total.
    manager.ResetCounts();
    EXPECT_EQ(manager.GetTotalCount(), 0);
    CounterToken fresh;
    ASSERT_EQ(TryAcquire(manager, fresh, "B"), std::nullopt);
    old.Release(); // its index now names B's entry: it must not count B down
    EXPECT_EQ(manager.GetAddressCount("B"), 1);
    EXPECT_EQ(manager.GetTotalCount(), 1);
    CounterToken second;
    // B still holds 1 against its limit of 1, which shows that old's release did not touch B.
    EXPECT_EQ(TryAcquire(manager, second, "B"), ConnectionCountLimitException::kPerAddressLimit);
}

TEST(ConnectionCountLimitTest, ManyConnectionThreadsNeverExceedTheLimitsAndLeaveNothingBehind) {
    ConnectionCountLimitManager manager;
    constexpr int kTotal = 3;
    constexpr int kPerAddress = 2;
    manager.SetTotalLimit(true, kTotal);
    manager.SetPerIPLimit(true, kPerAddress);
    std::atomic<int> over{0};
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    // Addresses t % 3 put 3, 3 and 2 threads on three addresses, so both the per-address limit of
    // 2 and the total of 3 are reached often.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const std::string address = "10.0.0." + std::to_string(t % 3);
            for (int i = 0; i < 2000; ++i) {
                try {
                    CounterToken token;
                    manager.Acquire(token, address);
                    ++served;
                    // Checked while the token is held. The two reads are separate, but neither may
                    // ever see more than its limit.
                    if (manager.GetTotalCount() > kTotal || manager.GetAddressCount(address) > kPerAddress) {
                        ++over;
                    }
                    // One iteration in seven leaves through unwinding rather than through normal
                    // scope exit.
                    if (i % 7 == 0) {
                        throw std::runtime_error("connection cut"); // the token goes back while unwinding
                    }
                } catch (const ConnectionCountLimitException&) {
                } catch (const std::runtime_error&) {
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(over, 0);
    EXPECT_GT(served, 0);
    // All threads have joined and every token is destroyed, so nothing may remain counted or
    // stored.
    EXPECT_EQ(manager.GetTotalCount(), 0);
    EXPECT_EQ(manager.GetAddressEntryCount(), 0u);
}

} // namespace
} // namespace Vuxo
