// Uploads that send fast and then trickle, as a flood of slow clients would: what has arrived goes to the
// disk before an upload waits on its client, a waiting upload holds nothing of the budget of waiting
// connections' buffers, the writes behind the receives take a few pooled threads rather than one each,
// and every file still arrives whole with the budget set small.
#include "UploadSupport.h"
#include "fixtures/support/FixtureServer.h"

#include "core/http/ConnectionPool.h"
#include "core/http/FormBodyBudget.h"
#include "service/upload/UploadStatusTable.h"
#include "service/upload/WriteBehindPool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vuxo::Fixtures {
namespace {

namespace fs = std::filesystem;

size_t ThreadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

int64_t WrittenOf(const std::string& key) {
    UploadStatusEntry entry;
    return UploadStatusTable::GetInstance().Find(key, entry) ? entry.received : -1;
}

// The program's budget at small bounds for the test's life.
struct SmallBudget {
    static constexpr int64_t kLimit = 2 * 1024 * 1024;
    SmallBudget() { FormBodyBudget::Shared().SetLimits(kLimit, kLimit / 2); }
    ~SmallBudget() {
        FormBodyBudget::Shared().SetLimits(FormBodyBudget::kDefaultLimit,
                                           FormBodyBudget::kDefaultAddressShare);
    }
};

TEST(UploadMemoryTest, TricklingUploadsWriteWhatCameAndHoldNoBudgetWhileTheyWait) {
    const SmallBudget small;
    FixtureServer fixture;
    const std::string pub = fixture.MakeShare("pub");
    ASSERT_TRUE(fixture.SetRights(".anonymous", "pub", "LDU"));
    ASSERT_TRUE(fixture.Start());
    const std::string boundary = "----CorvantaTrickle";
    const size_t burst = 1536 * 1024;
    constexpr int kUploads = 8;
    const size_t threadsBefore = ThreadCount();

    std::vector<std::unique_ptr<TestHttpClient>> clients;
    std::vector<std::string> contents;
    std::vector<std::string> rests;
    for (int i = 0; i < kUploads; ++i) {
        contents.push_back(AwkwardBytes(burst + 1000 + static_cast<size_t>(i), boundary));
        const std::string body =
            MultipartBody(boundary, {{"uploadfile", "t" + std::to_string(i) + ".bin", contents.back()}});
        const size_t sent = body.find(contents.back()) + burst; // the burst; the rest trickles later
        clients.push_back(std::make_unique<TestHttpClient>(fixture.Port()));
        clients.back()->Send(UploadHead("/pub/?key=[trickle" + std::to_string(i) + "]", boundary,
                                        static_cast<int64_t>(body.size())) +
                             body.substr(0, sent));
        rests.push_back(body.substr(sent));
    }
    // What arrived goes to the disk before the upload waits for more; once a trickle follows, each holds
    // only the small buffer that is charged to no budget.
    const auto trickle = [&](size_t from, const std::function<int64_t(int)>& written) {
        for (int i = 0; i < kUploads; ++i) {
            clients[static_cast<size_t>(i)]->Send(rests[static_cast<size_t>(i)].substr(from, 500));
        }
        for (int i = 0; i < kUploads; ++i) {
            EXPECT_TRUE(WaitUntil([&] {
                return written(i) + 64 >= static_cast<int64_t>(burst + from + 500);
            })) << i
                << " wrote " << written(i);
        }
    };
    trickle(0, [&](int i) {
        std::error_code error;
        const auto size = fs::file_size(pub + "/uploading_t" + std::to_string(i) + ".bin.CORVANTA", error);
        return error ? int64_t{-1} : static_cast<int64_t>(size);
    });
    trickle(500, [](int i) { return WrittenOf("[trickle" + std::to_string(i) + "]"); });
    EXPECT_EQ(FormBodyBudget::Shared().GetHeld(), 0);
    // A thread for each upload, the writers behind them, and the server's threads for other requests.
    EXPECT_LE(ThreadCount(), threadsBefore + kUploads + WriteBehindPool::kDefaultWorkers +
                                 ConnectionPool::BusyThreads() + 1);

    for (int i = 0; i < kUploads; ++i) {
        clients[static_cast<size_t>(i)]->Send(rests[static_cast<size_t>(i)].substr(1000));
        EXPECT_EQ(clients[static_cast<size_t>(i)]->ReadResponse().body, "OK");
        EXPECT_EQ(ReadFile(pub + "/t" + std::to_string(i) + ".bin"), contents[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(FormBodyBudget::Shared().GetHeld(), 0);
}

} // namespace
} // namespace Vuxo::Fixtures
