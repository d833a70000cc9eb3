// The log view against a real log queue: entries from worker threads, level pictures, the row limit.
#include "shell/views/LogView.h"
#include "core/log/LogQueue.h"
#include "shell/views/LogListModel.h"
#include "shell/views/QueuedNotificationTarget.h"
#include "shell/views/ViewRoles.h"

#include <QtTest>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Vuxo;

namespace {

// Converts UTF-8 test text to the UTF-16 string that LogQueue::Push takes.
std::u16string Text(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// Delivers every queued notification now.
void Deliver() {
    // Only posted events run here, not timers. Tests that need a timer to fire use the QTRY_
    // macros, which keep processing events while they wait.
    QCoreApplication::sendPostedEvents();
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT
private slots:
    void thousandEntriesFromWorkersAllShownInOrder();
    void entriesBeforeTheViewAreShown();
    void levelPictures_data();
    void levelPictures();
    void keepsTheNewestTenThousand();
    void oneBatchLargerThanTheLimit();
    void longTextsStayWhole();
    void clearKeepsTheQueue();
    void destroyedViewIsNoLongerNotified();
    void burstsCoalesceAndNothingIsMissed();
    void aQuietPeriodGathersNotificationsUntilItEndsOrOneIsUrgent();
};

void LogViewTest::thousandEntriesFromWorkersAllShownInOrder() {
    LogQueue queue;
    CLogView view(queue);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each worker pushes entries tagged "thread:index" so their order can be checked per
        // thread afterwards.
        threads.emplace_back([&queue, &running, t] {
            for (int i = 0; i < kPerThread; ++i) {
                queue.Push(2, Text(std::to_string(t) + ":" + std::to_string(i)));
            }
            --running;
        });
    }
    // The GUI thread keeps draining while the workers log.
    while (running.load() > 0) {
        QCoreApplication::processEvents();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Pushes made after the last processEvents may still be posted, so they are flushed before
    // counting.
    Deliver();

    QCOMPARE(view.GetRowCount(), kThreads * kPerThread);
    // next holds, per thread id, the index expected next; std::map starts each count at 0.
    // Interleaving between threads is not checked, only each thread's own order.
    std::map<int, int> next;
    for (int row = 0; row < view.GetRowCount(); ++row) {
        const QStringList parts = view.GetModel().GetText(row).split(u':');
        QCOMPARE(parts.size(), 2);
        const int thread = parts[0].toInt();
        QCOMPARE(parts[1].toInt(), next[thread]); // each thread's entries in the order it logged them
        ++next[thread];
    }
    // Every thread must end at exactly 250, so no entry was lost or shown twice.
    for (int t = 0; t < kThreads; ++t) {
        QCOMPARE(next[t], kPerThread);
    }
}

void LogViewTest::entriesBeforeTheViewAreShown() {
    LogQueue queue;
    queue.Push(2, u"server banner");
    // No Deliver follows, so the view has to pick up what was already queued when it was built.
    CLogView view(queue);
    QCOMPARE(view.GetRowCount(), 1);
    QCOMPARE(view.GetModel().GetText(0), QStringLiteral("server banner"));
}

// A single level bit picks a picture: 2→0, 4→1, 8→2, 16→3, 32→4. Debug (1), zero, two bits
// together (6 = 2|4) and an unknown bit (64) all get -1, meaning no picture.
void LogViewTest::levelPictures_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("image");
    QTest::newRow("info") << 2 << 0;
    QTest::newRow("error") << 4 << 1;
    QTest::newRow("warning") << 8 << 2;
    QTest::newRow("notice") << 16 << 3;
    QTest::newRow("alert") << 32 << 4;
    QTest::newRow("debug") << 1 << -1;
    QTest::newRow("none") << 0 << -1;
    QTest::newRow("two bits") << 6 << -1;
    QTest::newRow("unknown") << 64 << -1;
}

void LogViewTest::levelPictures() {
    QFETCH(int, level);
    QFETCH(int, image);
    LogQueue queue;
    CLogView view(queue);
    queue.Push(level, u"entry");
    Deliver();
    QCOMPARE(view.GetRowCount(), 1);
    const QModelIndex index = view.model()->index(0, 0);
    QCOMPARE(index.data(kImageIndexRole).toInt(), image);
    QCOMPARE(index.data(kLogLevelRole).toInt(), level);
    // A decoration is given exactly when the image index is 0 or more.
    QCOMPARE(index.data(Qt::DecorationRole).isValid(), image >= 0);
}

// 11 rounds of 1000 give 11000 entries. A 10000-row limit drops the oldest 1000, so row 0 is
// "entry 1000" and row 9999 is "entry 10999".
void LogViewTest::keepsTheNewestTenThousand() {
    LogQueue queue;
    CLogView view(queue);
    int pushed = 0;
    for (int round = 0; round < 11; ++round) {
        for (int i = 0; i < 1000; ++i) {
            queue.Push(2, Text("entry " + std::to_string(pushed++)));
        }
        Deliver();
    }
    QCOMPARE(view.GetRowCount(), 10000);
    QCOMPARE(view.GetModel().GetText(0), QStringLiteral("entry 1000"));
    QCOMPARE(view.GetModel().GetText(9999), QStringLiteral("entry 10999"));
}

void LogViewTest::oneBatchLargerThanTheLimit() {
    // With a limit of 3, the 2-entry batch and then the 4-entry batch leave only the last three of
    // the second: d, e, f.
    LogListModel model(3);
    std::deque<LogEntry> first{{2, u"a"}, {2, u"b"}};
    model.Append(first);
    std::deque<LogEntry> second{{4, u"c"}, {4, u"d"}, {4, u"e"}, {4, u"f"}};
    model.Append(second);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.GetText(0), QStringLiteral("d"));
    QCOMPARE(model.GetText(2), QStringLiteral("f"));
    QCOMPARE(model.GetLevel(0), 4);
}

void LogViewTest::longTextsStayWhole() {
    LogQueue queue;
    CLogView view(queue);
    // 300 characters plus non-ASCII text check that neither the display nor the tooltip cuts or
    // mangles the entry.
    const QString longText = QString(300, u'x') + QStringLiteral("공유 끝");
    queue.Push(8, longText.toStdU16String());
    Deliver();
    const QModelIndex index = view.model()->index(0, 0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), longText);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), longText);
    QCOMPARE(view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("로그"));
}

void LogViewTest::clearKeepsTheQueue() {
    LogQueue queue;
    CLogView view(queue);
    queue.Push(2, u"shown");
    Deliver();
    // "waiting" is queued but not yet delivered when Clear runs, so it must survive Clear and
    // arrive on the next delivery.
    queue.Push(2, u"waiting");
    view.Clear();
    QCOMPARE(view.GetRowCount(), 0);
    Deliver();
    QCOMPARE(view.GetRowCount(), 1);
    QCOMPARE(view.GetModel().GetText(0), QStringLiteral("waiting"));
}

void LogViewTest::destroyedViewIsNoLongerNotified() {
    LogQueue queue;
    {
        CLogView view(queue);
        queue.Push(2, u"posted, never delivered");
    }
    // Neither the push nor the queued call may reach the destroyed view (ASan would see it).
    queue.Push(2, u"after");
    Deliver();
    LogEntry entry;
    // The first entry popped is the one posted while the view existed, which shows the view never
    // took it out of the queue.
    QVERIFY(queue.Pop(entry));
    QCOMPARE(QString::fromStdU16String(entry.text), QStringLiteral("posted, never delivered"));
}

void LogViewTest::burstsCoalesceAndNothingIsMissed() {
    int calls = 0;
    // self is set after construction because the handler needs the target it is passed to.
    QueuedNotificationTarget* self = nullptr;
    bool postDuringCall = true;
    QueuedNotificationTarget target(
        [&] {
            ++calls;
            if (postDuringCall) {
                postDuringCall = false;
                self->PostNotification(0, 0, 0); // arrives while the handler runs: one more call
            }
        },
        nullptr);
    self = &target;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&target] {
            for (int i = 0; i < 100; ++i) {
                target.PostNotification(0, 0, 0);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 400 posts from four threads collapse into one pending notification.
    QVERIFY(target.IsPending());
    Deliver();
    QCOMPARE(calls, 1);
    // The post made inside the handler leaves one more pending, so nothing arriving during a call
    // is missed.
    QVERIFY(target.IsPending());
    Deliver();
    QCOMPARE(calls, 2);
    QVERIFY(!target.IsPending());
}

void LogViewTest::aQuietPeriodGathersNotificationsUntilItEndsOrOneIsUrgent() {
    int calls = 0;
    // The quiet period is one hour, so only an urgent post or the first post can reach the handler
    // within this test.
    QueuedNotificationTarget waiting([&] { ++calls; }, nullptr, 3600 * 1000);
    waiting.PostNotification(0, 0, 0);
    Deliver();
    QCOMPARE(calls, 1); // the first one goes at once
    waiting.PostNotification(0, 0, 0);
    waiting.PostNotification(0, 0, 0);
    Deliver();
    QCOMPARE(calls, 1);
    QVERIFY(waiting.IsPending());
    // The urgent post delivers the two waiting posts and itself in a single call.
    waiting.PostUrgentNotification(0, 0, 0);
    Deliver();
    QCOMPARE(calls, 2); // the three of the quiet period in one call
    Deliver();
    QCOMPARE(calls, 2);

    int shortCalls = 0;
    // With a 20 ms period, the second post is delivered when the period ends. The QTRY macros keep
    // the event loop running until that timer fires.
    QueuedNotificationTarget brief([&] { ++shortCalls; }, nullptr, 20);
    brief.PostNotification(0, 0, 0);
    Deliver();
    brief.PostNotification(0, 0, 0);
    QTRY_COMPARE(shortCalls, 2);
    QTRY_VERIFY(!brief.IsPending()); // a period with nothing in it ends without a call
    QCOMPARE(shortCalls, 2);
    // Once an empty period has ended, a new post goes out at once again.
    brief.PostNotification(0, 0, 0);
    Deliver();
    QCOMPARE(shortCalls, 3);
}

QTEST_MAIN(LogViewTest)
#include "LogViewTest.moc"
