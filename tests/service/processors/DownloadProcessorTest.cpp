// The download processor over a real connection, with an aggregator that records what it is told.
#include "core/http/HttpTestSupport.h"
#include "fixtures/support/TempDir.h"
#include "fixtures/support/TestHttpClient.h"

#include "core/file/PelkFile.h"
#include "core/http_headers/RangeHeader.h"
#include "service/mime/MimeTypeTable.h"
#include "service/mounts/ResolvedPath.h"
#include "service/processors/DownloadRequestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace Vuxo {
namespace {

using Fixtures::HttpResponse;
using Fixtures::TempDir;
using Fixtures::TestHttpClient;

// Keeps only the reports for the download direction and drops the rest, so a test can check the
// total size and the start position the processor gave for a transfer.
class RecordingAggregator : public Testing::CountingAggregator {
public:
    void SetTotalSize(TransferKey, int direction, int64_t size) override {
        if (direction == kDirectionDownload) {
            totalSize = size;
        }
    }
    void SetPosition(TransferKey, int direction, int64_t position) override {
        if (direction == kDirectionDownload) {
            startPosition = position;
        }
    }
    // Both start at -1, so a value still at -1 means no download-direction report arrived. They
    // are atomic because the report and the test's later load may happen on different threads.
    std::atomic<int64_t> totalSize{-1};
    std::atomic<int64_t> startPosition{-1};
};

class DownloadProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file is 200 bytes: 100 'a' followed by 100 'b'. Any range inside the first hundred
        // bytes therefore reads only 'a'.
        Fixtures::WriteFile(folder.Path("data.txt"), std::string(100, 'a') + std::string(100, 'b'));
    }

    // Serves data.txt with the Range header of the request, as the dispatcher would.
    void Serve(HttpRequest& request) {
        ResolvedPath path;
        path.localPath = folder.Path("data.txt");
        ASSERT_TRUE(path.file.Open(path.localPath, PelkFile::ModeRead, false));
        RangeHeader range;
        auto header = request.GetHeaders().find("RANGE");
        const bool hasRange = header != request.GetHeaders().end();
        if (hasRange) {
            ASSERT_TRUE(range.Parse(header->second));
            // Resolve against the file size turns the parsed range into concrete bytes. A range
            // that cannot be satisfied fails the test here instead of reaching the processor.
            ASSERT_TRUE(range.Resolve(path.file.GetSize()));
        }
        // A null range pointer means the request had no Range header, and the whole file is sent.
        DownloadRequestProcessor(path, path.file.GetSize(), hasRange ? &range : nullptr,
                                 MimeTypeTable::GetInstance())
            .SendFile(request);
    }

    TempDir folder;
    RecordingAggregator aggregator;
    Testing::FunctionHandler handler{[this](HttpRequest& request) { Serve(request); }};
    Testing::RunningServer server{handler, &aggregator};
};

TEST_F(DownloadProcessorTest, RangeReportsTheWholeSizeAndItsStart) {
    TestHttpClient client(server.Port());
    client.SendGet("/data.txt", "Range: bytes=10-19\r\n");
    HttpResponse r = client.ReadResponse();
    EXPECT_EQ(r.status, 206);
    // bytes=10-19 is inclusive, so ten bytes are sent. The figure after the slash is the whole
    // 200-byte file, not the ten bytes in the body.
    EXPECT_EQ(r.Header("Content-range"), "bytes 10-19/200");
    EXPECT_EQ(r.body, std::string(10, 'a'));
    // The aggregator gets the file's full size (200) and the range's first byte (10), not the
    // length of the body.
    EXPECT_EQ(aggregator.totalSize.load(), 200);
    EXPECT_EQ(aggregator.startPosition.load(), 10);
}

} // namespace
} // namespace Vuxo
