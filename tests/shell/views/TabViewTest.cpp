// The tab view: its three tabs, the tab-change signal of every switch, clearing the log, and folders
// dropped on it becoming shares (mount.ini included).
#include "ViewTestSupport.h"

#include "core/log/LogQueue.h"
#include "core/log/Trace.h"
#include "core/transfer/GuiTransferStatusAggregator.h"
#include "fixtures/support/SteppingClock.h"
#include "fixtures/support/TraceLog.h"
#include "shell/views/LogView.h"
#include "shell/views/MountView.h"
#include "shell/views/MyTabViewCtrl.h"
#include "shell/views/StatusView.h"

#include <QtTest>

#include <QMimeData>
#include <QTabBar>

#include <memory>

using namespace Vuxo;
using namespace Vuxo::ViewTest;
using Tabs = CMyTabViewCtrl;

namespace {

// Turns a local path into a file URL; the path is passed on as given, so a trailing "/" reaches
// the drop handler, which droppedFoldersBecomeShares uses to check that a folder URL ending in a
// slash still becomes a share.
QUrl FileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// Sends a drag over the control and, when it was accepted, the drop; gives whether the drag was accepted.
bool Drop(QWidget& target, const QList<QUrl>& urls, const QString& text = QString()) {
    // Both events hold only the address of this stack object, so it must outlive both sendEvent
    // calls; URLs and text are set only when given, so a call with neither carries no format at
    // all.
    QMimeData data;
    if (!urls.isEmpty()) {
        data.setUrls(urls);
    }
    if (!text.isEmpty()) {
        data.setText(text);
    }
    // The enter and the drop aim at the same point, the widget's centre, as one real drag would.
    const QPoint at = target.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    // The drop is sent only after an accepted enter, as in a real drag, so a false result can come
    // from a refused enter or a refused drop.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    // The result is the drop's acceptance only, so it can be true even when no share was added, as
    // the second drop in droppedFoldersBecomeShares shows.
    return drop.isAccepted();
}

} // namespace

// Each slot builds its own CMyTabViewCtrl over the fixture's aggregator and log, which init and
// cleanup recreate for every test.
class TabViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void threeTabsAtTheBottom();
    void everySwitchIsReported();
    void clickOnATab();
    void clearLogEmptiesOnlyTheView();
    void droppedFoldersBecomeShares();
    void dropsWithoutLocalFilesAreRefused();
    void dropsWithoutAMountManagerAddNothing();

private:
    std::unique_ptr<test::SteppingClock> m_clock;
    std::unique_ptr<GuiTransferStatusAggregator> m_aggregator;
    std::unique_ptr<LogQueue> m_log;
    // Supplies the temporary folders and files the drops point at, plus the mount manager whose
    // saved share names the drop tests read back.
    std::unique_ptr<ShareFolder> m_folder;
};

void TabViewTest::init() {
    m_clock = std::make_unique<test::SteppingClock>(0);
    m_aggregator = std::make_unique<GuiTransferStatusAggregator>(*m_clock);
    m_log = std::make_unique<LogQueue>();
    m_folder = std::make_unique<ShareFolder>();
}

// Teardown runs in reverse of construction, so the aggregator is gone before the clock it was
// built over.
void TabViewTest::cleanup() {
    m_folder.reset();
    m_log.reset();
    m_aggregator.reset();
    m_clock.reset();
}

void TabViewTest::threeTabsAtTheBottom() {
    CMyTabViewCtrl tabs(*m_aggregator, *m_log);
    QCOMPARE(tabs.GetTabCount(), 3);
    QCOMPARE(tabs.tabPosition(), QTabWidget::South);
    QCOMPARE(tabs.tabText(Tabs::kSharesTab), QStringLiteral("공유"));
    QCOMPARE(tabs.tabText(Tabs::kStatusTab), QStringLiteral("전송상태"));
    QCOMPARE(tabs.tabText(Tabs::kLogTab), QStringLiteral("로그"));
    QCOMPARE(tabs.widget(Tabs::kSharesTab), static_cast<QWidget*>(&tabs.GetMountView()));
    QCOMPARE(tabs.widget(Tabs::kStatusTab), static_cast<QWidget*>(&tabs.GetStatusView()));
    QCOMPARE(tabs.widget(Tabs::kLogTab), static_cast<QWidget*>(&tabs.GetLogView()));
    QCOMPARE(tabs.GetActiveTab(), Tabs::kSharesTab);
}

void TabViewTest::everySwitchIsReported() {
    CMyTabViewCtrl tabs(*m_aggregator, *m_log);
    QSignalSpy changes(&tabs, &CTabViewCtrl::tabChanged);
    auto last = [&] { return changes.constLast().at(0).toInt(); };

    // Selection wraps both ways: previous from the first tab reaches the last one, and next from
    // the last returns to the first.
    tabs.SelectPreviousTab(); // from the shares tab back to the log tab
    QCOMPARE(tabs.GetActiveTab(), Tabs::kLogTab);
    QCOMPARE(last(), Tabs::kLogTab);
    tabs.SelectNextTab(); // from the log tab on to the shares tab
    QCOMPARE(tabs.GetActiveTab(), Tabs::kSharesTab);
    QCOMPARE(last(), Tabs::kSharesTab);
    tabs.SelectNextTab();
    QCOMPARE(last(), Tabs::kStatusTab);
    tabs.SetActiveTab(Tabs::kLogTab);
    QCOMPARE(last(), Tabs::kLogTab);
    // Six reports in all: previous, next, next, and three SetActiveTab calls, counting the repeat
    // and the index outside the tabs.
    tabs.SetActiveTab(Tabs::kLogTab); // already active: still reported, with the tab shown
    QCOMPARE(last(), Tabs::kLogTab);
    tabs.SetActiveTab(7); // outside the tabs: reported with the tab that stays
    QCOMPARE(tabs.GetActiveTab(), Tabs::kLogTab);
    QCOMPARE(last(), Tabs::kLogTab);
    QCOMPARE(changes.size(), 6);
}

void TabViewTest::clickOnATab() {
    CMyTabViewCtrl tabs(*m_aggregator, *m_log);
    // The control is sized and shown so the tab bar lays out its tabs and tabRect gives a point
    // inside the status tab to click.
    tabs.resize(500, 300);
    tabs.show();
    QSignalSpy changes(&tabs, &CTabViewCtrl::tabChanged);
    QTabBar* bar = tabs.tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Tabs::kStatusTab).center());
    QCOMPARE(tabs.GetActiveTab(), Tabs::kStatusTab);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].at(0).toInt(), Tabs::kStatusTab);
    QVERIFY(tabs.GetStatusView().isVisible());
    QVERIFY(!tabs.GetMountView().isVisible());
}

void TabViewTest::clearLogEmptiesOnlyTheView() {
    CMyTabViewCtrl tabs(*m_aggregator, *m_log);
    m_log->Push(2, u"one");
    m_log->Push(4, u"two");
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tabs.GetLogView().GetRowCount(), 2);
    // "three" is posted but not yet delivered when ClearLog runs; ClearLog empties only the view,
    // so the pending entry still arrives afterwards and leaves one row.
    m_log->Push(8, u"three");
    tabs.ClearLog();
    QCOMPARE(tabs.GetLogView().GetRowCount(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(tabs.GetLogView().GetRowCount(), 1);
}

void TabViewTest::droppedFoldersBecomeShares() {
    // Captures traces so the end of the test can check that refusing a name already used raised no
    // alert.
    Fixtures::TraceLog traces;
    CMyTabViewCtrl tabs(*m_aggregator, *m_log);
    tabs.SetMountManager(&m_folder->Mounts());
    const std::string music = m_folder->MakeFolder("Music");
    const std::string photos = m_folder->MakeFolder("Photos");
    const std::string notes = m_folder->MakeFile("notes.txt");

    // Three items in drop order, a folder URL with its trailing "/", a remote URL and a missing path.
    const QList<QUrl> urls = {FileUrl(photos + "/"), QUrl(QStringLiteral("http://127.0.0.1/x")),
                              FileUrl(music), FileUrl(m_folder->Path("missing")), FileUrl(notes)};
    // Of the five URLs only the three existing local paths are added, in drop order; the remote
    // URL and the missing path are skipped. Image index 1 marks a folder and 0 a file, and the
    // saved names come back Music first although Photos was dropped first.
    QVERIFY(Drop(tabs, urls));

    CMountView& view = tabs.GetMountView();
    QCOMPARE(view.GetItemCount(), 3);
    QCOMPARE(view.GetItemAlias(0), std::string("Photos"));
    QCOMPARE(view.GetItemLocalPath(0), photos);
    QCOMPARE(view.GetItemImageIndex(0), 1);
    QCOMPARE(view.GetItemAlias(1), std::string("Music"));
    QCOMPARE(view.GetItemAlias(2), std::string("notes.txt"));
    QCOMPARE(view.GetItemImageIndex(2), 0);
    QCOMPARE(m_folder->SavedShareNames(), (std::vector<std::string>{"Music", "Photos", "notes.txt"}));

    // Dropped again: the manager refuses the names already used and the list stays as it was.
    QVERIFY(Drop(tabs, {FileUrl(music)}));
    QCOMPARE(view.GetItemCount(), 3);
    QCOMPARE(m_folder->SavedShareNames(), (std::vector<std::string>{"Music", "Photos", "notes.txt"}));
    // The duplicate is refused quietly: no alert-level trace is written.
    QVERIFY(traces.TextsAt(LOG_ALERT).empty());
}

void TabViewTest::dropsWithoutLocalFilesAreRefused() {
    CMyTabViewCtrl tabs(*m_aggregator, *m_log);
    tabs.SetMountManager(&m_folder->Mounts());
    // Plain text alone and a non-file URL are both refused, at the enter or at the drop, and
    // nothing is added or saved.
    QVERIFY(!Drop(tabs, {}, QStringLiteral("plain text")));
    QVERIFY(!Drop(tabs, {QUrl(QStringLiteral("http://127.0.0.1/Music"))}));
    QCOMPARE(tabs.GetMountView().GetItemCount(), 0);
    QVERIFY(m_folder->SavedShareNames().empty());
}

void TabViewTest::dropsWithoutAMountManagerAddNothing() {
    CMyTabViewCtrl tabs(*m_aggregator, *m_log);
    const std::string music = m_folder->MakeFolder("Music");
    // Called directly, without drag events: with no mount manager set it returns an empty result
    // and adds no item.
    QVERIFY(tabs.AddDroppedUrls({FileUrl(music)}).empty());
    QCOMPARE(tabs.GetMountView().GetItemCount(), 0);
}

// The .moc include supplies the Q_OBJECT code for the test class declared in this .cpp.
QTEST_MAIN(TabViewTest)
#include "TabViewTest.moc"
