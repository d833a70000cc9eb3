// The log sink and the day log file: file bytes, the byte-order mark, day changes, levels, the alert
// callback, and many threads at once.
#include "fixtures/support/TempDir.h"
#include "fixtures/support/TextShape.h"

#include "core/log/LogQueue.h"
#include "core/log/Trace.h"
#include "core/text/Utf8.h"
#include "service/config/QuilloConfig.h"
#include "service/daylog/DayLogFile.h"
#include "service/daylog/ServerLogSink.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Vuxo {
namespace {

using Fixtures::ReadFile;
using Fixtures::StartsWithShape;
using Fixtures::TempDir;

// tm_year counts from 1900 and tm_mon from 0, so Day(2024, 3, 4) gives tm_year 124 and tm_mon 2;
// the default time 05:06:07 is what the expected "[03/04 05:06:07]" prefixes show.
std::tm Day(int year, int month, int day, int hour = 5, int minute = 6, int second = 7) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// Members are built in declaration order, so folder exists before config and sink take its path;
// the sink sends each entry to both its day file and queue.
class ServerLogSinkTest : public ::testing::Test {
protected:
    ServerLogSinkTest() : config(folder.Path()), sink(config, folder.Path(), queue) {
        // The sink asks this callback for the time at each write, so a test moves the clock by
        // assigning now.
        sink.SetTimeSource([this] { return now; });
    }

    // Day files lie in the "Log" subfolder under the name FileNameFor gives.
    std::string LogFile(const std::tm& day) const {
        return folder.Path("Log/" + DayLogFile::FileNameFor(day));
    }

    TempDir folder;
    QuilloConfig config;
    LogQueue queue;
    ServerLogSink sink;
    std::tm now = Day(2024, 3, 4);
};

TEST_F(ServerLogSinkTest, NewDayFileStartsWithTheMarkAndLinesEndWithCrLf) {
    sink.WriteLog(LOG_NOTICE, u"first");
    // Text given as UTF-16 reaches the file as UTF-8, as the Korean bytes show.
    sink.WriteLog(LOG_INFO, u"한글 second");
    EXPECT_EQ(DayLogFile::FileNameFor(now), "Corvanta.20240304.log");
    EXPECT_EQ(ReadFile(LogFile(now)),
              "\xEF\xBB\xBF[03/04 05:06:07] first\r\n[03/04 05:06:07] 한글 second\r\n");
}

TEST_F(ServerLogSinkTest, AnExistingFileGetsNoSecondMark) {
    // The file already holds the mark and a line, so the sink appends to it and adds no mark of
    // its own.
    Fixtures::WriteFile(LogFile(now), "\xEF\xBB\xBFold line\r\n");
    sink.WriteLog(LOG_NOTICE, u"new");
    EXPECT_EQ(ReadFile(LogFile(now)), "\xEF\xBB\xBFold line\r\n[03/04 05:06:07] new\r\n");
}

TEST_F(ServerLogSinkTest, ANewDayOpensANewFile) {
    sink.WriteLog(LOG_NOTICE, u"before midnight");
    // The file is chosen by the time of each write, so crossing midnight or a year opens another
    // file, and each new file starts with its own mark.
    now = Day(2024, 3, 5, 0, 0, 1);
    sink.WriteLog(LOG_NOTICE, u"after midnight");
    now = Day(2025, 1, 1, 12, 0, 0);
    sink.WriteLog(LOG_NOTICE, u"next year");
    EXPECT_EQ(ReadFile(LogFile(Day(2024, 3, 4))), "\xEF\xBB\xBF[03/04 05:06:07] before midnight\r\n");
    EXPECT_EQ(ReadFile(LogFile(Day(2024, 3, 5))), "\xEF\xBB\xBF[03/05 00:00:01] after midnight\r\n");
    EXPECT_EQ(ReadFile(LogFile(Day(2025, 1, 1))), "\xEF\xBB\xBF[01/01 12:00:00] next year\r\n");
}

TEST_F(ServerLogSinkTest, EntriesWrittenTogetherKeepTheirOrderLevelsAndDays) {
    int calls = 0;
    // The first call gives 3/4 and each later call gives 3/5 00:00:calls, so the entries get
    // seconds 2, 3 and 4 in turn. This shows that the time is taken once per entry and in order,
    // and that the debug entry uses up second 2 without reaching the file.
    sink.SetTimeSource([&] { return ++calls == 1 ? Day(2024, 3, 4) : Day(2024, 3, 5, 0, 0, calls); });
    const TraceEntry entries[] = {
        {LOG_INFO, "before midnight"}, {LOG_DEBUG, "view only"}, {LOG_INFO, "after"}, {LOG_ERROR, "later"}};
    sink.WriteEntries(entries, 4);
    EXPECT_EQ(ReadFile(LogFile(Day(2024, 3, 4))), "\xEF\xBB\xBF[03/04 05:06:07] before midnight\r\n");
    EXPECT_EQ(ReadFile(LogFile(Day(2024, 3, 5))),
              "\xEF\xBB\xBF[03/05 00:00:03] after\r\n[03/05 00:00:04] later\r\n");
    std::deque<LogEntry> shown;
    // All four entries reach the queue, the debug one included.
    ASSERT_EQ(queue.PopBatch(shown, LogQueue::kCapacity), 4u);
    EXPECT_EQ(shown[1].text, u"[03/05 00:00:02] view only");
}

TEST_F(ServerLogSinkTest, AlertsKeepTheirLineBreaksAsCrLf) {
    // An alert's "\n" and "\r\n" both become CRLF in the file instead of being escaped.
    sink.WriteLog(LOG_ALERT, u"one\ntwo\r\nthree");
    EXPECT_EQ(ReadFile(LogFile(now)), "\xEF\xBB\xBF[03/04 05:06:07] one\r\ntwo\r\nthree\r\n");
}

TEST_F(ServerLogSinkTest, ControlCharactersOfOtherEntriesAreEscapedSoOneEntryIsOneLine) {
    // For other levels each control byte becomes "%" and its hex, for example "\n" → %0A and DEL →
    // %7F. The forged "[12/09 ...]" therefore stays inside the same line, and the Korean text is
    // untouched.
    sink.WriteLog(LOG_INFO, std::string_view("[1.2.3.4] made: x\n[12/09 00:00:00] FORGED\r\t\x7f\x01 한"));
    // C1 and bidirectional controls too, which would make the line read otherwise; "…" and "‧" stay.
    sink.WriteLog(LOG_INFO,
                  std::string_view("evil\u202Etxt.exe \u2066\u2069\u202A \u0085\u009F \u2026\u2027"));
    // Multi-byte controls are escaped byte by byte from their UTF-8 form, for example U+202E →
    // %E2%80%AE and U+0085 → %C2%85; the queued text carries the same escapes.
    EXPECT_EQ(
        ReadFile(LogFile(now)),
        "\xEF\xBB\xBF[03/04 05:06:07] [1.2.3.4] made: x%0A[12/09 00:00:00] FORGED%0D%09%7F%01 한\r\n"
        "[03/04 05:06:07] evil%E2%80%AEtxt.exe %E2%81%A6%E2%81%A9%E2%80%AA %C2%85%C2%9F \u2026\u2027\r\n");
    std::deque<LogEntry> entries;
    ASSERT_EQ(queue.PopBatch(entries, LogQueue::kCapacity), 2u);
    EXPECT_EQ(entries[0].text,
              u"[03/04 05:06:07] [1.2.3.4] made: x%0A[12/09 00:00:00] FORGED%0D%09%7F%01 한");
    EXPECT_EQ(entries[1].text,
              u"[03/04 05:06:07] evil%E2%80%AEtxt.exe %E2%81%A6%E2%81%A9%E2%80%AA %C2%85%C2%9F \u2026\u2027");
}

TEST_F(ServerLogSinkTest, LevelsFileQueueAndAlert) {
    std::vector<std::u16string> alerts;
    sink.SetAlertCallback([&](const std::u16string& text) { alerts.push_back(text); });
    // The debug entry is queued but not written; the alert and the error are both written.
    sink.WriteLog(LOG_DEBUG, u"trace only");
    sink.WriteLog(LOG_ALERT, u"port busy");
    sink.WriteLog(LOG_ERROR, u"error");

    // Level 1 reaches the log view but never the file.
    EXPECT_EQ(ReadFile(LogFile(now)), "\xEF\xBB\xBF[03/04 05:06:07] port busy\r\n[03/04 05:06:07] error\r\n");
    std::deque<LogEntry> entries;
    ASSERT_EQ(queue.PopBatch(entries, LogQueue::kCapacity), 3u);
    EXPECT_EQ(entries[0].level, LOG_DEBUG);
    EXPECT_EQ(entries[0].text, u"[03/04 05:06:07] trace only");
    EXPECT_EQ(entries[1].level, LOG_ALERT);
    // Only the alert reaches the callback, without the time prefix.
    EXPECT_EQ(alerts, std::vector<std::u16string>{u"port busy"});

    // Clearing the callback stops alerts from reaching the old lambda, and an alert written
    // afterwards must still go through.
    sink.SetAlertCallback(nullptr);
    sink.WriteLog(LOG_ALERT, u"nobody listens");
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(ServerLogSinkTest, WithWriteLogOffEntriesStillReachTheQueue) {
    // Changed after the sink was built, and the sink still sees it: nothing is written, yet the
    // entry is queued.
    config.writeLog = false;
    sink.WriteLog(LOG_NOTICE, u"not written");
    EXPECT_FALSE(std::filesystem::exists(LogFile(now)));
    std::deque<LogEntry> entries;
    EXPECT_EQ(queue.PopBatch(entries, LogQueue::kCapacity), 1u);
}

TEST_F(ServerLogSinkTest, AnUnwritableLogFolderLosesOnlyTheFile) {
    // A plain file named "Log" leaves no way to make the folder; the entry still reaches the
    // queue.
    Fixtures::WriteFile(folder.Path("Log"), "a file where the folder should be");
    sink.WriteLog(LOG_NOTICE, u"kept in the view");
    std::deque<LogEntry> entries;
    EXPECT_EQ(queue.PopBatch(entries, LogQueue::kCapacity), 1u);
}

TEST_F(ServerLogSinkTest, TraceEntriesArriveThroughTheInstalledCallback) {
    // Trace output goes through the sink only between Install and Uninstall, so the entry traced
    // after Uninstall must not appear.
    sink.Install();
    SetTraceMask(0x7ffffffe);
    Trace(LOG_NOTICE, "value %d", 42);
    Trace(LOG_DEBUG, "masked out");
    sink.Uninstall();
    Trace(LOG_NOTICE, "after uninstall");
    EXPECT_EQ(ReadFile(LogFile(now)), "\xEF\xBB\xBF[03/04 05:06:07] value 42\r\n");
}

// 8 threads write 200 lines each, and each line is over 100 bytes long, so a torn or interleaved
// write would show up.
TEST_F(ServerLogSinkTest, ConcurrentWritersNeverInterleaveLines) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i) {
                sink.WriteLog(LOG_INFO, Utf8ToWide("thread " + std::to_string(t) + " line " +
                                                   std::to_string(i) + " " + std::string(100, 'x')));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string text = ReadFile(LogFile(now));
    // The file holds one mark at its start, even though many threads raced to the new file.
    ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    std::istringstream lines(text.substr(3));
    // getline splits at "\n" and keeps the "\r" of CRLF, so the expected tail ends with it.
    const std::string tail = " " + std::string(100, 'x') + "\r";
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // A line must carry both the prefix and the 100-byte tail, so no line holds parts of two
        // writes.
        EXPECT_TRUE(StartsWithShape(line, "[03/04 05:06:07] thread # line ") && line.size() > tail.size() &&
                    line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            << line;
        ++count;
    }
    // 8 × 200 = 1600 lines.
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(ServerLogSinkFormatTest, Prefix) {
    // The prefix is "[MM/DD HH:MM:SS] ", zero-padded, with no year and one trailing space.
    EXPECT_EQ(ServerLogSink::FormatPrefix(Day(2024, 12, 31, 23, 59, 58)), "[12/31 23:59:58] ");
    EXPECT_EQ(ServerLogSink::FormatPrefix(Day(2024, 1, 2, 0, 0, 0)), "[01/02 00:00:00] ");
    EXPECT_EQ(DayLogFile::FileNameFor(Day(2024, 1, 2)), "Corvanta.20240102.log");
}

} // namespace
} // namespace Vuxo
