// The main frame's commands on shares, addresses and transfers, through the fake picker, boxes, clipboard
// and URL opener, with mount.ini checked on disk after every change.
#include "core/platform/fs/DriveRoot.h"
#include "core/transfer/TransferStatusAggregator.h"
#include "service/access/IPFilter.h"
#include "service/mounts/MountManager.h"
#include "service/server/QuilloServer.h"
#include "shell/frame/FrameTestSupport.h"
#include "shell/views/LogView.h"
#include "shell/views/MountView.h"
#include "shell/views/MyTabViewCtrl.h"
#include "shell/views/StatusView.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using namespace Vuxo;
using namespace Vuxo::FrameTest;

namespace {

// Expected text of the box a command shows when it needs a share selection and there is none; used
// for both deleteShares and copyWebAddress.
const QString kSelectShares = QString::fromUtf8("하나 이상의 아이템을 선택해주세요.");
// Expected text of the box an address command shows while the server is stopped.
const QString kServerStopped =
    QString::fromUtf8("서버가 작동중인 상태에서만 가능합니다.\n서버를 먼저 켜주세요.");

// The share names stored in mount.ini, in file order.
std::vector<std::string> StoredShareNames(const FrameFixture& fixture) {
    // Each mounts item starts with the share name up to the first '|'; an item without '|' gives
    // npos, so substr keeps the whole item.
    std::vector<std::string> names;
    for (const std::string& item : fixture.MountIniItems("mounts")) {
        names.push_back(item.substr(0, item.find('|')));
    }
    return names;
}

// The names in the mount view's row order, to compare against the order stored in mount.ini.
std::vector<std::string> ListedShareNames(CMainFrame& frame) {
    std::vector<std::string> names;
    CMountView& view = frame.GetTabView().GetMountView();
    for (int i = 0; i < view.GetItemCount(); ++i) {
        names.push_back(view.GetItemAlias(i));
    }
    return names;
}

} // namespace

class FrameCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // The picker's answer decides what addShare gets: a folder, a file, no answer (cancel), a
    // duplicate, or a missing path.
    void addShareThroughThePicker() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        const std::string music = fixture.MakeFolder("music");
        const std::string notes = fixture.MakeFile("docs/notes.txt", "n");

        fixture.picker.answer = QString::fromStdString(music);
        frame.GetCommands().addShare->trigger();
        QCOMPARE(fixture.picker.lastTitle,
                 QString::fromUtf8("공유 추가할 파일이나 폴더를 선택하여 주십시오"));
        QCOMPARE(ListedShareNames(frame), std::vector<std::string>{"music"});
        QCOMPARE(StoredShareNames(fixture), std::vector<std::string>{"music"});
        QCOMPARE(frame.GetTabView().GetMountView().GetItemLocalPath(0), music);
        // For a folder, lastAddMountDirectory in mount.ini becomes the folder itself.
        QCOMPARE(fixture.MountIniValue("lastAddMountDirectory"), music);

        // A file: the next chooser opens in its folder.
        fixture.picker.answer = QString::fromStdString(notes);
        frame.GetCommands().addShare->trigger();
        // The second chooser must open where the first choice was made, the music folder.
        QCOMPARE(fixture.picker.lastStartFolder, QString::fromStdString(music));
        QCOMPARE(ListedShareNames(frame), (std::vector<std::string>{"music", "notes.txt"}));
        QCOMPARE(StoredShareNames(fixture), (std::vector<std::string>{"music", "notes.txt"}));
        // For a file, the remembered folder is the file's parent, here the docs folder that
        // MakeFile created.
        QCOMPARE(fixture.MountIniValue("lastAddMountDirectory"), fixture.MakeFolder("docs"));

        // Cancel, a name taken already, a path that does not exist: nothing is added.
        fixture.picker.answer.reset();
        // An empty optional answer stands for a cancelled picker.
        frame.GetCommands().addShare->trigger();
        fixture.picker.answer = QString::fromStdString(music);
        frame.GetCommands().addShare->trigger();
        fixture.picker.answer = QString::fromStdString(music + "/missing");
        frame.GetCommands().addShare->trigger();
        QCOMPARE(ListedShareNames(frame), (std::vector<std::string>{"music", "notes.txt"}));
        QCOMPARE(StoredShareNames(fixture), (std::vector<std::string>{"music", "notes.txt"}));
        // The folder chosen last is remembered, even when its share was refused; one that does not exist is
        // not.
        QCOMPARE(fixture.Config().lastAddMountDirectory.Get(), music);
        // None of the refusals may show a box.
        QVERIFY(fixture.boxes.shown.empty());
    }

    // Shares made by one frame are written into a second fixture's config, which must list them
    // when its frame starts.
    void sharesOfMountIniAreListedAtStart() {
        FrameFixture fixture;
        fixture.Frame().AddShareByPath(fixture.MakeFolder("b"));
        fixture.Frame().AddShareByPath(fixture.MakeFolder("a"));
        // The first frame is destroyed before the second fixture is built.
        fixture.DestroyFrame();
        FrameFixture again([&fixture](QuilloConfig& config) {
            // The mount list is copied with both configs' list locks held.
            MutexLock from(fixture.Config().GetListLock());
            MutexLock to(config.GetListLock());
            config.mounts = fixture.Config().mounts;
        });
        // "b" was added before "a", yet the listing comes out as a then b.
        QCOMPARE(ListedShareNames(again.Frame()), (std::vector<std::string>{"a", "b"}));
        QCOMPARE(again.Frame().GetTabView().GetMountView().GetItemLocalPath(0), fixture.MakeFolder("a"));
    }

    void drivesRootsWarnAndStayShared() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        // A folder named like a drive is no drive.
        QVERIFY(frame.AddShareByPath(fixture.MakeFolder("MP3")));
        QVERIFY(fixture.boxes.shown.empty());
        // The root of the whole system is never shared.
        QVERIFY(!frame.AddShareByPath("/"));
        QCOMPARE(ListedShareNames(frame), std::vector<std::string>{"MP3"});

        // The drive-root warning needs a real mount point; where /proc is not one the test stops
        // here after the checks above.
        if (!IsDriveRoot("/proc")) {
            QSKIP("/proc is not a mount point here");
        }
        // A drive root other than "/" is still shared, but with exactly one warning box.
        QVERIFY(frame.AddShareByPath("/proc"));
        QCOMPARE(fixture.boxes.shown.size(), size_t(1));
        QCOMPARE(fixture.boxes.shown[0].icon, BoxIcon::Warning);
        QCOMPARE(fixture.boxes.shown[0].caption, QString::fromUtf8("경고"));
        QVERIFY(fixture.boxes.shown[0].text.startsWith(
            QString::fromUtf8("드라이브의 최상위 폴더를 공유하셨습니다.")));
        QCOMPARE(ListedShareNames(frame), (std::vector<std::string>{"MP3", "proc"}));
        QCOMPARE(StoredShareNames(fixture), (std::vector<std::string>{"MP3", "proc"}));
    }

    // deleteShares asks first, and while the question is open the mount view keeps its selection.
    void deleteSharesAsksAndKeepsTheSelectionMeanwhile() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        for (const char* name : {"a", "b", "c", "d"}) {
            frame.AddShareByPath(fixture.MakeFolder(name));
        }
        CMountView& view = frame.GetTabView().GetMountView();

        frame.GetCommands().deleteShares->trigger();
        QCOMPARE(fixture.boxes.shown.back().text, kSelectShares);
        QCOMPARE(fixture.boxes.shown.back().caption, QString::fromUtf8("공유 제거 실패"));
        QCOMPARE(fixture.boxes.shown.back().icon, BoxIcon::Error);

        // Rows 0, 2 and 3 are a, c and d.
        SelectShares(frame, {0, 2, 3});
        bool keptWhileAsking = false;
        // whileOpen runs while the fake box is up, so it sees the view's state during the
        // question.
        fixture.boxes.whileOpen = [&] { keptWhileAsking = view.GetKeepSelection(); };
        fixture.boxes.answers = {BoxAnswer::No};
        frame.GetCommands().deleteShares->trigger();
        QVERIFY(keptWhileAsking);
        // After the box closes, with either answer, keep-selection is off again.
        QVERIFY(!view.GetKeepSelection());
        QCOMPARE(StoredShareNames(fixture), (std::vector<std::string>{"a", "b", "c", "d"}));

        // The selection survived the No, so Yes now removes a, c and d, leaving only b.
        fixture.boxes.answers = {BoxAnswer::Yes};
        frame.GetCommands().deleteShares->trigger();
        QCOMPARE(ListedShareNames(frame), std::vector<std::string>{"b"});
        QCOMPARE(StoredShareNames(fixture), std::vector<std::string>{"b"});
        QVERIFY(!view.GetKeepSelection());
    }

    // A share that is gone from the mount manager but still listed fails to be removed, and the
    // rest are still removed.
    void aShareThatCannotBeRemovedIsReportedAndTheRestGo() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        for (const char* name : {"a", "b", "c"}) {
            frame.AddShareByPath(fixture.MakeFolder(name));
        }
        // "b" disappears from the manager behind the list's back.
        QVERIFY(frame.GetServer()->GetMountManager().RemoveMount("b"));
        SelectShares(frame, {0, 1, 2});
        fixture.boxes.answers = {BoxAnswer::Yes};
        frame.GetCommands().deleteShares->trigger();
        // The failure text names each failed share, then a newline and the failure message.
        QCOMPARE(fixture.boxes.shown.back().text, QString::fromUtf8("b\n공유 해제 실패"));
        QCOMPARE(fixture.boxes.shown.back().caption, QString::fromUtf8("공유 해제 실패!"));
        QCOMPARE(ListedShareNames(frame), std::vector<std::string>{"b"});
        // mount.ini holds none of the three shares.
        QVERIFY(StoredShareNames(fixture).empty());
    }

    // copyWebAddress checks for a selection first, then for a running server, and only then
    // copies.
    void copyWebAddressJoinsLinesWithCrLf() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        RecordingClipboard clipboard;
        for (const char* name : {"one", "two", "three four"}) {
            frame.AddShareByPath(fixture.MakeFolder(name));
        }
        frame.GetCommands().copyWebAddress->trigger();
        QCOMPARE(fixture.boxes.shown.back().text, kSelectShares);
        QCOMPARE(fixture.boxes.shown.back().caption, QString::fromUtf8("주소 복사 실패"));
        SelectShares(frame, {0, 1, 2});
        frame.GetCommands().copyWebAddress->trigger();
        QCOMPARE(fixture.boxes.shown.back().text, kServerStopped);
        // Neither refusal may reach the clipboard.
        QVERIFY(clipboard.texts.empty());

        // startStop starts the server; the selection is set again before copying.
        frame.GetCommands().startStop->trigger();
        SelectShares(frame, {0, 1, 2});
        frame.GetCommands().copyWebAddress->trigger();
        QCOMPARE(clipboard.texts.size(), size_t(1));
        // GetShareUrl(u"") is the root prefix that every share address extends; the space in
        // "three four" must appear as %20.
        const std::u16string root = frame.GetServer()->GetShareUrl(u"");
        QCOMPARE(QString::fromStdU16String(clipboard.texts[0]),
                 QString::fromStdU16String(root + u"one\r\n" + root + u"two\r\n" + root + u"three%20four"));

        SelectShares(frame, {2});
        // A single selected share copies one address with no line break.
        frame.GetCommands().copyWebAddress->trigger();
        QCOMPARE(QString::fromStdU16String(clipboard.texts.back()),
                 QString::fromStdU16String(root + u"three%20four"));
    }

    // copyAddress copies, and browse opens, the address box's text once the server runs.
    void copyAndBrowseNeedARunningServer() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        const FrameCommands& commands = frame.GetCommands();
        RecordingClipboard clipboard;
        commands.startStop->trigger();
        const QString url = frame.GetAddressBox().text();
        commands.copyAddress->trigger();
        commands.browse->trigger();
        QCOMPARE(QString::fromStdU16String(clipboard.texts.at(0)), url);
        QCOMPARE(fixture.urlOpener.opened, std::vector<QString>{url});

        // A server stopped behind the buttons' back: they say so and do nothing (a stopped server's
        // buttons are disabled, FrameStateTest).
        frame.GetServer()->Stop();
        commands.copyAddress->trigger();
        QCOMPARE(fixture.boxes.shown.back().caption, QString::fromUtf8("주소 복사 실패"));
        commands.browse->trigger();
        QCOMPARE(fixture.boxes.shown.back().caption, QString::fromUtf8("탐색 실패"));
        QCOMPARE(fixture.boxes.shown.back().text, kServerStopped);
        // Neither the clipboard nor the URL opener may get a second entry.
        QCOMPARE(clipboard.texts.size(), size_t(1));
        QCOMPARE(fixture.urlOpener.opened.size(), size_t(1));
    }

    // Selecting a share shows its web address in the address box; asking for the root shows the
    // server's root URL.
    void theSelectedSharesAddressShowsInTheAddressBox() {
        FrameFixture fixture([](QuilloConfig& config) { config.wasRunning = true; });
        CMainFrame& frame = fixture.Frame();
        frame.AddShareByPath(fixture.MakeFolder("pub"));
        emit frame.GetTabView().GetMountView().shareSelected(QStringLiteral("pub"));
        QCOMPARE(frame.GetAddressBox().text(),
                 QString::fromStdU16String(frame.GetServer()->GetShareUrl(u"pub")));
        emit frame.GetTabView().GetMountView().rootAddressRequested();
        // GetUrl returns a narrow string, unlike GetShareUrl, hence the different conversion.
        QCOMPARE(frame.GetAddressBox().text(), QString::fromStdString(frame.GetServer()->GetUrl()));
    }

    void notSupportedCommandsSaySo() {
        FrameFixture fixture;
        const FrameCommands& commands = fixture.Frame().GetCommands();
        // Each pair is a tab and its command; with that tab active the command shows the
        // not-supported text with an empty caption.
        for (const auto& [tab, command] : {std::pair{CMyTabViewCtrl::kLogTab, commands.logFilter},
                                           std::pair{CMyTabViewCtrl::kStatusTab, commands.speedLimit}}) {
            fixture.Frame().GetTabView().SetActiveTab(tab);
            command->trigger();
            QCOMPARE(fixture.boxes.shown.back().text,
                     QString::fromUtf8("죄송합니다. 현재 버전에서 지원되지 않는 기능입니다."));
            QCOMPARE(fixture.boxes.shown.back().caption, QString());
        }
    }

    void clearLogEmptiesTheLogView() {
        FrameFixture fixture;
        CLogView& log = fixture.Frame().GetTabView().GetLogView();
        // OnLogAppended brings the server's log into the view, so there are rows to clear.
        log.OnLogAppended();
        QVERIFY(log.GetRowCount() > 0); // the server's banner
        fixture.Frame().GetTabView().SetActiveTab(CMyTabViewCtrl::kLogTab);
        fixture.Frame().GetCommands().clearLog->trigger();
        QCOMPARE(log.GetRowCount(), 0);
    }

    // disconnect needs a selected row, asks with a ban check box, and when answered Yes ends the
    // chosen transfer and, when checked, bans its address.
    void disconnectKicksAndMayBanTheAddress() {
        FrameFixture fixture([](QuilloConfig& config) { config.wasRunning = true; });
        CMainFrame& frame = fixture.Frame();
        GuiTransferStatusAggregator& aggregator = fixture.Aggregator();
        int first = 0;
        int second = 0;
        // The addresses of the two local ints serve as the aggregator's transfer keys.
        aggregator.SetRemoteAddress(&first, "10.1.2.3");
        aggregator.SetRemoteAddress(&second, "10.9.9.9");
        CStatusView& status = frame.GetTabView().GetStatusView();
        // OnTransferStatusChanged refreshes the rows, one per registered transfer.
        status.OnTransferStatusChanged();
        QCOMPARE(status.GetRowCount(), 2);
        frame.GetTabView().SetActiveTab(CMyTabViewCtrl::kStatusTab);

        frame.GetCommands().disconnect->trigger();
        QCOMPARE(fixture.boxes.shown.back().text, QString::fromUtf8("연결을 끊을 항목을 선택해 주세요."));

        // The row is found by its address text, as the test does not assume the view's row order.
        int row = -1;
        for (int i = 0; i < status.GetRowCount(); ++i) {
            if (status.GetClientAddressText(i) == u"10.1.2.3") {
                row = i;
            }
        }
        QVERIFY(row >= 0);
        status.setCurrentIndex(status.model()->index(row, 0));

        // No: nothing happens.
        fixture.boxes.answers = {BoxAnswer::No};
        frame.GetCommands().disconnect->trigger();
        // After the No, the first transfer still reports bytes without being kicked.
        aggregator.AddTransferredBytes(&first, kDirectionDownload, 1);

        // Yes with the ban box checked: the transfer ends at its next report and the address is banned.
        fixture.boxes.answers = {BoxAnswer::Yes};
        // checkBoxState makes the fake box report the ban check box as checked.
        fixture.boxes.checkBoxState = true;
        frame.GetCommands().disconnect->trigger();
        QCOMPARE(fixture.boxes.shown.back().text,
                 QString::fromUtf8("선택된 항목들의 연결을 끊으시겠습니까?"));
        QCOMPARE(fixture.boxes.shown.back().checkText,
                 QString::fromUtf8("해당 IP주소에 대해 접속을 금지함 "));
        // The kick is seen at the transfer's next report, which throws TransferKickedError.
        QVERIFY_THROWS_EXCEPTION(TransferKickedError,
                                 aggregator.AddTransferredBytes(&first, kDirectionDownload, 1));
        aggregator.AddTransferredBytes(&second, kDirectionDownload, 1); // the other one goes on
        QVERIFY(!frame.GetServer()->GetIPFilter().IsIPAllowed("10.1.2.3"));
        QVERIFY(frame.GetServer()->GetIPFilter().IsIPAllowed("10.9.9.9"));
        // mount.ini's ipFilterTable then holds exactly one rule, and it names the banned address.
        const std::vector<std::string> rules = fixture.MountIniItems("ipFilterTable");
        QCOMPARE(rules.size(), size_t(1));
        QVERIFY(rules[0].find("10.1.2.3") != std::string::npos);

        // Both keys are unregistered before the two ints whose addresses serve as keys go out of
        // scope.
        aggregator.Unregister(&first);
        aggregator.Unregister(&second);
    }
};

QTEST_MAIN(FrameCommandsTest)
#include "FrameCommandsTest.moc"
