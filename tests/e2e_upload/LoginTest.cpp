// Password guessing end to end, from two loopback addresses: the hold on the guessing address, the day
// log's lines, and a right password from elsewhere.
#include "UploadSupport.h"
#include "fixtures/support/FixtureServer.h"
#include "fixtures/support/SteppingClock.h"
#include "fixtures/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Vuxo::Fixtures {
namespace {

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(LoginTest, TheEleventhGuessIsHeldOffAtOnceWhileARightPasswordFromElsewhereWorks) {
    test::SteppingClock clock;
    QuilloServerOptions options;
    options.loginClock = &clock;
    FixtureServer fixture(nullptr, options);
    ASSERT_FALSE(fixture.MakeShare("priv").empty());
    ASSERT_TRUE(fixture.AddUser("alice", "secret"));
    ASSERT_TRUE(fixture.SetRights("alice", "priv", "LD"));
    ASSERT_TRUE(fixture.Start());
    const auto login = [&](const char* address, const char* password) {
        return GetFrom(address, fixture.Port(), "/priv/", BasicAuthorization("alice", password));
    };

    // A right password forgives the wrong ones before it.
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(login("127.0.0.1", "guess").status, 401);
    }
    ASSERT_EQ(login("127.0.0.1", "secret").status, 200);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(login("127.0.0.1", "guess").status, 401) << i;
    }
    const HttpResponse held = login("127.0.0.1", "guess");
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(held.Header("Retry-After"), "60");
    EXPECT_EQ(login("127.0.0.1", "secret").status, 429);
    EXPECT_EQ(login("127.0.0.2", "secret").status, 200);
    EXPECT_NE(GetFrom("127.0.0.1", fixture.Port(), "/priv/").status, 429); // no credentials: not held
    clock.AdvanceMs(60 * 1000);
    EXPECT_EQ(login("127.0.0.1", "guess").status, 401);
    EXPECT_EQ(login("127.0.0.1", "secret").status, 200);
    fixture.Stop();

    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(fixture.ProgramFolder() + "/Log")) {
        log += ReadFile(entry.path().string());
    }
    // The first failure at once, the 19 after it in the same minute counted into the next minute's line.
    EXPECT_EQ(Occurrences(log, "] [127.0.0.1] 로그인 실패: alice (1)\r\n"), 1) << log;
    EXPECT_EQ(Occurrences(log, "] [127.0.0.1] 로그인 실패: alice (19)\r\n"), 1) << log;
    EXPECT_EQ(Occurrences(log, "로그인 실패: "), 2) << log;
    EXPECT_EQ(Occurrences(log, "] [127.0.0.1] 로그인 실패가 너무 많아 잠시 거부함 (60 s)\r\n"), 1) << log;
}

} // namespace
} // namespace Vuxo::Fixtures
