// The maker's-service client on its own: how the public-address and revision replies are read, the
// version check thread against a fake service on 127.0.0.1, and the client's connection let go as soon as
// it has what it reads.
#include "fixtures/support/FakeMakerService.h"
#include "fixtures/support/TraceLog.h"

#include "core/net/Socket.h"
#include "core/version/ProgramVersion.h"
#include "service/maker/MakerService.h"
#include "service/maker/UpdateIPStringThread.h"
#include "service/maker/VersionCheckThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Answers one request with `answer` and keeps the connection open; notes when the client closes it.
class LingeringService {
public:
    explicit LingeringService(std::string answer) : m_answer(std::move(answer)) {
        EXPECT_TRUE(m_listener.Listen(0));
        m_thread = std::thread([this] { Serve(); });
    }
    ~LingeringService() {
        m_listener.Shutdown();
        m_thread.join();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_listener.GetLocalPort()); }
    // Waits (bounded: a hang, not a measure of speed) until the client closed the connection.
    bool WaitForClientClose() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_closed; });
    }

private:
    void Serve() {
        TCPSocket client;
        if (!m_listener.Accept(client)) {
            return;
        }
        std::string request;
        char buffer[512];
        long got = 0;
        while (request.find("\r\n\r\n") == std::string::npos &&
               (got = client.ReceiveRaw(buffer, sizeof buffer, 0)) > 0) {
            request.append(buffer, static_cast<size_t>(got));
        }
        client.Send(m_answer.data(), m_answer.size());
        while (client.ReceiveRaw(buffer, sizeof buffer, 0) > 0) {
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    std::string m_answer;
    TCPServerSocket m_listener;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    std::thread m_thread;
};

TEST(VersionCheckThreadTest, TheConnectionIsLetGoOnceTheReplyIsReadWhileTheThreadObjectLives) {
    for (const std::string& answer :
         {std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!"),
          "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, '7')}) {
        LingeringService service(answer);
        VersionCheckThread check(service.Address(), [] {});
        ASSERT_TRUE(check.Start());
        while (check.IsRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(service.WaitForClientClose()) << answer.substr(0, 24);
    }
}

} // namespace
} // namespace Vuxo
