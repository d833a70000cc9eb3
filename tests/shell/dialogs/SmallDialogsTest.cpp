// The small dialogs, run through the scripted runner: the about box from the toolbar and the tray menu,
// and the check box and the link box answer as their buttons say.
#include "core/version/ProgramVersion.h"
#include "shell/dialogs/AboutDlg.h"
#include "shell/dialogs/CheckMessageBox.h"
#include "shell/dialogs/DialogIds.h"
#include "shell/dialogs/UrlMessageBox.h"
#include "shell/frame/FrameTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace Vuxo;
using namespace Vuxo::FrameTest;

// Each test drives a dialog through FakeModalRunner, whose scripts run while the dialog is open,
// and then checks what the caller got back once the dialog closed.
class SmallDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // The about command is triggered twice, the second time after checking that the same action
    // sits in the tray menu; runner.ran must list the dialog once per trigger.
    void theAboutBoxNamesTheRevisionAndOpensItsLinkFromTheToolbarAndTheTray() {
        FrameFixture fixture;
        CMainFrame& frame = fixture.Frame();
        QVERIFY(frame.GetCommands().about->isEnabled());
        QString text;
        // The link label's signal is emitted with an empty string, so the address the fixture's
        // URL opener records at the end cannot have come from the signal's argument.
        fixture.runner.scripts.push_back([&](QDialog& dialog) {
            text = FindControl<QLabel>(dialog, CAboutDlg::kTextId)->text();
            emit FindControl<QLabel>(dialog, CAboutDlg::kLinkId)->linkActivated(QString());
            FindControl<QPushButton>(dialog, IDOK)->click();
        });
        frame.GetCommands().about->trigger();
        // section(…, 0, 0) keeps only the text before the first newline, which must be the program
        // name, version and revision.
        QCOMPARE(text.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Quillo Corvanta %1 rev %2").arg(kProgramVersion).arg(kProgramRevision));
        // The whole text, longer than the 127 characters a fixed buffer would keep.
        QVERIFY(text.size() > 127);
        QVERIFY(text.endsWith(QString::fromUtf8("실시간으로 볼 수 있습니다.")));
        // The URL opener must have been asked for exactly one address, the dialog's own homepage
        // constant.
        QCOMPARE(fixture.urlOpener.opened,
                 std::vector<QString>{QString::fromUtf8(CAboutDlg::kHomepageAddress)});

        QVERIFY(frame.GetTrayMenu().actions().contains(frame.GetCommands().about));
        QVERIFY(frame.GetCommands().about->icon().isNull()); // a menu would make room for it, shown or not
        frame.GetCommands().about->trigger();
        // Both triggers must have run the about dialog, in this order, which proves the tray's
        // copy of the action opens the same box.
        QCOMPARE(fixture.runner.ran,
                 (std::vector<QString>{QStringLiteral("CAboutDlg"), QStringLiteral("CAboutDlg")}));
    }

    // The two close-button rows expect IDNO: closing the window counts as the no answer, and the
    // check box state is reported either way.
    void theCheckBoxIsReportedWhicheverWayTheBoxCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes, checked") << "yes" << true << int(IDYES);
        QTest::newRow("no, checked") << "no" << true << int(IDNO);
        QTest::newRow("close button, checked") << "close" << true << int(IDNO);
        QTest::newRow("close button, not checked") << "close" << false << int(IDNO);
    }

    // The script sets the check box first, then ends the box by clicking yes (IDOK), by clicking
    // no (IDCANCEL), or by closing the window.
    void theCheckBoxIsReportedWhicheverWayTheBoxCloses() {
        QFETCH(QString, how);
        QFETCH(bool, check);
        QFETCH(int, answer);
        FakeModalRunner runner;
        QString text;
        runner.scripts.push_back([&](QDialog& dialog) {
            text = FindControl<QLabel>(dialog, CCheckMessageBox::kTextId)->text();
            FindControl<QCheckBox>(dialog, CCheckMessageBox::kCheckId)->setChecked(check);
            if (how == QStringLiteral("yes")) {
                FindControl<QPushButton>(dialog, IDOK)->click();
            } else if (how == QStringLiteral("no")) {
                FindControl<QPushButton>(dialog, IDCANCEL)->click();
            } else {
                dialog.close();
            }
        });
        // checked starts as the opposite of the row's state, so the comparison after the call
        // proves ShowCheckMessageBox wrote the box's state back into it.
        bool checked = !check;
        QCOMPARE(ShowCheckMessageBox(runner, nullptr, QStringLiteral("End them?"), QStringLiteral("Ban"),
                                     QStringLiteral("Disconnect"), checked),
                 answer);
        QCOMPARE(checked, check);
        QCOMPARE(text, QStringLiteral("End them?"));
    }

    // The link box hides its IDOK button and leaves IDCANCEL visible, so the only button a user
    // can press returns IDNO.
    void theLinkBoxsVisibleButtonAnswersNoAndTheLinkOpensItsAddress() {
        FakeModalRunner runner;
        FakeUrlOpener opener;
        bool hiddenYes = false;
        QString buttonText;
        runner.scripts.push_back([&](QDialog& dialog) {
            auto* link = FindControl<QLabel>(dialog, CUrlMessageBox::kLinkId);
            QVERIFY(link->text().contains(QStringLiteral("Revision page")));
            // The link is activated with "ignored", yet the opener must record the address passed
            // to ShowUrlMessageBox, so the signal's argument is not used.
            emit link->linkActivated(QStringLiteral("ignored"));
            // Visibility is sampled inside the script, while the dialog is still shown.
            hiddenYes = !FindControl<QPushButton>(dialog, IDOK)->isVisible();
            auto* ok = FindControl<QPushButton>(dialog, IDCANCEL);
            buttonText = ok->text();
            ok->click();
        });
        // The address carries '?' and '&', and the opener must receive it exactly as passed.
        QCOMPARE(ShowUrlMessageBox(runner, opener, nullptr, QStringLiteral("A new revision is out."),
                                   QStringLiteral("Revision page"),
                                   QStringLiteral("http://127.0.0.1:1/r?a&b"),
                                   QStringLiteral("Quillo Corvanta")),
                 int(IDNO));
        QVERIFY(hiddenYes);
        QCOMPARE(buttonText, QString::fromUtf8("확인"));
        QCOMPARE(opener.opened, std::vector<QString>{QStringLiteral("http://127.0.0.1:1/r?a&b")});
    }
};

QTEST_MAIN(SmallDialogsTest)
#include "SmallDialogsTest.moc"
