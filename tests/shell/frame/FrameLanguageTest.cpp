// The UI language the frame loads first: what the frame shows with a language loaded, and with one that
// cannot be loaded; in English no window, dialog or page shows a Korean text.
#include "core/i18n/LocalizationStringTable.h"
#include "service/plugins/PluginManager.h"
#include "shell/dialogs/AboutDlg.h"
#include "shell/dialogs/AuthorityDlg.h"
#include "shell/dialogs/DialogIds.h"
#include "shell/dialogs/InitDlg.h"
#include "shell/dialogs/MountSettingDlg.h"
#include "shell/frame/FrameTestSupport.h"
#include "shell/prefs/COptionDlg.h"
#include "shell/prefs/CSettingDlg_Account.h"
#include "shell/prefs/CSettingDlg_General.h"
#include "shell/prefs/CSettingDlg_IPFilter.h"
#include "shell/prefs/CWizardPages.h"
#include "shell/views/LogView.h"
#include "shell/views/MyTabViewCtrl.h"
#include "shell/views/StatusView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QWizard>

#include <functional>
#include <string>
#include <utility>

using namespace Vuxo;
using namespace Vuxo::FrameTest;

namespace {

// The UTF-8 byte order mark; a language file written without these three leading bytes, like
// "bad.wul" below, is not offered in the language list.
const std::string kBom = "\xEF\xBB\xBF";
// A minimal language file: the BOM, a header line, two more lines, the "Language:" line the list
// shows, then two entries mapping built-in texts to "Off" and "On", the texts of the start/stop
// command.
const std::string kGoodFile = kBom + "Quillo Corvanta UI Language File\nx\nTest\nLanguage: Test\n"
                                     "\"꺼짐\" = \"Off\"\n\"켜짐\" = \"On\"\n";
// Any character of the Hangul Jamo, Hangul Compatibility Jamo or Hangul Syllables blocks; a text
// matches if it holds at least one.
const QRegularExpression kHangul("[\\x{1100}-\\x{11FF}\\x{3130}-\\x{318F}\\x{AC00}-\\x{D7AF}]");

// The texts of `window` that a user can read now and that hold Hangul: of every widget shown below it, its
// text, title, tool tip or current entry, and a list's headers and cells.
QStringList KoreanTexts(QWidget& window) {
    // The window's own title is collected too, since findChildren returns only what lies below it.
    QStringList texts{window.windowTitle()};
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        for (const char* property : {"text", "title", "toolTip", "currentText"}) {
            // A hidden widget, or one without the property, adds an empty string, which the final
            // filter drops.
            texts << (widget->isVisibleTo(&window) ? widget->property(property).toString() : QString());
        }
        // Item views keep their texts in the model rather than in properties, so each header and
        // cell of a visible view is read.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget);
            view && view->model() && view->isVisibleTo(&window)) {
            const QAbstractItemModel& model = *view->model();
            for (int column = 0; column < model.columnCount(); ++column) {
                texts << model.headerData(column, Qt::Horizontal).toString();
                for (int row = 0; row < model.rowCount(); ++row) {
                    texts << model.index(row, column).data().toString();
                }
            }
        }
    }
    // Keeps only entries with at least one Hangul character; an empty list means the window shows
    // none.
    return texts.filter(kHangul);
}

// Creates the Language folder under `folder` if needed and writes `bytes` unchanged as its file
// `name`.
void WriteLanguageFile(const std::string& folder, const std::string& name, const std::string& bytes) {
    QDir().mkpath(QString::fromStdString(folder + "/Language"));
    QFile file(QString::fromStdString(folder + "/Language/" + name));
    // On failure QVERIFY records it and returns from this helper only; the calling test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace

// Each slot builds its own FrameFixture with a language file set in the config; passing false as
// second argument leaves the frame to MakeFrame, so files can be written and dialog scripts queued
// first.
class FrameLanguageTest : public QObject {
    Q_OBJECT

private slots:
    // The two cases below use the program's own table; the language loaded last stays for the process.
    // Under the offscreen platform nobody could answer the language choice.
    void aLanguageThatCannotBeLoadedWithoutAnyoneToAskKeepsTheBuiltInTextsAndIsLogged() {
        // The file does not exist in the program's Language folder.
        FrameFixture fixture([](QuilloConfig& config) { config.uiLanguageFile.Set("Missing.wul"); }, false);
        // With interactive off the runner shows no dialog, so the language choice is skipped
        // instead of asked.
        fixture.runner.interactive = false;
        fixture.MakeFrame();
        // No dialog ran at all.
        QVERIFY(fixture.runner.ran.empty());
        // The start/stop command keeps the built-in text, the one the test file would map to
        // "Off".
        QCOMPARE(fixture.Frame().GetCommands().startStop->text(), QString::fromUtf8("꺼짐"));
        // The name of the file that failed to load is written to the day's log.
        QVERIFY(fixture.DayLog().find("Missing.wul") != std::string::npos);
        // The configured file stays as it was, so the next start tries it again.
        QCOMPARE(fixture.Config().uiLanguageFile.Get(), std::string("Missing.wul"));
    }

    void aLanguageThatCannotBeLoadedBringsUpTheChoiceAndOkStoresTheFile() {
        FrameFixture fixture([](QuilloConfig& config) { config.uiLanguageFile.Set("Missing.wul"); }, false);
        // b.wul is written before a.wul, yet the list shows them in name order; bad.wul lacks the
        // BOM.
        WriteLanguageFile(fixture.ProgramFolder(), "b.wul", kGoodFile);
        WriteLanguageFile(fixture.ProgramFolder(), "a.wul", kGoodFile);
        WriteLanguageFile(fixture.ProgramFolder(), "bad.wul", kGoodFile.substr(3));
        QStringList listed;
        // Runs when the frame shows the language choice: records every entry, picks index 2 and
        // presses OK.
        fixture.runner.scripts.push_back([&](QDialog& dialog) {
            auto* list = FindControl<QComboBox>(dialog, CInitDlg::kLanguageListId);
            for (int i = 0; i < list->count(); ++i) {
                listed << list->itemText(i);
            }
            // Index 0 is the built-in language, 1 is a.wul and 2 is b.wul, so OK stores "b.wul",
            // as checked below.
            list->setCurrentIndex(2);
            FindControl<QPushButton>(dialog, IDOK)->click();
        });
        fixture.MakeFrame();
        // Three entries only: bad.wul is not offered, and both good files show their "Language:"
        // line.
        QCOMPARE(listed, (QStringList{QString::fromUtf8("언어: 한국어 (default)"),
                                      QStringLiteral("Language: Test"), QStringLiteral("Language: Test")}));
        QVERIFY(!fixture.Frame().WasLanguageChoiceCancelled());
        // After OK the frame goes on and builds its server.
        QVERIFY(fixture.Frame().GetServer() != nullptr);
        QCOMPARE(fixture.MountIniValue("uiLanguageFile"), std::string("b.wul"));
        // The choice takes effect at the next start.
        QCOMPARE(fixture.Frame().GetCommands().startStop->text(), QString::fromUtf8("꺼짐"));
    }

    void cancellingTheChoiceEndsBeforeAnyServerIsMade() {
        // A relative path leaving the Language folder; it too leads to the choice dialog.
        FrameFixture fixture([](QuilloConfig& config) { config.uiLanguageFile.Set("../Missing.wul"); },
                             false);
        fixture.runner.scripts.push_back(
            [](QDialog& dialog) { FindControl<QPushButton>(dialog, IDCANCEL)->click(); });
        fixture.MakeFrame();
        // The choice was the only dialog shown.
        QCOMPARE(fixture.runner.ran, std::vector<QString>{QStringLiteral("CInitDlg")});
        QVERIFY(fixture.Frame().WasLanguageChoiceCancelled());
        QVERIFY(fixture.Frame().GetServer() == nullptr);
        // Unlike the non-interactive case, nothing is logged when the choice is cancelled.
        QCOMPARE(fixture.DayLog(), std::string());
        // The stored value is read only after the frame is gone, so the check also covers anything
        // written at teardown.
        fixture.DestroyFrame();
        QCOMPARE(fixture.MountIniValue("uiLanguageFile"), std::string("../Missing.wul"));
    }

    void qtsOwnDialogsFollowTheWindowsLanguage() {
        // Without Qt's Korean translation file the built-in case below could not be told from
        // English.
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ko.qm")) {
            QSKIP("Qt's Korean texts are not installed (qt6-translations-l10n)");
        }
        const QString lookIn = QStringLiteral("Look in:");
        {
            // With no file set, the built-in language is in force; this fixture ends at the
            // closing brace, before the English one is made.
            FrameFixture korean; // the built-in texts
            QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != lookIn);
        }
        FrameFixture english([](QuilloConfig& config) { config.uiLanguageFile.Set("Test.wul"); }, false);
        WriteLanguageFile(english.ProgramFolder(), "Test.wul", kGoodFile);
        english.MakeFrame();
        // With the English file loaded, Qt's own strings are no longer translated and read as
        // their source texts.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
    }

    void theFrameShowsTheLoadedLanguage() {
        FrameFixture fixture([](QuilloConfig& config) { config.uiLanguageFile.Set("Test.wul"); }, false);
        WriteLanguageFile(fixture.ProgramFolder(), "Test.wul", kGoodFile);
        fixture.MakeFrame();
        CMainFrame& frame = fixture.Frame();
        // Both the command and the running pane show the file's "Off".
        QCOMPARE(frame.GetCommands().startStop->text(), QStringLiteral("Off"));
        QCOMPARE(frame.GetPaneText(kPaneRunning), QStringLiteral("Off"));
        // Triggering toggles the command, which then shows the file's "On".
        frame.GetCommands().startStop->trigger();
        QCOMPARE(frame.GetCommands().startStop->text(), QStringLiteral("On"));
        // A file that loads is not written to the log.
        QVERIFY(fixture.DayLog().find("Test.wul") == std::string::npos);
    }

    void theShippedEnglishFileTranslatesTheFrame() {
        FrameFixture fixture([](QuilloConfig& config) { config.uiLanguageFile.Set("English.wul"); }, false);
        MakeEnglishFrame(fixture);
        // QVERIFY inside a helper returns only from that helper, so the test checks for a recorded
        // failure and stops; the same holds after each helper below.
        if (QTest::currentTestFailed()) {
            return;
        }
        // No window, dialog or page shows a Korean text.
        QStringList korean = KoreanTexts(fixture.Frame());
        // Every dialog the helpers open passes through this sweep, adding its Korean texts to the
        // same list.
        const Sweep sweep = [&korean](QDialog& dialog) { korean << KoreanTexts(dialog); };
        CheckFrameTexts(fixture);
        if (QTest::currentTestFailed()) {
            return;
        }
        CheckDialogTexts(fixture, sweep);
        if (QTest::currentTestFailed()) {
            return;
        }
        SweepPreferences(fixture, sweep);
        // about, share settings, rights, four of the preferences
        QCOMPARE(fixture.runner.ran.size(), size_t(7));
        // Message boxes go through the fake boxes, not the dialog runner, so their text and
        // caption are checked here.
        for (const FakeBoxes::Box& box : fixture.boxes.shown) {
            korean << QStringList{box.text, box.caption}.filter(kHangul);
        }
        // On failure the message lists every Korean text found, one per line.
        QVERIFY2(korean.isEmpty(), qPrintable(korean.join(QLatin1Char('\n'))));
        // The plug-ins loaded in MakeEnglishFrame are unloaded again before the test ends.
        PluginManager::GetInstance().UnloadAll();
    }

private:
    // Collects the Korean texts of a dialog while it is shown.
    using Sweep = std::function<void(QDialog&)>;

    // The frame over the shipped English.wul, with the plug-ins loaded: they name themselves in the
    // built-in language.
    static void MakeEnglishFrame(FrameFixture& fixture) {
        // The English file from the source tree is copied unchanged into the fixture's program
        // folder.
        QFile shipped(QStringLiteral(CORVANTA_SOURCE_DIR "/Language/English.wul"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        WriteLanguageFile(fixture.ProgramFolder(), "English.wul", shipped.readAll().toStdString());
        fixture.MakeFrame();
        // Each plug-in is loaded from <program dir>/plugin/<id>/<id>.so once the frame exists.
        for (const std::string id : {"Kestrin", "Mevrin", "Tolvane", "Vondel"}) {
            QVERIFY(PluginManager::GetInstance().LoadPlugin(CORVANTA_PROGRAM_DIR "/plugin/" + id + "/" + id +
                                                            ".so"));
        }
    }

    // The frame's own texts, a pane and a box it shows.
    static void CheckFrameTexts(FrameFixture& fixture) {
        CMainFrame& frame = fixture.Frame();
        QCOMPARE(frame.GetCommands().startStop->text(), QStringLiteral("Off"));
        QCOMPARE(frame.GetCommands().addShare->toolTip(), QStringLiteral("Adds an item to share."));
        QCOMPARE(frame.GetAddressBox().text(), QStringLiteral("Please start the server first"));
        // No key of the loaded file was refused by the string table.
        QVERIFY(LocalizationStringTable::GetInstance().GetRefusedKeys().empty());
        // Emitting the status view's signal with 2 connections makes the frame update its
        // connections pane.
        emit frame.GetTabView().GetStatusView().transferSummary(2, 4096);
        QCOMPARE(frame.GetPaneText(kPaneConnections), QStringLiteral("2 connection(s)"));
        // The log filter is asked for with the log tab active; the frame answers with a message
        // box, the last one shown.
        frame.GetTabView().SetActiveTab(CMyTabViewCtrl::kLogTab);
        frame.GetCommands().logFilter->trigger();
        QCOMPARE(fixture.boxes.shown.back().text,
                 QStringLiteral("Sorry, this version does not support this feature."));
    }

    // The dialogs speak the language too: about, a share's settings and its rights.
    static void CheckDialogTexts(FrameFixture& fixture, const Sweep& sweep) {
        CMainFrame& frame = fixture.Frame();
        QStringList texts;
        // Queued before the About command so the runner finds it when the dialog opens; it keeps
        // the third line of the about text and the OK label.
        fixture.runner.scripts.push_back([&texts, &sweep](QDialog& dialog) {
            sweep(dialog);
            texts << FindControl<QLabel>(dialog, CAboutDlg::kTextId)->text().section(QLatin1Char('\n'), 2, 2)
                  << FindControl<QPushButton>(dialog, IDOK)->text();
        });
        frame.GetCommands().about->trigger();
        // A shared folder is added and selected so the share settings command has an entry to
        // open.
        QVERIFY(frame.AddShareByPath(fixture.MakeFolder("music")));
        SelectShares(frame, {0});
        // This script queues the rights script before the double-click, since the rights dialog
        // opens from inside this one.
        fixture.runner.scripts.push_back([&](QDialog& dialog) {
            sweep(dialog);
            texts << dialog.windowTitle() << dialog.findChild<QGroupBox*>()->title()
                  << FindControl<QPushButton>(dialog, IDOK)->text()
                  << FindControl<QTableWidget>(dialog, CMountSettingDlg::kRightsListId)->item(0, 1)->text();
            fixture.runner.scripts.push_back([&](QDialog& rights) {
                sweep(rights);
                texts << rights.windowTitle() << FindControl<QLabel>(rights, CAuthorityDlg::kTextId)->text();
            });
            // Selecting row 0 and double-clicking its first cell opens the rights of that entry.
            auto* list = FindControl<QTableWidget>(dialog, CMountSettingDlg::kRightsListId);
            list->selectRow(0);
            emit list->itemDoubleClicked(list->item(0, 0));
        });
        frame.GetCommands().shareSettings->trigger();
        // Expected in the order the scripts ran: about, share settings, then rights, whose text
        // names the entry ".anonymous" and the share "music".
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("An HTTP file-sharing server that shares folders and files "
                                             "with any web browser"),
                              QStringLiteral("OK"), QStringLiteral("Share settings"), QStringLiteral("Alias"),
                              QStringLiteral("&OK"), QStringLiteral("List, Download"),
                              QStringLiteral("Edit rights"),
                              QStringLiteral(".anonymous may take these actions on the share(s) music "
                                             "(tick the ones to allow).")}));
    }

    // Every page of the preferences, the wizard page by page, the rule and account dialogs refusing
    // their empty fields.
    static void SweepPreferences(FrameFixture& fixture, const Sweep& sweep) {
        fixture.runner.scripts.push_back([&](QDialog& shown) {
            // The runner passes a QDialog; the preferences command shows a COptionDlg, whose pages
            // are switched here.
            auto& dialog = static_cast<COptionDlg&>(shown);
            for (int page = 0; page < dialog.GetPageCount(); ++page) {
                // Each page is shown before the sweep, since hidden widgets contribute no text.
                dialog.ShowPage(page);
                sweep(dialog);
            }
            // Queued before the wizard button is pressed, as the wizard opens from inside the
            // preferences.
            fixture.runner.scripts.push_back([&sweep](QDialog& wizard) {
                // Three pages: each is swept and the Internet choice clicked on it, then next()
                // moves on.
                for (int page = 0; page < 3; ++page, static_cast<QWizard&>(wizard).next()) {
                    sweep(wizard);
                    FindControl<QRadioButton>(wizard, CWizardPage_Step2::kInternetRadioId)->click();
                }
            });
            FindControl<QPushButton>(*dialog.GetPage(COptionDlg::kGeneral).GetWindow(),
                                     CSettingDlg_General::kWizardButtonId)
                ->click();
            // The IP filter rule and account dialogs are each opened by their page's Add button
            // and given OK with their fields empty.
            for (const auto& [page, add] :
                 {std::pair{COptionDlg::kIPFilter, CSettingDlg_IPFilter::kAddButtonId},
                  std::pair{COptionDlg::kAccount, CSettingDlg_Account::kAddButtonId}}) {
                // Pushed before the click that opens the dialog it handles.
                fixture.runner.scripts.push_back([&sweep](QDialog& small) {
                    sweep(small);
                    FindControl<QPushButton>(small, IDOK)->click();
                });
                FindControl<QPushButton>(*dialog.GetPage(page).GetWindow(), add)->click();
            }
        });
        // All the scripts above run inside this one trigger.
        fixture.Frame().GetCommands().preferences->trigger();
    }
};

QTEST_MAIN(FrameLanguageTest)
#include "FrameLanguageTest.moc"
