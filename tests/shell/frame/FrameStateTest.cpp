// The main frame's states: server start and stop as the toolbar, the panes and the address box show them,
// a failed start, hiding into the tray and restoring, the order of the teardown, and the texts that worker
// threads hand to the GUI thread.
#include "core/log/LogQueue.h"
#include "core/log/Trace.h"
#include "core/version/ProgramVersion.h"
#include "service/server/QuilloServer.h"
#include "shell/frame/FrameTestSupport.h"
#include "shell/views/LogListModel.h"
#include "shell/views/LogView.h"
#include "shell/views/MyTabViewCtrl.h"
#include "shell/views/StatusView.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>

#include <thread>
#include <vector>

using namespace Vuxo;
using namespace Vuxo::FrameTest;

namespace {

// The address box holds this text whenever the server is not running, in place of a URL; kOff and
// kOn are the texts of both the start/stop action and the running pane.
const QString kStoppedAddress = QString::fromUtf8("서버를 먼저 켜 주십시오");
const QString kOff = QString::fromUtf8("꺼짐");
const QString kOn = QString::fromUtf8("켜짐");

// Calls OnLogAppended first so that entries still waiting in the log queue reach the view's model,
// then looks for `text` as a substring of column 0 in each row; an empty view gives false.
bool LogViewHolds(CMainFrame& frame, const QString& text) {
    CLogView& log = frame.GetTabView().GetLogView();
    log.OnLogAppended();
    for (int row = 0; row < log.GetRowCount(); ++row) {
        if (log.model()->index(row, 0).data().toString().contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace

class FrameStateTest : public QObject {
    Q_OBJECT

private slots:
    // With the fixture's default settings the frame comes up stopped, so copy and browse stay
    // disabled while there is no address to act on.
    void startsStoppedWithTheStartRequestInTheAddressBox() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QCOMPARE(frame.GetCommands().startStop->text(), kOff);
        QVERIFY(!frame.GetCommands().startStop->isChecked());
        QCOMPARE(frame.GetPaneText(kPaneRunning), kOff);
        QCOMPARE(frame.GetAddressBox().text(), kStoppedAddress);
        QVERIFY(frame.GetAddressBox().isReadOnly());
        QVERIFY(!frame.GetCommands().copyAddress->isEnabled());
        QVERIFY(!frame.GetCommands().browse->isEnabled());
        QCOMPARE(frame.GetPaneText(kPaneDefault), QStringLiteral("Quillo Corvanta %1").arg(kProgramVersion));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Quillo Corvanta"));
    }

    void startAndStopChangeToolbarPanesAndAddress() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();

        frame.GetCommands().startStop->trigger();
        QVERIFY(frame.GetServer()->IsRunning());
        QCOMPARE(frame.GetCommands().startStop->text(), kOn);
        QVERIFY(frame.GetCommands().startStop->isChecked());
        QCOMPARE(frame.GetPaneText(kPaneRunning), kOn);
        QVERIFY(frame.GetCommands().copyAddress->isEnabled());
        QVERIFY(frame.GetCommands().browse->isEnabled());
        // Port 0 in the settings lets the system choose, so the expected suffix comes from the
        // server: with port 41234 the address must end in ":41234/".
        const QString url = QString::fromStdString(frame.GetServer()->GetUrl());
        QVERIFY(url.startsWith(QStringLiteral("http://")));
        QVERIFY(url.endsWith(QStringLiteral(":%1/").arg(frame.GetServer()->GetPort())));
        QCOMPARE(frame.GetAddressBox().text(), url);
        // Each toggle writes wasRunning to mount.ini on disk at once; the check reads the file,
        // not the in-memory settings.
        QCOMPARE(fixture.MountIniValue("wasRunning"), std::string("1"));

        frame.GetCommands().startStop->trigger();
        QVERIFY(!frame.GetServer()->IsRunning());
        QCOMPARE(frame.GetCommands().startStop->text(), kOff);
        QCOMPARE(frame.GetPaneText(kPaneRunning), kOff);
        QVERIFY(!frame.GetCommands().copyAddress->isEnabled());
        // The old address does not linger once the server is stopped.
        QCOMPARE(frame.GetAddressBox().text(), kStoppedAddress);
        QCOMPARE(fixture.MountIniValue("wasRunning"), std::string("0"));
    }

    void startsTheServerWhenItWasRunning() {
        // The lambda runs before the settings are saved and the frame is built, so the frame finds
        // wasRunning set and starts the server while it is constructed.
        FrameFixture fixture([](QuilloConfig& config) { config.wasRunning = true; });
        QVERIFY(fixture.Frame().GetServer()->IsRunning());
        QCOMPARE(fixture.Frame().GetCommands().startStop->text(), kOn);
        QVERIFY(fixture.Frame().GetAddressBox().text().startsWith(QStringLiteral("http://")));
    }

    void failedStartReportsAndClearsWasRunning() {
        // Binding port 0 on every IPv4 address gets a free port from the system and keeps it taken
        // for the whole test, so the frame's server cannot listen there.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        const quint16 taken = holder.serverPort();
        FrameFixture fixture([taken](QuilloConfig& config) {
            config.port = taken;
            config.wasRunning = true;
        });
        CMainFrame& frame = fixture.Frame();
        QVERIFY(!frame.GetServer()->IsRunning());
        QCOMPARE(frame.GetCommands().startStop->text(), kOff);
        QCOMPARE(frame.GetAddressBox().text(), kStoppedAddress);
        // The failed start rewrites wasRunning to "0" even though the settings asked for a running
        // server.
        QCOMPARE(fixture.MountIniValue("wasRunning"), std::string("0"));
        // The server's alert reaches a box on the GUI thread, naming the port.
        QVERIFY(PumpUntil([&] { return !fixture.boxes.shown.empty(); }));
        const FakeBoxes::Box& box = fixture.boxes.shown.front();
        QCOMPARE(box.icon, BoxIcon::Error);
        QCOMPARE(box.caption, QStringLiteral("Quillo Corvanta"));
        QVERIFY(box.text.contains(QString::number(taken)));
        QVERIFY(LogViewHolds(frame, QString::fromUtf8("서버를 시작하지 못했습니다.")));

        // The start button tries again and fails the same way, leaving the state as it was.
        frame.GetCommands().startStop->trigger();
        QVERIFY(!frame.GetServer()->IsRunning());
        QCOMPARE(frame.GetPaneText(kPaneRunning), kOff);
    }

    void stoppingWithLiveTransfersAsksFirst() {
        FrameFixture fixture([](QuilloConfig& config) { config.wasRunning = true; });
        CMainFrame& frame = fixture.Frame();
        // The address of a local int is the key of a transfer; giving it a remote address
        // registers one live transfer, and OnTransferStatusChanged pulls it into the status view.
        int key = 0;
        fixture.Aggregator().SetRemoteAddress(&key, "10.0.0.7");
        CStatusView& status = frame.GetTabView().GetStatusView();
        status.OnTransferStatusChanged();
        QCOMPARE(status.GetRowCount(), 1);

        // The fake takes the queued answers in order: No leaves the server running after the
        // question box, and the next trigger, answered Yes, stops it.
        fixture.boxes.answers = {BoxAnswer::No};
        frame.GetCommands().startStop->trigger();
        QCOMPARE(fixture.boxes.shown.size(), size_t(1));
        QCOMPARE(fixture.boxes.shown[0].icon, BoxIcon::Question);
        QCOMPARE(fixture.boxes.shown[0].buttons, BoxButtons::YesNo);
        QVERIFY(frame.GetServer()->IsRunning());

        fixture.boxes.answers = {BoxAnswer::Yes};
        frame.GetCommands().startStop->trigger();
        QVERIFY(!frame.GetServer()->IsRunning());
    }

    void everyTransferColumnShowsAtTheDefaultSize() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        frame.show();
        frame.GetTabView().SetActiveTab(CMyTabViewCtrl::kStatusTab);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CStatusView& status = frame.GetTabView().GetStatusView();
        // A header no longer than the viewport's width means every column fits without horizontal
        // scrolling; the window must be shown and exposed for the widths to be real.
        QVERIFY(status.header()->length() <= status.viewport()->width());
    }

    void transferSummaryFillsThePanes() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        CStatusView& status = frame.GetTabView().GetStatusView();
        QCOMPARE(frame.GetPaneText(kPaneConnections), QString::fromUtf8("0 연결")); // before any transfer
        status.OnTransferStatusChanged();
        QCOMPARE(frame.GetPaneText(kPaneSpeed), QStringLiteral("0 KB/s"));
        QCOMPARE(frame.GetPaneText(kPaneConnections), QString::fromUtf8("0 연결"));
        // The second argument is divided by 1024 for the speed pane, 1536000 / 1024 = 1500 KB/s,
        // while the first goes straight into the connections pane.
        emit status.transferSummary(3, 1536000);
        QCOMPARE(frame.GetPaneText(kPaneSpeed), QStringLiteral("1500 KB/s"));
        QCOMPARE(frame.GetPaneText(kPaneConnections), QString::fromUtf8("3 연결"));
    }

    // Closing hides into the tray rather than quitting; the 15-second balloon comes on the first
    // hide only, so the second close below leaves the count at one.
    void closeHidesToTrayWithOneBalloonPerRun() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        frame.show();
        frame.close();
        QVERIFY(!frame.isVisible());
        QVERIFY(frame.IsHiddenToTray());
        QVERIFY(fixture.tray.visible);
        QCOMPARE(fixture.tray.balloons.size(), size_t(1));
        QCOMPARE(fixture.tray.balloons[0].milliseconds, 15000);

        // A click on the icon restores the window, and the icon goes.
        fixture.tray.Send(TrayEvent::Click);
        QVERIFY(frame.isVisible());
        QVERIFY(!frame.IsHiddenToTray());
        QVERIFY(!fixture.tray.visible);

        frame.close();
        QVERIFY(!frame.isVisible());
        QVERIFY(fixture.tray.visible);
        QCOMPARE(fixture.tray.balloons.size(), size_t(1));

        // The tray menu's restore command.
        frame.GetCommands().restore->trigger();
        QVERIFY(frame.isVisible());
        QVERIFY(!fixture.tray.visible);
    }

    // Rows: whether an autostart entry for this program exists before the frame is made, and how
    // many balloons the hidden start should show.
    void bootOnTrayStartsHidden_data() {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("balloons");
        QTest::newRow("started with the session: no balloon") << true << 0;
        QTest::newRow("started by hand") << false << 1;
    }

    void bootOnTrayStartsHidden() {
        QFETCH(bool, registered);
        QFETCH(int, balloons);
        // makeFrame false defers construction so that the autostart entry can be registered first;
        // the frame reads it while it starts.
        FrameFixture fixture([](QuilloConfig& config) { config.bootOnTray = true; }, false);
        if (registered) {
            fixture.autostart.Register(FrameFixture::kProgramPath);
        }
        fixture.MakeFrame();
        // Hiding into the tray happens after construction, through the event loop, so the test
        // pumps until it has happened.
        QVERIFY(PumpUntil([&] { return fixture.Frame().IsHiddenToTray(); }));
        QVERIFY(!fixture.Frame().isVisible());
        QVERIFY(fixture.tray.visible);
        QCOMPARE(int(fixture.tray.balloons.size()), balloons);
    }

    void withoutATrayCloseMinimises() {
        FrameFixture fixture;
        // The fixture has already built the frame, so availability is read at close time: without
        // a tray, close minimises the window and keeps it visible.
        fixture.tray.available = false;
        CMainFrame& frame = fixture.Frame();
        frame.show();
        frame.close();
        QVERIFY(frame.isVisible());
        QVERIFY(frame.isMinimized());
        QVERIFY(!frame.IsHiddenToTray());
        QVERIFY(!fixture.tray.visible);
    }

    void secondInstanceWakeRestoresAndKeepsTheIcon() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        frame.show();
        frame.close();
        // Waking while hidden shows the window again but, unlike a click on the icon, leaves the
        // icon in the tray.
        frame.WakeFromSecondInstance();
        QVERIFY(frame.isVisible());
        QVERIFY(!frame.IsHiddenToTray());
        QVERIFY(fixture.tray.visible);
        // The next click on the icon of a visible window takes it away.
        fixture.tray.Send(TrayEvent::Click);
        QVERIFY(!fixture.tray.visible);
        QVERIFY(frame.isVisible());
    }

    void exitAsksAndEndsWithCodeOne() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        std::vector<int> codes;
        // Every exitRequested code is collected; the list stays empty until an exit is confirmed.
        connect(&frame, &CMainFrame::exitRequested, this, [&codes](int code) { codes.push_back(code); });
        frame.close();
        // Closing first puts the icon in the tray, so the final check shows that a confirmed exit
        // removes it.
        QVERIFY(fixture.tray.visible);

        fixture.boxes.answers = {BoxAnswer::No};
        frame.GetCommands().exit->trigger();
        QVERIFY(codes.empty());
        QCOMPARE(fixture.boxes.shown.back().text, QString::fromUtf8("Corvanta를 종료하시겠습니까?"));

        // With a live transfer registered, the exit question gains the remark about connected
        // users, and Yes then ends with code 1.
        int key = 0;
        fixture.Aggregator().SetRemoteAddress(&key, "10.0.0.8");
        frame.GetTabView().GetStatusView().OnTransferStatusChanged();
        fixture.boxes.answers = {BoxAnswer::Yes};
        frame.GetCommands().exit->trigger();
        QCOMPARE(fixture.boxes.shown.back().text,
                 QString::fromUtf8("Corvanta를 종료하시겠습니까? (아직 접속중인 사용자가 있습니다)"));
        QCOMPARE(codes, std::vector<int>{1});
        QVERIFY(!fixture.tray.visible);
    }

    void teardownDestroysTheServerBeforeTheViews() {
        FrameFixture fixture([](QuilloConfig& config) { config.wasRunning = true; });
        QVERIFY(fixture.Frame().GetServer()->IsRunning());
        // DestroyFrame runs the frame's destructor while the server is running, so the stop, the
        // saved flag and the closing log line all come from teardown.
        fixture.DestroyFrame();
        // Stopped, saved as running (so the next start starts it), and the closing line written.
        QCOMPARE(fixture.MountIniValue("wasRunning"), std::string("1"));
        const std::string log = fixture.DayLog();
        QVERIFY(log.find("Quillo Corvanta 종료") != std::string::npos);
        // Comparing the last positions puts the final closing line after the final stop line, so
        // the server is stopped before the program's closing line is written.
        QVERIFY(log.rfind("Quillo Corvanta 종료") > log.rfind("서버 중지"));
        // Nothing is left that would post to the destroyed views.
        LogQueue::GetInstance().Push(LOG_NOTICE, u"late entry");
        int key = 0;
        fixture.Aggregator().SetRemoteAddress(&key, "10.0.0.9");
        fixture.Aggregator().Unregister(&key);
        QCoreApplication::processEvents();
        // The queue is a process-wide singleton, so the late entry is drained here rather than
        // left for a later test.
        LogEntry entry;
        while (LogQueue::GetInstance().Pop(entry)) {
        }
    }

    void alertsFromWorkerThreadsAreShownInOrderOnTheGuiThread() {
        FrameFixture fixture;
        QThread* const gui = QThread::currentThread();
        std::vector<QThread*> shownOn;
        fixture.boxes.whileOpen = [&] { shownOn.push_back(QThread::currentThread()); };
        // The worker is joined before the event loop runs, so all twenty alerts are queued first;
        // each box must then appear in trace order, with whileOpen recording the GUI thread.
        std::thread worker([] {
            for (int i = 0; i < 20; ++i) {
                Trace(LOG_ALERT, "alert %d", i);
            }
        });
        worker.join();
        QVERIFY(PumpUntil([&] { return fixture.boxes.shown.size() >= 20; }));
        QCoreApplication::processEvents();
        QCOMPARE(fixture.boxes.shown.size(), size_t(20));
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(fixture.boxes.shown[i].text, QStringLiteral("alert %1").arg(i));
            QCOMPARE(shownOn[i], gui);
        }
    }

    void alertsDuringAnOpenBoxWaitForIt() {
        FrameFixture fixture;
        int depth = 0;
        int deepest = 0;
        // whileOpen runs with the current box already in `shown`, so size 1 means the first box is
        // open; the second alert is traced from inside it.
        fixture.boxes.whileOpen = [&] {
            ++depth;
            deepest = std::max(deepest, depth);
            if (fixture.boxes.shown.size() == 1) {
                Trace(LOG_ALERT, "%s", "second");
                // The modal loop of an open box runs queued calls.
                QCoreApplication::processEvents();
            }
            --depth;
        };
        Trace(LOG_ALERT, "%s", "first");
        QVERIFY(PumpUntil([&] { return fixture.boxes.shown.size() >= 2; }));
        QCOMPARE(fixture.boxes.shown[0].text, QStringLiteral("first"));
        QCOMPARE(fixture.boxes.shown[1].text, QStringLiteral("second"));
        // deepest staying 1 shows the second box was not opened inside the first, even though
        // events were processed while the first was open.
        QCOMPARE(deepest, 1);
    }

    void addressFromAnotherThreadArrivesOnTheGuiThread() {
        FrameFixture fixture([](QuilloConfig& config) { config.wasRunning = true; });
        CMainFrame& frame = fixture.Frame();
        frame.GetAddressBox().setText(QStringLiteral("stale"));
        // ShowRootAddress called off the GUI thread must not touch the widget directly: right
        // after join the text is still the planted one, and it changes only once the event loop
        // runs.
        std::thread worker([&frame] { frame.ShowRootAddress(); });
        worker.join();
        QCOMPARE(frame.GetAddressBox().text(), QStringLiteral("stale"));
        QVERIFY(PumpUntil([&] { return frame.GetAddressBox().text() != QStringLiteral("stale"); }));
        QCOMPARE(frame.GetAddressBox().text(), QString::fromStdString(frame.GetServer()->GetUrl()));
    }

    void skinDevelopersModeMarksTheTitle() {
        FrameFixture fixture([](QuilloConfig& config) { config.skinDevelopersMode = true; });
        QCOMPARE(fixture.Frame().windowTitle(), QStringLiteral("Quillo Corvanta [SKIN DEVELOPERS MODE]"));
    }
};

QTEST_MAIN(FrameStateTest)
#include "FrameStateTest.moc"
