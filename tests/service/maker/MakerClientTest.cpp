// The maker's-service client on its own: how the public-address and revision replies are read, and the
// version check thread against a fake service on 127.0.0.1.
#include "fixtures/support/FakeMakerService.h"
#include "fixtures/support/TraceLog.h"

#include "core/version/ProgramVersion.h"
#include "service/maker/MakerService.h"
#include "service/maker/UpdateIPStringThread.h"
#include "service/maker/VersionCheckThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace Vuxo {
namespace {

using Fixtures::FakeMakerService;
using Reply = FakeMakerService::Reply;

// The revision replies of this build and of the next one.
const std::string kOurs = std::to_string(kProgramRevision);
const std::string kNewer = std::to_string(kProgramRevision + 1);

TEST(PublicAddressReplyTest, OnlyADottedAddressCounts) {
    EXPECT_EQ(ParsePublicAddressReply("203.0.113.7\r\n"), "203.0.113.7");
    EXPECT_EQ(ParsePublicAddressReply(" 1.2.3.4\n"), "1.2.3.4");
    for (const char* reply : {"<html><p>version 1.2.3.4</p></html>", "a.b.c.d", "1.2.3", "1.2.3.4.5",
                              "files.example.org", "", "1.2.3.4\nX", "256.1.1.1", "?.?.?.?"}) {
        EXPECT_EQ(ParsePublicAddressReply(reply), std::nullopt) << reply;
    }
}

TEST(RevisionReplyTest, OnlyAHigherNumberIsNewer) {
    EXPECT_FALSE(IsNewerRevisionReply(kOurs));
    EXPECT_TRUE(IsNewerRevisionReply(kNewer));
    EXPECT_TRUE(IsNewerRevisionReply(" " + kNewer + "\r\n"));
    EXPECT_FALSE(IsNewerRevisionReply(std::to_string(kProgramRevision - 1)));
    for (const char* reply : {"abc", "", "-1", "99999999999999999999999"}) {
        EXPECT_FALSE(IsNewerRevisionReply(reply)) << reply;
    }
}

// The notices of one check that ran to its end; nothing may be logged on the way.
int NoticesOfACheck(const std::string& serviceAddress) {
    Fixtures::TraceLog log;
    std::atomic<int> notices{0};
    VersionCheckThread check(serviceAddress, [&notices] { ++notices; });
    EXPECT_TRUE(check.Start());
    while (check.IsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const int level : {LOG_INFO, LOG_ERROR, LOG_WARNING, LOG_NOTICE, LOG_ALERT}) {
        EXPECT_EQ(log.Count(level), 0) << log.Dump();
    }
    return notices.load();
}

TEST(VersionCheckThreadTest, ANoticeOnlyForANewerRevisionAndSilenceOtherwise) {
    const struct {
        Reply reply;
        int notices;
    } cases[] = {
        {{200, kOurs}, 0}, {{200, kNewer}, 1}, {{200, " " + kNewer + "\r\n"}, 1},
        {{200, "abc"}, 0}, {{200, ""}, 0},     {{404, kNewer}, 0},
    };
    for (const auto& c : cases) {
        FakeMakerService maker;
        maker.Queue(kRevisionPath, c.reply);
        EXPECT_EQ(NoticesOfACheck(maker.Address()), c.notices) << c.reply.body;
        EXPECT_EQ(maker.Requests(kRevisionPath), 1);
    }
    EXPECT_EQ(NoticesOfACheck("127.0.0.1:1"), 0);
}

} // namespace
} // namespace Vuxo
