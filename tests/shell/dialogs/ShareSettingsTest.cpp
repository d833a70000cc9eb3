// The share-settings and rights dialogs opened by the frame's command, scripted through the fake runner:
// mixed rights stay as they are, an edited row reaches every selected share, the alias renames a single
// share only, Cancel changes nothing on disk, and the rights dialog offers what the share can take and
// asks before it grants the manage right.
#include "service/accounts/AccountStore.h"
#include "service/mounts/MountManager.h"
#include "service/server/QuilloServer.h"
#include "shell/dialogs/AuthorityDlg.h"
#include "shell/dialogs/DialogIds.h"
#include "shell/dialogs/MountSettingDlg.h"
#include "shell/frame/FrameTestSupport.h"
#include "shell/views/MountView.h"
#include "shell/views/MyTabViewCtrl.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

using namespace Vuxo;
using namespace Vuxo::FrameTest;

namespace {

// Labels the dialogs show for the list, download and manage rights. A row's actions cell joins the
// labels with ", ", so a row holding L and D reads kList + ", " + kDownload.
const QString kList = QString::fromUtf8("목록 보기");
const QString kDownload = QString::fromUtf8("다운로드");
const QString kManage = QString::fromUtf8("관리");

// A frame with the folder shares "A" and "B", the file share "f.txt" and the account "bob", who may list
// and download on A and only list on B.
class Setup {
public:
    // The shares are added in the order A, B, f.txt, and the tests select them by these rows: 0
    // and 1 are the folder shares, and 2 is the file share.
    Setup() {
        CMainFrame& frame = fixture.Frame();
        QVERIFY(frame.AddShareByPath(fixture.MakeFolder("A")));
        QVERIFY(frame.AddShareByPath(fixture.MakeFolder("B")));
        QVERIFY(frame.AddShareByPath(fixture.MakeFile("f.txt", "f")));
        QVERIFY(Accounts().AddUser("bob", "pw"));
        QVERIFY(Accounts().SetAuthority("bob", "A", ParseRights("LD")));
        QVERIFY(Accounts().SetAuthority("bob", "B", ParseRights("L")));
    }

    AccountStore& Accounts() { return fixture.Frame().GetServer()->GetAccountStore(); }
    // Returns "(none)" only when the store has no entry for the pair. An entry with an empty set
    // formats as "", so the two cases stay apart, as in the anonymous check at the end of the
    // manage test.
    std::string Rights(const std::string& account, const std::string& share) {
        AuthoritySet rights;
        return Accounts().GetAuthority(account, share, rights) ? FormatRights(rights) : "(none)";
    }
    // The names come straight from the mount manager's own listing, so a rename or a refused
    // rename shows up here as the exact list the server keeps.
    std::vector<std::string> Shares() {
        std::vector<std::string> names;
        fixture.Frame().GetServer()->GetMountManager().ListMountNames(names);
        return names;
    }
    // Selects the shares at these rows and runs the command with `script` on the dialog.
    void OpenSettings(const std::vector<int>& rows, FakeModalRunner::Script script) {
        SelectShares(fixture.Frame(), rows);
        fixture.runner.scripts.push_back(std::move(script));
        fixture.Frame().GetCommands().shareSettings->trigger();
    }

    // A fresh fixture for each test, so every slot starts from the same frame, shares and
    // accounts.
    FrameFixture fixture;
};

// Column 0 of each row holds the account name and column 1 holds the joined action labels.
QTableWidget& RightsList(QDialog& dialog) {
    return *FindControl<QTableWidget>(dialog, CMountSettingDlg::kRightsListId);
}

// Gives -1 when no row carries the account name, so callers can tell a missing row from an empty
// one.
int RowOf(QDialog& dialog, const QString& account) {
    QTableWidget& list = RightsList(dialog);
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.item(row, 0)->text() == account) {
            return row;
        }
    }
    return -1;
}

QString ActionsOf(QDialog& dialog, const QString& account) {
    const int row = RowOf(dialog, account);
    // A missing row yields "(no row)" rather than an empty string. A test that expects "" for
    // cleared rights therefore fails if the row itself is gone.
    return row < 0 ? QStringLiteral("(no row)") : RightsList(dialog).item(row, 1)->text();
}

// Double-clicks the account's row; `script` runs the rights dialog that opens.
void EditRow(Setup& setup, QDialog& dialog, const QString& account, FakeModalRunner::Script script) {
    QTableWidget& list = RightsList(dialog);
    const int row = RowOf(dialog, account);
    list.selectRow(row);
    // Pushed to the front so the rights dialog that this double-click opens takes this script
    // next, ahead of any script still queued for a later dialog.
    setup.fixture.runner.scripts.push_front(std::move(script));
    // The signal is emitted directly rather than by a mouse event, so the settings dialog's
    // handler opens the rights dialog at once, inside the running settings script.
    emit list.itemDoubleClicked(list.item(row, 0));
}

// Names come back in row order, so a comparison against this list checks which rights are offered
// and also their order.
QStringList Offered(QDialog& rights) {
    auto* list = FindControl<QTableWidget>(rights, CAuthorityDlg::kCheckListId);
    QStringList names;
    for (int row = 0; row < list->rowCount(); ++row) {
        names << list->item(row, 0)->text();
    }
    return names;
}

// Every row with a matching name is changed. A name that isn't offered changes nothing, and the
// test then shows it only through later comparisons.
void SetChecked(QDialog& rights, const QString& name, bool checked) {
    auto* list = FindControl<QTableWidget>(rights, CAuthorityDlg::kCheckListId);
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->item(row, 0)->text() == name) {
            list->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void Press(QDialog& dialog, int id) {
    FindControl<QPushButton>(dialog, id)->click();
}

} // namespace

class ShareSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Bob holds LD on A and only L on B, so his row over both shares shows "?". Pressing OK
    // without touching that row must keep each share's own rights, and the alias field is disabled
    // and reads "A, B" because two shares are selected.
    void mixedRightsShowAsAQuestionMarkAndOkLeavesThem() {
        Setup setup;
        QString shown;
        QString anonymous;
        bool aliasEnabled = true;
        QString alias;
        setup.OpenSettings({0, 1}, [&](QDialog& dialog) {
            shown = ActionsOf(dialog, QStringLiteral("bob"));
            anonymous = ActionsOf(dialog, QStringLiteral(".anonymous"));
            auto* edit = FindControl<QLineEdit>(dialog, CMountSettingDlg::kAliasId);
            aliasEnabled = edit->isEnabled();
            alias = edit->text();
            Press(dialog, IDOK);
        });
        // The runner records each dialog it ran by class name; exactly one settings dialog ran.
        QCOMPARE(setup.fixture.runner.ran, std::vector<QString>{QStringLiteral("CMountSettingDlg")});
        QCOMPARE(shown, QStringLiteral("?"));
        QCOMPARE(anonymous, kList + QStringLiteral(", ") + kDownload);
        QVERIFY(!aliasEnabled);
        QCOMPARE(alias, QStringLiteral("A, B"));
        QCOMPARE(setup.Rights("bob", "A"), std::string("LD"));
        QCOMPARE(setup.Rights("bob", "B"), std::string("L"));
        QCOMPARE(setup.Shares(), (std::vector<std::string>{"A", "B", "f.txt"}));
    }

    // Unchecking download in bob's row writes the row to both selected shares: A drops from LD to
    // L and B stays L. The anonymous rights on A stay LD because only bob's row was edited.
    void anEditedRowReachesEverySelectedShare() {
        Setup setup;
        QString after;
        setup.OpenSettings({0, 1}, [&](QDialog& dialog) {
            EditRow(setup, dialog, QStringLiteral("bob"), [](QDialog& rights) {
                QCOMPARE(Offered(rights),
                         (QStringList{kList, kDownload, QString::fromUtf8("업로드"), kManage}));
                SetChecked(rights, kDownload, false);
                Press(rights, IDOK);
            });
            after = ActionsOf(dialog, QStringLiteral("bob"));
            Press(dialog, IDOK);
        });
        QCOMPARE(after, kList);
        QCOMPARE(setup.Rights("bob", "A"), std::string("L"));
        QCOMPARE(setup.Rights("bob", "B"), std::string("L"));
        QCOMPARE(setup.Rights(".anonymous", "A"), std::string("LD"));
    }

    // Both a rights edit and an alias change are made before Cancel. The whole mount ini text must
    // match its earlier copy exactly, and bob keeps LD.
    void cancelLeavesMountIniByteForByte() {
        Setup setup;
        const std::string before = setup.fixture.MountIni();
        setup.OpenSettings({0}, [&](QDialog& dialog) {
            EditRow(setup, dialog, QStringLiteral("bob"), [](QDialog& rights) {
                SetChecked(rights, kList, false);
                Press(rights, IDOK);
            });
            FindControl<QLineEdit>(dialog, CMountSettingDlg::kAliasId)->setText(QStringLiteral("renamed"));
            Press(dialog, IDCANCEL);
        });
        QCOMPARE(setup.fixture.MountIni(), before);
        QCOMPARE(setup.Rights("bob", "A"), std::string("LD"));
    }

    // Row 1 (B) gets the new name, and bob's L right moves with it. The second half clears the
    // alias of row 0: OK then leaves the share list as it was and shows a message box asking for a
    // name.
    void aSingleShareIsRenamedAndAnEmptyAliasIsRefused() {
        Setup setup;
        setup.OpenSettings({1}, [](QDialog& dialog) {
            FindControl<QLineEdit>(dialog, CMountSettingDlg::kAliasId)->setText(QString::fromUtf8("새 이름"));
            Press(dialog, IDOK);
        });
        QCOMPARE(setup.Shares(), (std::vector<std::string>{"A", "f.txt", "새 이름"}));
        QCOMPARE(setup.fixture.Frame().GetTabView().GetMountView().GetItemAlias(1), std::string("새 이름"));
        QCOMPARE(setup.Rights("bob", "새 이름"), std::string("L")); // the rights follow the share

        setup.OpenSettings({0}, [](QDialog& dialog) {
            FindControl<QLineEdit>(dialog, CMountSettingDlg::kAliasId)->clear();
            Press(dialog, IDOK);
        });
        QCOMPARE(setup.Shares(), (std::vector<std::string>{"A", "f.txt", "새 이름"}));
        QCOMPARE(setup.fixture.boxes.shown.back().text,
                 QString::fromUtf8("공유 항목의 이름을 입력해 주십시오."));
    }

    // With nothing selected the command runs no dialog at all and only shows a warning box.
    void withoutASelectionTheCommandWarns() {
        Setup setup;
        SelectShares(setup.fixture.Frame(), {});
        setup.fixture.Frame().GetCommands().shareSettings->trigger();
        QVERIFY(setup.fixture.runner.ran.empty());
        QCOMPARE(setup.fixture.boxes.shown.back().text, QString::fromUtf8("공유 항목을 선택해 주세요!"));
        QCOMPARE(setup.fixture.boxes.shown.back().icon, BoxIcon::Warning);
    }

    // A file share offers only download and manage. Unchecking download still leaves the store
    // holding L, and the row shows that kept right rather than nothing.
    void aFileShareOffersDownloadAndManageAndShowsWhatTheStoreKeeps() {
        Setup setup;
        QString after;
        QStringList offered;
        setup.OpenSettings({2}, [&](QDialog& dialog) {
            EditRow(setup, dialog, QStringLiteral("bob"), [&](QDialog& rights) {
                offered = Offered(rights);
                SetChecked(rights, kDownload, false);
                Press(rights, IDOK);
            });
            after = ActionsOf(dialog, QStringLiteral("bob"));
            Press(dialog, IDOK);
        });
        QCOMPARE(offered, (QStringList{kDownload, kManage}));
        QCOMPARE(after, kList);
        QCOMPARE(setup.Rights("bob", "f.txt"), std::string("L"));
    }

    void grantingManageAsksAndNoKeepsTheRightsDialogOpen() {
        Setup setup;
        bool openAfterNo = false;
        QString after;
        QString none;
        setup.OpenSettings({0}, [&](QDialog& dialog) {
            EditRow(setup, dialog, QStringLiteral("bob"), [&](QDialog& rights) {
                SetChecked(rights, kManage, true);
                // The answers are used in order. The first OK asks a Yes/No question and gets No,
                // which must keep the rights dialog visible; the second OK asks again and gets
                // Yes, so exactly two boxes are shown.
                setup.fixture.boxes.answers = {BoxAnswer::No, BoxAnswer::Yes};
                Press(rights, IDOK);
                openAfterNo = rights.isVisible();
                Press(rights, IDOK);
            });
            after = ActionsOf(dialog, QStringLiteral("bob"));
            // Clearing both of the anonymous account's rights leaves an empty row text and an
            // empty stored set, which Rights formats as "" rather than "(none)".
            EditRow(setup, dialog, QStringLiteral(".anonymous"), [](QDialog& rights) {
                SetChecked(rights, kList, false);
                SetChecked(rights, kDownload, false);
                Press(rights, IDOK);
            });
            none = ActionsOf(dialog, QStringLiteral(".anonymous"));
            Press(dialog, IDOK);
        });
        QVERIFY(openAfterNo);
        QCOMPARE(setup.fixture.boxes.shown.size(), size_t(2));
        QCOMPARE(setup.fixture.boxes.shown.front().buttons, BoxButtons::YesNo);
        QCOMPARE(after, kList + QStringLiteral(", ") + kDownload + QStringLiteral(", ") + kManage);
        QCOMPARE(none, QString());
        // The manage right stores as the letter A after L and D.
        QCOMPARE(setup.Rights("bob", "A"), std::string("LDA"));
        QCOMPARE(setup.Rights(".anonymous", "A"), std::string(""));
    }

    // Double-clicking the centre of row 0 opens the settings dialog once. The context menu must
    // hold the same command action, and triggering it opens a second dialog, so two runs are
    // recorded.
    void theShareListsDoubleClickAndMenuOpenTheSettings() {
        Setup setup;
        CMountView& view = setup.fixture.Frame().GetTabView().GetMountView();
        SelectShares(setup.fixture.Frame(), {0});
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                           view.visualRect(view.model()->index(0, 0)).center());
        // The menu is built without a parent, so the unique_ptr alone deletes it.
        std::unique_ptr<QMenu> menu(view.CreateContextMenu(nullptr));
        QAction* settings = setup.fixture.Frame().GetCommands().shareSettings;
        QVERIFY(menu->actions().contains(settings));
        settings->trigger();
        QCOMPARE(setup.fixture.runner.ran, (std::vector<QString>{QStringLiteral("CMountSettingDlg"),
                                                                 QStringLiteral("CMountSettingDlg")}));
    }
};

QTEST_MAIN(ShareSettingsTest)
#include "ShareSettingsTest.moc"
