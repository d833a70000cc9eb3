// The preferences dialog and its General, Server and Language pages (Qt Test, offscreen, scripted through
// the fake dialog runner), with mount.ini checked on disk.
#include "fixtures/support/TempDir.h"
#include "service/accounts/AccountStore.h"
#include "service/server/QuilloServer.h"
#include "shell/platform/AutostartEntry.h"
#include "shell/prefs/CSettingDlg_Account.h"
#include "shell/prefs/CSettingDlg_General.h"
#include "shell/prefs/CSettingDlg_IPFilter.h"
#include "shell/prefs/CSettingDlg_IPFilterRule.h"
#include "shell/prefs/CSettingDlg_Language.h"
#include "shell/prefs/CSettingDlg_ModifyAccount.h"
#include "shell/prefs/CSettingDlg_Server.h"
#include "shell/prefs/CSettingDlg_Throttle.h"
#include "shell/prefs/CWizard.h"
#include "shell/prefs/CWizardPages.h"
#include "shell/prefs/PrefsTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <QWizard>

#include <future>

using namespace Vuxo;
using namespace Vuxo::FrameTest;
using namespace Vuxo::PrefsTest;

namespace {

// The expected refusal for a bad port embeds the port field's control id.
const QString kPortRefused =
    QStringLiteral("Failed to exchanging data!\n(Control ID: %1)").arg(CSettingDlg_Server::kPortEditId);

// Pages exist only until OK. After OK, GetWindow is null, so use this while the dialog is still
// open.
QWidget& Page(COptionDlg& dialog, int index) {
    return *dialog.GetPage(index).GetWindow();
}

void CopyLanguageFile(const PrefsFixture& fixture) {
    // mkpath creates any missing parent folders. The copy puts English.wul beside the built-in
    // language, so the language page offers two entries.
    const QString folder = QString::fromStdString(fixture.server.ProgramFolder() + "/Language");
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(CORVANTA_SOURCE_DIR "/Language/English.wul"), folder + "/English.wul");
}

} // namespace

class OptionDlgTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnGeneralAndShowsOnePageAtATime() {
        PrefsFixture fixture;
        auto dialog = fixture.OpenDialog();
        auto* list = FindControl<QListWidget>(*dialog, COptionDlg::kPageListId);
        auto* frame = FindControl<QGroupBox>(*dialog, COptionDlg::kPageFrameId);
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8("환경설정"));
        // The list has one entry per page, in the order of kPageNames.
        QCOMPARE(list->count(), COptionDlg::kPageCount);
        for (int i = 0; i < COptionDlg::kPageCount; ++i) {
            QCOMPARE(list->item(i)->text(), QString::fromUtf8(COptionDlg::kPageNames[i]));
        }
        QCOMPARE(dialog->GetCurrentPage(), COptionDlg::kGeneral);
        QCOMPARE(list->currentRow(), COptionDlg::kGeneral);
        QCOMPARE(frame->title(), QString::fromUtf8(COptionDlg::kPageNames[COptionDlg::kGeneral]));

        // Changing the list row switches the shown page and retitles the frame.
        list->setCurrentRow(COptionDlg::kIPFilter);
        QCOMPARE(dialog->GetCurrentPage(), COptionDlg::kIPFilter);
        QCOMPARE(frame->title(), QString::fromUtf8(COptionDlg::kPageNames[COptionDlg::kIPFilter]));
        for (int i = 0; i < COptionDlg::kPageCount; ++i) {
            // Only the chosen page is visible; every other page is hidden.
            QCOMPARE(Page(*dialog, i).isHidden(), i != COptionDlg::kIPFilter);
        }

        // Back and forth through the pages, the dialog keeps its size.
        dialog->show();
        QCoreApplication::processEvents();
        const QSize size = dialog->size();
        // The walk runs from the last row down to the first, then jumps back and forth. No page
        // may grow the dialog.
        for (const int row : {7, 6, 5, 4, 3, 2, 1, 0, 7, 0, 4, 1}) {
            list->setCurrentRow(row);
            QCoreApplication::processEvents();
            QCOMPARE(dialog->size(), size);
        }
    }

    void okAppliesEveryPageAndCancelWritesNothing() {
        // The fixture starts with an upload limit of 1500, used in the OK check further down.
        PrefsFixture fixture([](QuilloConfig& config) { config.totalUploadSpeedLimit = 1500; });
        CopyLanguageFile(fixture);
        // mount.ini is captured before any dialog opens, so Cancel can be shown to leave it byte
        // for byte.
        const std::string before = fixture.MountIni();
        {
            // An edit on every page, then Cancel.
            auto dialog = fixture.OpenDialog();
            FindControl<QCheckBox>(Page(*dialog, COptionDlg::kGeneral), CSettingDlg_General::kBootOnTrayId)
                ->setChecked(true);
            FindControl<QCheckBox>(Page(*dialog, COptionDlg::kGeneral), CSettingDlg_General::kAutostartId)
                ->setChecked(true);
            FindControl<QLineEdit>(Page(*dialog, COptionDlg::kServer), CSettingDlg_Server::kPortEditId)
                ->setText(QStringLiteral("9090"));
            FindControl<QComboBox>(Page(*dialog, COptionDlg::kLanguage),
                                   CSettingDlg_Language::kLanguageListId)
                ->setCurrentIndex(1);
            // The rule dialog's script types a pattern and presses OK. The new rule exists only in
            // the page, not yet in the filter.
            fixture.runner.scripts.push_back([](QDialog& rule) {
                FindControl<QLineEdit>(rule, CSettingDlg_IPFilterRule::kPatternEditId)
                    ->setText(QStringLiteral("10.*.*.*"));
                PressOk(rule);
            });
            FindControl<QPushButton>(Page(*dialog, COptionDlg::kIPFilter), CSettingDlg_IPFilter::kAddButtonId)
                ->click();
            FindControl<QCheckBox>(Page(*dialog, COptionDlg::kThrottle), CSettingDlg_Throttle::kDownloadBoxId)
                ->setChecked(true);
            FindControl<QLineEdit>(Page(*dialog, COptionDlg::kThrottle),
                                   CSettingDlg_Throttle::kDownloadEditId)
                ->setText(QStringLiteral("5"));
            fixture.runner.scripts.push_back([](QDialog& account) {
                FindControl<QLineEdit>(account, CSettingDlg_ModifyAccount::kNameEditId)
                    ->setText(QStringLiteral("bob"));
                FindControl<QLineEdit>(account, CSettingDlg_ModifyAccount::kPasswordEditId)
                    ->setText(QStringLiteral("pw"));
                PressOk(account);
            });
            FindControl<QPushButton>(Page(*dialog, COptionDlg::kAccount), CSettingDlg_Account::kAddButtonId)
                ->click();
            // Both scripted dialogs, the rule and the account, ran before Cancel.
            QCOMPARE(fixture.runner.ran.size(), size_t(2));
            QCOMPARE(PressCancel(*dialog), int(QDialog::Rejected));
        }
        QVERIFY(fixture.MountIni() == before);
        // Cancel writes nothing: no autostart entry is registered, and "bob" is not in the account
        // store.
        QVERIFY(fixture.autostart.registered.empty());
        std::string password;
        QVERIFY(!fixture.Server().GetAccountStore().GetPassword("bob", password));

        // OK without looking at any page: each applies what it showed.
        auto dialog = fixture.OpenDialog();
        QCOMPARE(PressOk(*dialog), int(QDialog::Accepted));
        // After a plain OK the stored limit is 1000, not the 1500 the fixture set. The throttle
        // page applies the value it shows.
        QCOMPARE(fixture.Config().totalUploadSpeedLimit.load(), 1000);
        // The port shown, 8080, is stored back unchanged.
        QCOMPARE(fixture.Config().port.load(), static_cast<unsigned short>(8080));
        // OK destroys the page windows.
        QVERIFY(dialog->GetPage(0).GetWindow() == nullptr); // the pages went with OK
    }

    void aBadPortKeepsTheDialogOpenAndAppliesNothing() {
        PrefsFixture fixture;
        auto dialog = fixture.OpenDialog();
        auto* port =
            FindControl<QLineEdit>(Page(*dialog, COptionDlg::kServer), CSettingDlg_Server::kPortEditId);
        FindControl<QCheckBox>(Page(*dialog, COptionDlg::kGeneral), CSettingDlg_General::kBootOnTrayId)
            ->setChecked(true);
        // While the box shows, the page with the bad port shows behind it, its field focused.
        bool portShown = false;
        QWidget* focused = nullptr;
        // The fake box calls this while it is open, sampling what the dialog shows at that moment.
        fixture.boxes.whileOpen = [&] {
            portShown = Page(*dialog, COptionDlg::kServer).isVisibleTo(dialog.get());
            focused = dialog->focusWidget();
        };
        // The inputs are an empty string, zero, and two values above 65535. Each is refused the
        // same way.
        for (const char* text : {"", "0", "65536", "70000"}) {
            fixture.boxes.shown.clear();
            port->setText(QString::fromUtf8(text));
            // Switching to another page first proves that the refusal brings the Server page back
            // into view.
            dialog->ShowPage(COptionDlg::kPlugin);
            QCOMPARE(PressOk(*dialog), int(QDialog::Rejected));
            QVERIFY(portShown);
            QCOMPARE(focused, port);
            QCOMPARE(BoxTexts(fixture.boxes), std::vector<QString>{kPortRefused});
            QCOMPARE(fixture.boxes.shown[0].icon, BoxIcon::Warning);
            // The tray box ticked on General is not applied either: one bad page stops every page
            // from applying.
            QVERIFY(!fixture.Config().bootOnTray.load());
            QCOMPARE(fixture.Config().port.load(), static_cast<unsigned short>(8080));
        }
        // 65535, the largest port, is accepted, and the held-back General change applies with it.
        port->setText(QStringLiteral("65535"));
        QCOMPARE(PressOk(*dialog), int(QDialog::Accepted));
        QCOMPARE(fixture.Config().port.load(), static_cast<unsigned short>(65535));
        QVERIFY(fixture.Config().bootOnTray.load());
    }

    void serverPageShowsTheStateAndTheAddressChoice() {
        PrefsFixture fixture([](QuilloConfig& config) {
            config.getPublicIP = true;
            config.useHostName = true;
            config.preferredLancardAddress.Set("172.16.0.1"); // this host no longer has it
        });
        // The connection check is stubbed to succeed, so no real probe runs.
        fixture.Environment().connectionCheck.run = [](const RunningCheckRequest&) { return true; };
        {
            auto dialog = fixture.OpenDialog();
            QWidget& page = Page(*dialog, COptionDlg::kServer);
            // While the server is not running, the current port is empty and the check button is
            // disabled.
            QCOMPARE(FindControl<QLineEdit>(page, CSettingDlg_Server::kCurrentPortId)->text(), QString());
            QVERIFY(!FindControl<QPushButton>(page, CSettingDlg_Server::kCheckButtonId)->isEnabled());
            QVERIFY(FindControl<QRadioButton>(page, CSettingDlg_Server::kPublicRadioId)->isChecked());
            QVERIFY(!FindControl<QComboBox>(page, CSettingDlg_Server::kLancardListId)->isEnabled());
            QCOMPARE(FindControl<QComboBox>(page, CSettingDlg_Server::kLancardListId)->currentText(),
                     QStringLiteral("192.168.0.10"));
            QCOMPARE(PressOk(*dialog), int(QDialog::Accepted));
        }
        // useHostName was set in the config, but the public radio shown is what gets stored, so it
        // comes back false.
        QVERIFY(!fixture.Config().useHostName.load());
        QVERIFY(fixture.Config().getPublicIP.load());
        // The fallback address shown replaces the stale preferred one.
        QCOMPARE(fixture.Config().preferredLancardAddress.Get(), std::string("192.168.0.10"));

        // The dialog stored the 8080 it showed; any free port instead, or runs side by side collide.
        fixture.Config().port = 0;
        QVERIFY(fixture.server.Start());
        auto dialog = fixture.OpenDialog();
        QWidget& page = Page(*dialog, COptionDlg::kServer);
        QCOMPARE(FindControl<QLineEdit>(page, CSettingDlg_Server::kCurrentPortId)->text(),
                 QString::number(fixture.server.Port()));
        QVERIFY(FindControl<QPushButton>(page, CSettingDlg_Server::kCheckButtonId)->isEnabled());
        FindControl<QRadioButton>(page, CSettingDlg_Server::kHostNameRadioId)->click();
        // Choosing the host-name radio enables the host-name field.
        QVERIFY(FindControl<QLineEdit>(page, CSettingDlg_Server::kHostNameEditId)->isEnabled());
        FindControl<QLineEdit>(page, CSettingDlg_Server::kHostNameEditId)
            ->setText(QStringLiteral("files.example.org"));
        QCOMPARE(PressOk(*dialog), int(QDialog::Accepted));
        QVERIFY(fixture.Config().useHostName.load());
        QVERIFY(!fixture.Config().getPublicIP.load());
        QCOMPARE(fixture.Config().HostName.Get(), std::string("files.example.org"));
    }

    void connectionTestAnswersOnTheGuiThread() {
        PrefsFixture fixture;
        QVERIFY(fixture.server.Start());
        // The promise lets the test decide when the stubbed check returns. A shared_future can be
        // copied into the stored function.
        std::promise<bool> answer;
        std::shared_future<bool> answered = answer.get_future().share();
        std::atomic<int> cancels{0};
        RunningCheckRequest handed; // read from the server on this thread, for the worker
        // The first function runs the check; the second is called on cancel. `handed` is written
        // on the checking thread and read here only after the result box has shown.
        fixture.Environment().connectionCheck = {[answered, &handed](const RunningCheckRequest& request) {
                                                     handed = request;
                                                     return answered.get();
                                                 },
                                                 [&cancels] { ++cancels; }};

        auto dialog = fixture.OpenDialog();
        auto* check =
            FindControl<QPushButton>(Page(*dialog, COptionDlg::kServer), CSettingDlg_Server::kCheckButtonId);
        check->click();
        // The button stays disabled while a check runs and is enabled again once the answer has
        // shown.
        QVERIFY(!check->isEnabled());
        answer.set_value(true);
        // PumpUntil processes events until the result box appears, which shows the answer is
        // delivered on the GUI thread.
        QVERIFY(FrameTest::PumpUntil([&] { return !fixture.boxes.shown.empty(); }));
        QCOMPARE(BoxTexts(fixture.boxes),
                 std::vector<QString>{QString::fromUtf8("정상적으로 접속이 가능합니다.")});
        QCOMPARE(fixture.boxes.shown[0].caption, QStringLiteral("Quillo Corvanta"));
        QVERIFY(check->isEnabled());
        // The request carried the running state and the server's port.
        QVERIFY(handed.running && handed.port == fixture.Server().GetPort());

        fixture.boxes.shown.clear();
        // Only `run` is replaced; the cancel counter is kept.
        fixture.Environment().connectionCheck.run = [](const RunningCheckRequest&) { return false; };
        check->click();
        QVERIFY(FrameTest::PumpUntil([&] { return !fixture.boxes.shown.empty(); }));
        QCOMPARE(BoxTexts(fixture.boxes),
                 std::vector<QString>{
                     QString::fromUtf8("접속 테스트에 실패했습니다. 아래 링크의 문서를 참조해 보세요.")});
        // The failure box links to the troubleshooting page under the program folder, as a local
        // file URL.
        QCOMPARE(
            QUrl(fixture.boxes.shown[0].linkAddress).toLocalFile(),
            QString::fromStdString(fixture.server.ProgramFolder() + "/help/server-troubleshooting.html"));
        QVERIFY(QFile::exists(QStringLiteral(CORVANTA_PROGRAM_DIR "/help/server-troubleshooting.html")));

        // The dialog closes while a test waits for its answer: it is cancelled and nothing shows later.
        fixture.boxes.shown.clear();
        // This promise is fulfilled only by the cancel function. That lets the blocked check
        // return false so it can finish.
        std::promise<bool> never;
        std::shared_future<bool> stalled = never.get_future().share();
        fixture.Environment().connectionCheck = {
            [stalled](const RunningCheckRequest&) { return stalled.get(); },
            [&never, &cancels] {
                ++cancels;
                never.set_value(false);
            }};
        check->click();
        // Cancelling the dialog while the check waits calls the cancel function exactly once.
        QCOMPARE(PressCancel(*dialog), int(QDialog::Rejected));
        QCOMPARE(cancels.load(), 1);
        // Processing events gives any late answer a chance to arrive, and none shows a box.
        QCoreApplication::processEvents();
        QVERIFY(fixture.boxes.shown.empty());
    }

    void startWithLoginIsTheXdgAutostartEntry() {
        PrefsFixture fixture;
        const Fixtures::TempDir configHome;
        // The variable is set before XdgAutostartEntry is constructed, because the entry reads it
        // then.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome.Path()));
        XdgAutostartEntry entry;      // reads XDG_CONFIG_HOME
        fixture.Config().port = 8080; // the dialog is made here, not by OpenDialog
        OptionEnvironment environment = fixture.Environment();
        const ShellPlatform fakes = environment.platform;
        // Everything comes from the fixture except the autostart slot, which gets the real XDG
        // entry writing under the temporary config home.
        OptionEnvironment real{
            environment.config,
            environment.server,
            environment.skins,
            environment.plugins,
            ShellPlatform{fakes.boxes, fakes.picker, fakes.urlOpener, fakes.tray, entry, fakes.runner},
            environment.programPath,
            environment.programFolder,
            environment.localAddresses,
            {}};
        QString text;
        // Each call builds a fresh dialog, so the box's initial state is read from the entry. It
        // returns that shown state, sets `tick`, then presses OK.
        const auto toggle = [&real, &text](bool tick) {
            COptionDlg dialog(real, nullptr);
            auto* box = FindControl<QCheckBox>(*dialog.GetPage(COptionDlg::kGeneral).GetWindow(),
                                               CSettingDlg_General::kAutostartId);
            text = box->text();
            const bool shown = box->isChecked();
            box->setChecked(tick);
            PressOk(dialog);
            return shown;
        };
        // The first dialog shows the box unticked, and ticking it writes the entry file for the
        // program path.
        QVERIFY(!toggle(true));
        QCOMPARE(text, QString::fromUtf8("로그인할 때 자동으로 실행"));
        QVERIFY(QFile::exists(QString::fromStdString(entry.FilePath())));
        QVERIFY(entry.IsRegisteredFor(real.programPath));
        // The second dialog shows it ticked, and unticking it deletes the file.
        QVERIFY(toggle(false));
        QVERIFY(!QFile::exists(QString::fromStdString(entry.FilePath())));
        // The variable is unset so later cases see the normal config home.
        qunsetenv("XDG_CONFIG_HOME");
    }

    void languageIsStoredByFileName() {
        PrefsFixture fixture([](QuilloConfig& config) { config.uiLanguageFile.Set("English.wul"); });
        CopyLanguageFile(fixture);
        auto dialog = fixture.OpenDialog();
        auto* languages = FindControl<QComboBox>(Page(*dialog, COptionDlg::kLanguage),
                                                 CSettingDlg_Language::kLanguageListId);
        // The two entries are the built-in language and English.wul. The configured file selects
        // index 1.
        QCOMPARE(languages->count(), 2);
        QCOMPARE(languages->currentIndex(), 1);
        QCOMPARE(languages->currentText(), QStringLiteral("Language: English"));
        // Each entry's data holds its file name, and that file name is what gets stored.
        QCOMPARE(languages->currentData().toString(), QStringLiteral("English.wul"));
        // A file that appears while the dialog is open moves no entry: the choice is the entry's own file.
        QFile::copy(QStringLiteral(CORVANTA_SOURCE_DIR "/Language/English.wul"),
                    QString::fromStdString(fixture.server.ProgramFolder() + "/Language/Afrikaans.wul"));
        // Index 0 is the built-in entry, which has no file, so an empty string is stored.
        languages->setCurrentIndex(0);
        QCOMPARE(PressOk(*dialog), int(QDialog::Accepted));
        QCOMPARE(fixture.Config().uiLanguageFile.Get(), std::string());
    }

    void wizardOffersNextOnlyAfterAChoiceAndStoresNothing() {
        PrefsFixture fixture;
        const std::string before = fixture.MountIni();
        auto dialog = fixture.OpenDialog();
        QWidget& general = Page(*dialog, COptionDlg::kGeneral);
        // The tray setting is read before the wizard runs, to show the wizard leaves the page
        // unchanged.
        const bool tray = FindControl<QCheckBox>(general, CSettingDlg_General::kBootOnTrayId)->isChecked();
        fixture.runner.scripts.push_back([](QDialog& shown) {
            auto& wizard = static_cast<QWizard&>(shown);
            // The scripted wizard opens on the intro page. Its second step has no default choice,
            // so Next waits for a radio button.
            QCOMPARE(wizard.currentId(), int(CWizard::kIntroPage));
            wizard.next();
            QVERIFY(!wizard.currentPage()->isComplete());
            FindControl<QRadioButton>(wizard, CWizardPage_Step2::kIntranetRadioId)->click();
            QVERIFY(wizard.currentPage()->isComplete());
            wizard.next();
            QCOMPARE(wizard.currentId(), int(CWizard::kOutroPage));
            // Going back keeps the choice made on the second step.
            wizard.back();
            QVERIFY(FindControl<QRadioButton>(wizard, CWizardPage_Step2::kIntranetRadioId)->isChecked());
            wizard.next();
            wizard.accept();
        });
        FindControl<QPushButton>(general, CSettingDlg_General::kWizardButtonId)->click();
        // The fake runner records the class name of each dialog it runs, and only the wizard ran.
        QCOMPARE(fixture.runner.ran, std::vector<QString>{QStringLiteral("CWizard")});
        QCOMPARE(FindControl<QCheckBox>(general, CSettingDlg_General::kBootOnTrayId)->isChecked(), tray);
        // Accepting the wizard writes nothing to disk.
        QVERIFY(fixture.MountIni() == before);
    }
};

QTEST_MAIN(OptionDlgTest)
#include "OptionDlgTest.moc"
