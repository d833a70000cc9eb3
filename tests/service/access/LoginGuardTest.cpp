// The hold on password guessing over a test clock: holds that double up to their longest, forgiving only
// the account that logged in, the log lines and their counts, and the server-wide bound of the table.
#include "service/access/LoginGuard.h"
#include "fixtures/support/SteppingClock.h"
#include "fixtures/support/TraceLog.h"

#include <gtest/gtest.h>

#include <string>

namespace Vuxo {
namespace {

void Fail(LoginGuard& guard, const std::string& address, const std::string& account, int times) {
    for (int i = 0; i < times; ++i) {
        guard.RecordFailure(address, account);
    }
}

TEST(LoginGuardTest, HoldsDoubleUpToFifteenMinutesAndOnlyTheLoggedInAccountIsForgiven) {
    test::SteppingClock clock;
    LoginGuard guard(clock);
    const std::string a = "10.0.0.1";
    for (const int64_t seconds : {60, 120, 240, 480, 900, 900}) {
        Fail(guard, a, "alice", 9);
        EXPECT_EQ(guard.RetryAfterSeconds(a), 0);
        Fail(guard, a, "alice", 1);
        EXPECT_EQ(guard.RetryAfterSeconds(a), seconds);
        EXPECT_EQ(guard.RetryAfterSeconds("10.0.0.2"), 0);
        clock.AdvanceMs(seconds * 1000 - 1500);
        EXPECT_EQ(guard.RetryAfterSeconds(a), 2); // rounded up
        clock.AdvanceMs(1500);
        EXPECT_EQ(guard.RetryAfterSeconds(a), 0);
    }
    // A log-in forgives its own account's failures and ends the doubling.
    Fail(guard, a, "alice", 9);
    guard.RecordSuccess(a, "alice");
    Fail(guard, a, "alice", 9);
    EXPECT_EQ(guard.RetryAfterSeconds(a), 0);
    Fail(guard, a, "alice", 1);
    EXPECT_EQ(guard.RetryAfterSeconds(a), 60);

    // Guesses at another account are not forgiven by logging in to one's own.
    clock.AdvanceMs(60 * 1000);
    Fail(guard, a, "bob", 9);
    guard.RecordSuccess(a, "mallory");
    Fail(guard, a, "bob", 1);
    EXPECT_GT(guard.RetryAfterSeconds(a), 0);

    // Failures spread over more than a minute do not add up.
    const std::string slow = "10.0.0.3";
    for (int i = 0; i < 30; ++i) {
        Fail(guard, slow, "alice", 1);
        clock.AdvanceMs(7 * 1000);
    }
    EXPECT_EQ(guard.RetryAfterSeconds(slow), 0);
}

TEST(LoginGuardTest, OneEscapedLinePerAddressAndAccountAMinuteWithTheCount) {
    Fixtures::TraceLog log;
    test::SteppingClock clock;
    LoginGuard guard(clock);
    Fail(guard, "10.0.0.1", "al\nice", 3);
    Fail(guard, "10.0.0.2", "al\nice", 1);
    Fail(guard, "10.0.0.1", "bob", 1);
    EXPECT_EQ(log.Count(LOG_WARNING), 3) << log.Dump();
    EXPECT_TRUE(log.Has(LOG_WARNING, "[10.0.0.1] 로그인 실패: al%0Aice (1)")) << log.Dump();
    clock.AdvanceMs(LoginGuard::kWindowMs);
    Fail(guard, "10.0.0.1", "al\nice", 1);
    EXPECT_TRUE(log.Has(LOG_WARNING, "[10.0.0.1] 로그인 실패: al%0Aice (3)")) << log.Dump();
    EXPECT_EQ(log.Count(LOG_WARNING), 4) << log.Dump();
}

TEST(LoginGuardTest, TheTableStaysWithinItsBoundAndKeepsTheNewestAddresses) {
    test::SteppingClock clock;
    LoginGuard guard(clock, 64);
    for (int i = 0; i < 1000; ++i) {
        Fail(guard, "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), std::to_string(i), 1);
        clock.AdvanceMs(1);
        ASSERT_LE(guard.GetAddressCount(), 64u);
    }
    Fail(guard, "10.1.3.231", "x", 9); // the newest address still counts from where it was
    EXPECT_GT(guard.RetryAfterSeconds("10.1.3.231"), 0);
}

} // namespace
} // namespace Vuxo
