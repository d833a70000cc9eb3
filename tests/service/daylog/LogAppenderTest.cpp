/*
 * Tests LogAppender from the outside. The first test has 32 threads append records to one shared
 * descriptor, both with records sent at once and with records allowed to gather. It then reads the
 * file back to check that every record is whole, appears once and keeps its thread's order. The
 * second test checks that a write that fails reaches the failure callback with that same
 * descriptor, and that a later append to another file still lands.
 */
#include "service/daylog/LogAppender.h"
#include "core/platform/fs/FileCalls.h"
#include "fixtures/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Vuxo {
namespace {

using Fixtures::ReadFile;
using Fixtures::TempDir;

// Opens with append set, and creates the file only for write access, so the read-only open in the
// failure test needs a file the test made first.
std::shared_ptr<FileDescriptor> Open(const std::string& path, FileAccess access) {
    FileOpenRequest request;
    request.access = access;
    request.create = access == FileAccess::Write;
    request.append = true;
    return std::make_shared<FileDescriptor>(OpenRegularFile(path, request));
}

// Many threads at once: every record lands whole and once, each thread's in its order, and all of them
// are in the file as soon as the threads are done (nothing is left queued behind a returned call), also
// when the writer lets records gather.
TEST(LogAppenderTest, RecordsOfManyThreadsAllLandWholeAndInTheirOrder) {
    // Runs the whole check twice, passing the flag as Append's third argument: false first, then
    // true.
    for (const bool mayGather : {false, true}) {
        SCOPED_TRACE(mayGather ? "gathering" : "at once");
        TempDir folder;
        const std::string path = folder.Path("log");
        const auto file = Open(path, FileAccess::Write);
        ASSERT_TRUE(file->IsValid());
        // A null failure callback, because no write in this test is expected to fail.
        LogAppender appender(nullptr);
        constexpr int kThreads = 32;
        constexpr int kRecords = 2000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRecords; ++i) {
                    // Each record is "t i\r\n", for example "3 4\r\n" for thread 3's fifth record,
                    // so the file reads back as pairs of numbers split by whitespace.
                    appender.Append(file, std::to_string(t) + " " + std::to_string(i) + "\r\n", mayGather);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Read right after the joins while the appender still lives, so a record still held back
        // shows as a short count.
        std::istringstream lines(ReadFile(path));
        std::map<int, int> next;
        int thread = 0;
        int record = 0;
        int count = 0;
        while (lines >> thread >> record) {
            // The map gives each thread's first expected number as 0, so its records must come 0,
            // 1, 2 and on with no gap or repeat; a torn record would break the pairing.
            ASSERT_EQ(record, next[thread]++) << "thread " << thread;
            ++count;
        }
        // 32 × 2000 = 64000 pairs.
        EXPECT_EQ(count, kThreads * kRecords);
    }
}

TEST(LogAppenderTest, AFailedWriteIsReportedWithItsFileAndLaterRecordsStillGo) {
    TempDir folder;
    ASSERT_TRUE(Fixtures::WriteFile(folder.Path("readonly"), ""));
    const auto readOnly = Open(folder.Path("readonly"), FileAccess::Read);
    const auto good = Open(folder.Path("good"), FileAccess::Write);
    std::vector<std::shared_ptr<FileDescriptor>> failed;
    LogAppender appender([&](const std::shared_ptr<FileDescriptor>& file) { failed.push_back(file); });
    // Writing to a descriptor opened only for reading fails, and the callback gets that same
    // shared pointer.
    appender.Append(readOnly, "lost\r\n");
    appender.Append(good, "kept\r\n");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], readOnly);
    // The earlier failure did not stop this record.
    EXPECT_EQ(ReadFile(folder.Path("good")), "kept\r\n");
}

} // namespace
} // namespace Vuxo
