// The progress page over a real connection, on a table and a sleeper of the test's own: the waiting
// blocks for a key that never shows up, the blocks of a running upload until its end, the end of an
// upload that stopped moving, and the escaping of a hostile name inside the script.
#include "core/http/HttpRequest.h"
#include "core/http/HttpRequestHandler.h"
#include "core/http/WebServer.h"
#include "fixtures/support/FixtureServer.h"
#include "fixtures/support/SteppingClock.h"
#include "fixtures/support/TestHttpClient.h"
#include "service/upload/UploadStatusReportingRequestProcessor.h"
#include "service/upload/UploadStatusTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vuxo {
namespace {

using Fixtures::FixtureServer;
using Fixtures::HttpGet;
using Fixtures::HttpResponse;
using test::SteppingClock;

// Builds a new processor for every request and hands it the test's own table and stepping clock,
// so each wait the page makes is recorded by the test's clock instead of taking real time.
class StatusHandler : public HttpRequestHandler {
public:
    StatusHandler(ServerContext& server, UploadStatusTable& table, Clock& clock)
        : m_server(server), m_table(table), m_clock(clock) {}
    void HandleRequest(HttpRequest& request) override {
        UploadStatusReportingRequestProcessor(m_server, m_table, &m_clock).Process(request);
    }

private:
    ServerContext& m_server;
    UploadStatusTable& m_table;
    Clock& m_clock;
};

// The arguments of every parent.onUpdateUpload('...') and parent.onUpdateProgress(...) call, in order.
struct Calls {
    std::vector<std::string> texts;
    std::vector<std::string> progress;
};

// Runs two separate scans, and each search starts one byte past the previous match. A text ends at
// "');\n" and a progress argument ends at ");\n". Entry i of texts pairs with entry i of progress
// only because every block emits both calls in that order. For example,
// "parent.onUpdateProgress(37.5);\n" yields "37.5". If the terminator is missing, find returns
// npos, so substr takes the rest of the body.
Calls ParseCalls(const std::string& body) {
    Calls calls;
    const std::string upload = "parent.onUpdateUpload('";
    const std::string bar = "parent.onUpdateProgress(";
    for (size_t at = body.find(upload); at != std::string::npos; at = body.find(upload, at + 1)) {
        const size_t start = at + upload.size();
        calls.texts.push_back(body.substr(start, body.find("');\n", start) - start));
    }
    for (size_t at = body.find(bar); at != std::string::npos; at = body.find(bar, at + 1)) {
        const size_t start = at + bar.size();
        calls.progress.push_back(body.substr(start, body.find(");\n", start) - start));
    }
    return calls;
}

class UploadStatusPageTest : public ::testing::Test {
protected:
    // The handler must be set before Start. Port 0 lets the server pick a free port, which Status
    // reads back through GetPort.
    void SetUp() override {
        web.SetHandler(&handler);
        ASSERT_TRUE(web.Start(0));
    }
    void TearDown() override { web.Stop(); }

    // The key is passed already percent-encoded: "%5Bk%5D" is what reaches the table entry the
    // tests created as "[k]".
    HttpResponse Status(const std::string& key) {
        return HttpGet(static_cast<uint16_t>(web.GetPort()), "/pub/?action=UploadStatus&key=" + key);
    }

    // Declaration order matters: the clock comes before the table and the handler, which hold
    // references to it, and the web server comes last, so it is destroyed first.
    FixtureServer fixture; // only lends the processor its server
    SteppingClock clock;
    UploadStatusTable table{clock};
    StatusHandler handler{fixture.Server(), table, clock};
    WebServer web;
};

// An unknown key gives nine waiting blocks, each followed by a 1000 ms sleep, and then a tenth
// block that reports failure. The waiting text gains one dot per block, starting with two dots at
// i = 0, and every waiting block's progress is "0".
TEST_F(UploadStatusPageTest, AKeyThatNeverAppearsEndsInFailureAfterNineWaits) {
    HttpResponse r = Status("%5Bnever%5D");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Type"), "text/html");
    EXPECT_EQ(r.body.rfind("<meta http-equiv='Content-Type' content='text/html; charset=utf-8'>", 0), 0u);
    const Calls calls = ParseCalls(r.body);
    ASSERT_EQ(calls.texts.size(), 10u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(calls.texts[i], "업로드 준비 중." + std::string(i + 1, '.')) << i;
        EXPECT_EQ(calls.progress[i], "0");
    }
    EXPECT_EQ(calls.texts[9], "업로드가 실패했습니다.");
    EXPECT_EQ(clock.Sleeps(), std::vector<int64_t>(9, 1000));
}

// OnSleep runs at each wait. The first wait moves the upload to 3 KB and the second finishes it,
// so the blocks read 1/4 = 25%, then 3/4 = 75%, then the end text with progress "0". That takes
// two 3000 ms sleeps.
TEST_F(UploadStatusPageTest, ARunningUploadIsReportedEveryThreeSecondsUntilItFinishes) {
    table.Start("[k]", "a.bin", 4 * 1024);
    table.Progress("[k]", 1024);
    int step = 0;
    clock.OnSleep([&] {
        ++step;
        if (step == 1) {
            table.Progress("[k]", 3 * 1024);
        } else {
            table.Finish("[k]", true);
        }
    });
    HttpResponse r = Status("%5Bk%5D");
    const Calls calls = ParseCalls(r.body);
    ASSERT_EQ(calls.texts.size(), 3u);
    EXPECT_NE(calls.texts[0].find("1 KB / 4 KB &nbsp;(25.0%)"), std::string::npos) << calls.texts[0];
    EXPECT_EQ(calls.progress[0], "25");
    EXPECT_NE(calls.texts[1].find("3 KB / 4 KB &nbsp;(75.0%)"), std::string::npos) << calls.texts[1];
    EXPECT_EQ(calls.progress[1], "75");
    EXPECT_NE(calls.texts[2].find("업로드가 끝났습니다."), std::string::npos);
    EXPECT_EQ(calls.progress[2], "0");
    EXPECT_EQ(clock.Sleeps(), (std::vector<int64_t>{3000, 3000}));
}

// Each 3000 ms sleep advances the clock. After 20 sleeps, 60 000 ms have passed since the last
// update, which is not yet stale. After the 21st, 63 000 ms have passed, which is over the limit,
// so the page reports failure.
TEST_F(UploadStatusPageTest, AnUploadThatStopsMovingForAMinuteIsReportedFailed) {
    table.Start("[k]", "stuck.bin", 100 * 1024);
    table.Progress("[k]", 10 * 1024);
    clock.OnSleep([&] {}); // time passes, the upload never reports again
    HttpResponse r = Status("%5Bk%5D");
    const Calls calls = ParseCalls(r.body);
    ASSERT_FALSE(calls.texts.empty());
    EXPECT_NE(calls.texts.back().find("업로드가 실패했습니다."), std::string::npos);
    // Every wait was a running upload's; the page gave up once more than 60 s had passed.
    EXPECT_EQ(clock.Sleeps().size(), 21u);
}

// An ended entry is written once with no sleep. Inside the script string, each "<" becomes \x3C
// and the name is shown in bold.
TEST_F(UploadStatusPageTest, AFinishedOrFailedUploadGivesOneBlock) {
    table.Start("[done]", "done.txt", 10);
    table.Finish("[done]", true);
    table.Start("[bad]", "bad.txt", 10);
    table.Finish("[bad]", false);
    EXPECT_EQ(ParseCalls(Status("%5Bdone%5D").body).texts.size(), 1u);
    const Calls failed = ParseCalls(Status("%5Bbad%5D").body);
    ASSERT_EQ(failed.texts.size(), 1u);
    EXPECT_EQ(failed.texts[0], "\\x3Cb>bad.txt\\x3C/b>\\x3Cbr/>업로드가 실패했습니다.");
    EXPECT_TRUE(clock.Sleeps().empty());
}

// SleepFor ages the finished entry to 61 s and ClearSleeps drops that sleep from the record.
// Because the page purges stale entries before it looks the key up, the key is treated as unknown:
// ten blocks, the first being the first waiting text.
TEST_F(UploadStatusPageTest, AStaleEntryIsPurgedBeforeItIsLookedUp) {
    table.Start("[old]", "old.txt", 10);
    table.Finish("[old]", true);
    clock.SleepFor(61000);
    clock.ClearSleeps();
    const Calls calls = ParseCalls(Status("%5Bold%5D").body);
    ASSERT_EQ(calls.texts.size(), 10u);
    EXPECT_EQ(calls.texts[0], "업로드 준비 중..");
}

// The name is escaped for HTML first (' becomes &#39;, < becomes &lt;), then for the script
// string: the backslash is doubled, CR LF become \r\n, and the bold tags' "<" become \x3C.
TEST_F(UploadStatusPageTest, AHostileNameStaysInsideItsString) {
    table.Start("[x]", "');alert(1);//</script><script>alert(2)</script>\\\r\n.txt", 0);
    table.Finish("[x]", false);
    HttpResponse r = Status("%5Bx%5D");
    // The only script tags are the page's own, and no quote of the name ends the string.
    EXPECT_EQ(r.body.find("<script>"), std::string::npos);
    EXPECT_EQ(r.body.find("alert(1)</script>"), std::string::npos);
    EXPECT_EQ(r.body.find("');alert"), std::string::npos);
    const Calls calls = ParseCalls(r.body);
    ASSERT_EQ(calls.texts.size(), 1u);
    EXPECT_EQ(
        calls.texts[0],
        "\\x3Cb>&#39;);alert(1);//&lt;/script&gt;&lt;script&gt;alert(2)&lt;/script&gt;\\\\\\r\\n.txt\\x3C/b>"
        "\\x3Cbr/>업로드가 실패했습니다.");
}

} // namespace
} // namespace Vuxo
