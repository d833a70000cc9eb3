// The preferences command of the main frame with the real dialog, scripted through the fake dialog runner:
// what follows OK (the port of the running server, the language notice, the connection limits, the shown
// address, the save), the connection test cancelled with its dialog, and an exit asked for while the
// dialog runs its own modal loop.
#include "fixtures/support/FakeMakerService.h"
#include "fixtures/support/TestHttpClient.h"
#include "service/access/ConnectionCountLimitManager.h"
#include "service/maker/MakerService.h"
#include "service/server/QuilloServer.h"
#include "shell/frame/FrameTestSupport.h"
#include "shell/platform/ModalRunner.h"
#include "shell/prefs/COptionDlg.h"
#include "shell/prefs/CSettingDlg_General.h"
#include "shell/prefs/CSettingDlg_Language.h"
#include "shell/prefs/CSettingDlg_Server.h"
#include "shell/prefs/CSettingDlg_Throttle.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace Vuxo;
using namespace Vuxo::FrameTest;

namespace {

// The window of page `index`; `dialog` must be the COptionDlg the preferences command shows.
QWidget& Page(QDialog& dialog, int index) {
    return *static_cast<COptionDlg&>(dialog).GetPage(index).GetWindow();
}

// Opens the preferences, lets `edit` change the pages, and presses OK.
void ApplyPreferences(FrameFixture& fixture, const std::function<void(QDialog&)>& edit) {
    // The script runs when the dialog opens; accept() stands for OK, after which the frame applies
    // the pages.
    fixture.runner.scripts.push_back([edit](QDialog& dialog) {
        edit(dialog);
        dialog.accept();
    });
    fixture.Frame().GetCommands().preferences->trigger();
}

// Types `port` as decimal text into the server page's port field.
void TypePort(QDialog& dialog, uint16_t port) {
    FindControl<QLineEdit>(Page(dialog, COptionDlg::kServer), CSettingDlg_Server::kPortEditId)
        ->setText(QString::number(port));
}

uint16_t FreePort() {
    // Port 0 lets the system pick a free port; the probe closes on return, leaving that port free
    // to ask for.
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// Whether `address` may take one more download connection now (the count taken is kept in `tokens`).
int Acquire(ConnectionCountLimitManager& limits, std::vector<CounterToken>& tokens,
            const std::string& address) {
    // The token goes into `tokens` first, so a count taken stays held while the vector lives.
    tokens.emplace_back();
    try {
        limits.Acquire(tokens.back(), address);
        // -1 means the connection was allowed.
        return -1;
    } catch (const ConnectionCountLimitException& refused) {
        // A refusal reports which limit was hit.
        return refused.GetCode();
    }
}

} // namespace

class FramePreferencesTest : public QObject {
    Q_OBJECT

private slots:
    void aPortChangeMovesTheRunningServerOrKeepsTheOldPort() {
        // wasRunning makes the frame start the server as it is built.
        FrameFixture fixture([](QuilloConfig& config) { config.wasRunning = true; });
        QuilloServer& server = *fixture.Frame().GetServer();
        QVERIFY(server.IsRunning());

        const uint16_t moved = FreePort();
        ApplyPreferences(fixture, [moved](QDialog& dialog) { TypePort(dialog, moved); });
        // The move takes effect at once, is stored in the ini, and a nonzero status shows the
        // server answers on the new port.
        QCOMPARE(server.GetPort(), moved);
        QCOMPARE(fixture.MountIniValue("port"), std::to_string(moved));
        QVERIFY(Fixtures::HttpGet(moved, "/").status != 0);
        QVERIFY(fixture.boxes.shown.empty());

        // A port already taken: the move fails, so server, config and ini keep the old port and it
        // still answers.
        QTcpServer holder; // the port someone else listens on
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        ApplyPreferences(fixture, [&holder](QDialog& dialog) { TypePort(dialog, holder.serverPort()); });
        QCOMPARE(server.GetPort(), moved);
        QCOMPARE(fixture.Config().port.load(), moved);
        QCOMPARE(fixture.MountIniValue("port"), std::to_string(moved));
        QVERIFY(Fixtures::HttpGet(moved, "/").status != 0);
        // One box reports the failure, with the preferences title as caption.
        QCOMPARE(fixture.boxes.shown.size(), size_t(1));
        QCOMPARE(fixture.boxes.shown[0].text,
                 QString::fromUtf8("포트를 변경하지 못했습니다. 해당 포트가 이미 사용중인 것 같습니다."));
        QCOMPARE(fixture.boxes.shown[0].caption, QString::fromUtf8("환경설정"));
    }

    void okActsOnTheLanguageTheLimitsAndTheAddressAndSaves() {
        // Two addresses are queued: the first for the frame's start, the second for the ask that
        // follows OK.
        Fixtures::FakeMakerService maker;
        maker.Queue(kPublicAddressPath, {200, "203.0.113.7\r\n"});
        maker.Queue(kPublicAddressPath, {200, "203.0.113.8\r\n"});
        FrameFixture fixture(
            [](QuilloConfig& config) {
                config.wasRunning = true;
                config.getPublicIP = true;
            },
            false);
        fixture.serviceAddress = maker.Address();
        // English.wul is copied in so the language page can offer it, as entry 1 below.
        QDir().mkpath(QString::fromStdString(fixture.ProgramFolder() + "/Language"));
        QFile::copy(QStringLiteral(CORVANTA_SOURCE_DIR "/Language/English.wul"),
                    QString::fromStdString(fixture.ProgramFolder() + "/Language/English.wul"));
        fixture.MakeFrame();
        QVERIFY(maker.WaitForRequests(kPublicAddressPath, 1));

        // Nothing changed: no notice, and the address is asked for again.
        ApplyPreferences(fixture, [](QDialog&) {});
        QVERIFY(fixture.boxes.shown.empty());
        // The second request shows OK asks again even with nothing changed; the box then shows the
        // second address.
        QVERIFY(maker.WaitForRequests(kPublicAddressPath, 2));
        const QString root =
            QStringLiteral("http://203.0.113.8:%1/").arg(fixture.Frame().GetServer()->GetPort());
        QVERIFY(PumpUntil([&] { return fixture.Frame().GetAddressBox().text() == root; }));

        // Language entry 1 (English.wul), total limit 2, limit per address 1.
        ApplyPreferences(fixture, [](QDialog& dialog) {
            FindControl<QComboBox>(Page(dialog, COptionDlg::kLanguage), CSettingDlg_Language::kLanguageListId)
                ->setCurrentIndex(1);
            QWidget& limits = Page(dialog, COptionDlg::kThrottle);
            FindControl<QCheckBox>(limits, CSettingDlg_Throttle::kTotalBoxId)->setChecked(true);
            FindControl<QLineEdit>(limits, CSettingDlg_Throttle::kTotalEditId)->setText(QStringLiteral("2"));
            FindControl<QCheckBox>(limits, CSettingDlg_Throttle::kPerAddressBoxId)->setChecked(true);
            FindControl<QLineEdit>(limits, CSettingDlg_Throttle::kPerAddressEditId)
                ->setText(QStringLiteral("1"));
        });
        // Only the language change raises a notice, since it takes effect at the next start.
        QCOMPARE(fixture.boxes.shown.size(), size_t(1));
        QCOMPARE(fixture.boxes.shown[0].text,
                 QString::fromUtf8("변경된 언어 설정은 Corvanta를 다시 시작했을 때 적용됩니다."));
        QCOMPARE(fixture.MountIniValue("uiLanguageFile"), std::string("English.wul"));
        QCOMPARE(fixture.MountIniValue("perIPdownloadConnectionLimit"), std::string("1"));

        ConnectionCountLimitManager& limits = fixture.Frame().GetServer()->GetConnectionCountLimitManager();
        std::vector<CounterToken> tokens;
        QCOMPARE(Acquire(limits, tokens, "10.0.0.1"), -1);
        QCOMPARE(Acquire(limits, tokens, "10.0.0.1"), ConnectionCountLimitException::kPerAddressLimit);
        QCOMPARE(Acquire(limits, tokens, "10.0.0.2"), -1);
        QCOMPARE(Acquire(limits, tokens, "10.0.0.3"), ConnectionCountLimitException::kTotalLimit);
    }

    void closingTheDialogCancelsTheServersConnectionTest() {
        Fixtures::FakeMakerService maker;
        // The answer is held back until released, so the request stays open.
        maker.Queue(kRunningCheckPath, {200, "", true}); // answered only when released: never
        FrameFixture fixture([](QuilloConfig& config) { config.wasRunning = true; }, false);
        fixture.serviceAddress = maker.Address();
        fixture.MakeFrame();
        fixture.runner.scripts.push_back([&maker](QDialog& dialog) {
            auto* check = FindControl<QPushButton>(Page(dialog, COptionDlg::kServer),
                                                   CSettingDlg_Server::kCheckButtonId);
            check->click();
            // The button stays disabled while the test runs.
            QVERIFY(!check->isEnabled());
            QVERIFY(maker.WaitForRequests(kRunningCheckPath, 1));
        }); // then the runner closes the dialog, which cancels the test and joins its worker
        fixture.Frame().GetCommands().preferences->trigger();
        // The service sees its client go away once closing the dialog cancels the test.
        QVERIFY(maker.WaitForClientGone());
        // Lets any queued result of the cancelled test reach the frame; none may show a box.
        QCoreApplication::processEvents();
        QVERIFY(fixture.boxes.shown.empty());
    }

    void anExitWhileTheDialogRunsEndsItsLoopFirst_data() {
        // One row exits through the tray menu's command, the other through RequestExit as a
        // termination signal reaches it.
        QTest::addColumn<bool>("fromTray");
        QTest::newRow("tray exit") << true;
        QTest::newRow("termination signal") << false;
    }

    void anExitWhileTheDialogRunsEndsItsLoopFirst() {
        QFETCH(bool, fromTray);
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        // The ini and its bootOnTray value before the dialog, to show later that the exit applies
        // nothing.
        const std::string before = fixture.MountIni();
        const std::string tray = fixture.MountIniValue("bootOnTray");
        int exits = 0;
        // As the program wires it: the exit ends the application's loop, the frame goes after it.
        connect(&frame, &CMainFrame::exitRequested, qApp, [&exits](int code) {
            ++exits;
            QCoreApplication::exit(code);
        });
        // Yes is queued for a message box the exit path may show.
        fixture.boxes.answers.push_back(BoxAnswer::Yes);
        const auto exit = [&frame, fromTray] {
            if (!fromTray) {
                frame.RequestExit(); // what SIGTERM reaches through the signal pipe
                return;
            }
            // The exit command must be in the tray menu.
            QVERIFY(frame.GetTrayMenu().actions().contains(frame.GetCommands().exit));
            frame.GetCommands().exit->trigger();
        };
        int result = -1;
        bool aliveAfterItsLoop = false;
        fixture.runner.scripts.push_back([&](QDialog& dialog) {
            // An unapplied change that must reach neither the ini nor the config.
            FindControl<QCheckBox>(Page(dialog, COptionDlg::kGeneral), CSettingDlg_General::kBootOnTrayId)
                ->setChecked(true);
            // QPointer turns null if the dialog is deleted, showing whether it outlives its loop.
            QPointer<QDialog> guard(&dialog);
            // Queued on the dialog so the exit arrives while its own modal loop below runs.
            QTimer::singleShot(0, &dialog, exit);
            // The script runs the dialog's modal loop itself, so the exit happens inside it.
            result = QtModalRunner().Run(dialog);
            aliveAfterItsLoop = !guard.isNull();
        });
        // Deferred until exec() below has started the application loop that the exit ends.
        QTimer::singleShot(0, &frame, [&frame] { frame.GetCommands().preferences->trigger(); });
        // The exit ends the application loop with code 1.
        QCOMPARE(QCoreApplication::exec(), 1);

        QCOMPARE(exits, 1);
        // The dialog's loop ended first, as a rejection, and the dialog still existed after it.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(aliveAfterItsLoop);
        // The frame survives the loop and is destroyed only by the fixture.
        QVERIFY(fixture.HasFrame());
        QVERIFY(fixture.MountIni() == before);
        QVERIFY(!fixture.Config().bootOnTray.load());
        fixture.DestroyFrame();
        // Destroying the frame stores no unapplied bootOnTray either.
        QCOMPARE(fixture.MountIniValue("bootOnTray"), tray);
    }
};

QTEST_MAIN(FramePreferencesTest)
#include "FramePreferencesTest.moc"
