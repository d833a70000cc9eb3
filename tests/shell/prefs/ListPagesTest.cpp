// The IP-filter, account, skin and plug-in pages of the preferences (Qt Test, offscreen, scripted through
// the fake dialog runner), checked against the running server over 127.0.0.1.
#include "fixtures/support/DumpPage.h"
#include "fixtures/support/SaveCounter.h"
#include "fixtures/support/TestHttpClient.h"
#include "service/access/IPFilter.h"
#include "service/accounts/AccountStore.h"
#include "service/plugins/PluginManager.h"
#include "service/server/QuilloServer.h"
#include "service/skins/SkinManager.h"
#include "shell/prefs/CSettingDlg_Account.h"
#include "shell/prefs/CSettingDlg_IPFilter.h"
#include "shell/prefs/CSettingDlg_IPFilterRule.h"
#include "shell/prefs/CSettingDlg_ModifyAccount.h"
#include "shell/prefs/CSettingDlg_Plugin.h"
#include "shell/prefs/CSettingDlg_Skin.h"
#include "shell/prefs/PrefsTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

using namespace Vuxo;
using namespace Vuxo::FrameTest;
using namespace Vuxo::PrefsTest;
using Vuxo::Fixtures::HttpGet;

namespace {

// Short names for the account dialog's two edit ids, used by every TypeAndOk call below.
constexpr int kAccountName = CSettingDlg_ModifyAccount::kNameEditId;
constexpr int kAccountPassword = CSettingDlg_ModifyAccount::kPasswordEditId;

// The page's window pointer is dereferenced unchecked. Use this only while the dialog still has
// its pages; after OK, GetWindow is null.
QWidget& Page(COptionDlg& dialog, int index) {
    return *dialog.GetPage(index).GetWindow();
}

// Collects one text per top-level row, in row order. An empty list gives an empty vector.
std::vector<QString> Column(const QTreeWidget& list, int column) {
    std::vector<QString> texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        texts.push_back(list.topLevelItem(row)->text(column));
    }
    return texts;
}

// Returns -1 when nothing is selected. Otherwise it returns the row of the first selected item
// only.
int Selected(const QTreeWidget& list) {
    const auto items = list.selectedItems();
    return items.isEmpty() ? -1 : list.indexOfTopLevelItem(items.first());
}

// The tests select a row by making it current, and read the result back through Selected.
void Select(QTreeWidget& list, int row) {
    list.setCurrentItem(list.topLevelItem(row));
}

// The rule or account dialog: each (first, second) typed in turn with OK pressed; every pair but the last
// must be refused with `refusal`.
FakeModalRunner::Script TypeAndOk(FakeBoxes& boxes, int firstId, int secondId,
                                  const std::vector<std::pair<QString, QString>>& tries, QString refusal) {
    // The tries and the refusal are copied into the script. `boxes` is held by reference, so the
    // fixture must outlive the script's run.
    return [=, &boxes](QDialog& dialog) {
        for (size_t i = 0; i < tries.size(); ++i) {
            // The recorded boxes are cleared before each try, so BoxTexts shows only the refusal
            // for this try.
            boxes.shown.clear();
            FindControl<QLineEdit>(dialog, firstId)->setText(tries[i].first);
            // A second id of 0 means the dialog has one field, as the IP rule dialog does.
            if (secondId != 0) {
                FindControl<QLineEdit>(dialog, secondId)->setText(tries[i].second);
            }
            const int result = PressOk(dialog);
            // The last try is the one expected to be taken, so its result is not checked here.
            // Callers check what follows, such as a box shown after the dialog closes.
            if (i + 1 < tries.size()) {
                // A failing QCOMPARE returns from its enclosing function. Wrapped in this
                // immediately called lambda, it leaves only the lambda, and the loop still goes on
                // to the remaining tries.
                [&] {
                    QCOMPARE(result, int(QDialog::Rejected));
                    QCOMPARE(BoxTexts(boxes), std::vector<QString>{refusal});
                }();
            }
        }
    };
}

} // namespace

class ListPagesTest : public QObject {
    Q_OBJECT

private slots:
    void ipRulesAreEditedInOrderAndTheRunningFilterFollows() {
        PrefsFixture fixture([](QuilloConfig& config) {
            // The list lock is held while the rule table is replaced.
            MutexLock lists(config.GetListLock());
            // The loopback allow comes first, so requests from the test client pass until the
            // order changes.
            config.ipFilterTable = {"127.*.*.*:allow", "10.1.1.1:ban", "10.2.2.2:allow"};
        });
        QVERIFY(!fixture.server.MakeShare("pub").empty());
        QVERIFY(fixture.server.Start());
        auto dialog = fixture.OpenDialog();
        QWidget& page = Page(*dialog, COptionDlg::kIPFilter);
        auto* rules = FindControl<QTreeWidget>(page, CSettingDlg_IPFilter::kRuleListId);
        auto* up = FindControl<QPushButton>(page, CSettingDlg_IPFilter::kUpButtonId);
        auto* down = FindControl<QPushButton>(page, CSettingDlg_IPFilter::kDownButtonId);
        // Column 1 shows the action of each rule: allow, ban, allow.
        QCOMPARE(Column(*rules, 1),
                 (std::vector<QString>{QString::fromUtf8("허용"), QString::fromUtf8("금지"),
                                       QString::fromUtf8("허용")}));
        // Edit stays disabled while no rule is selected.
        QVERIFY(!FindControl<QPushButton>(page, CSettingDlg_IPFilter::kEditButtonId)->isEnabled());

        // The rule dialog refuses two and four dots; a new rule goes to the end.
        fixture.runner.scripts.push_back([boxes = &fixture.boxes](QDialog& rule) {
            FindControl<QRadioButton>(rule, CSettingDlg_IPFilterRule::kBanRadioId)->click();
            TypeAndOk(*boxes, CSettingDlg_IPFilterRule::kPatternEditId, 0,
                      {{"1.2.3", ""}, {"1.2.3.4.5", ""}, {"127.0.0.1", ""}},
                      QString::fromUtf8("형식에 맞지 않는 IP 패턴입니다!"))(rule);
        });
        FindControl<QPushButton>(page, CSettingDlg_IPFilter::kAddButtonId)->click();
        QCOMPARE(Column(*rules, 0), (std::vector<QString>{"127.*.*.*", "10.1.1.1", "10.2.2.2", "127.0.0.1"}));

        // Delete selects the rule that moved into the place; deleting the last selects nothing.
        Select(*rules, 1);
        // Each delete asks for confirmation, so two Yes answers are queued for the two deletes.
        fixture.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
        FindControl<QPushButton>(page, CSettingDlg_IPFilter::kDeleteButtonId)->click();
        QCOMPARE(Column(*rules, 0), (std::vector<QString>{"127.*.*.*", "10.2.2.2", "127.0.0.1"}));
        QCOMPARE(Selected(*rules), 1);
        FindControl<QPushButton>(page, CSettingDlg_IPFilter::kDeleteButtonId)->click();
        QCOMPARE(Selected(*rules), 1);
        QCOMPARE(Column(*rules, 0), (std::vector<QString>{"127.*.*.*", "127.0.0.1"}));

        // At the top Up, at the bottom Down do nothing; the ban moved above the allow decides.
        QVERIFY(!down->isEnabled());
        // Down is clicked even though it is disabled, to show the order stays unchanged.
        down->click();
        Select(*rules, 0);
        QVERIFY(!up->isEnabled());
        up->click();
        QCOMPARE(Column(*rules, 0), (std::vector<QString>{"127.*.*.*", "127.0.0.1"}));
        Select(*rules, 1);
        up->click();
        // Up on row 1 swaps the two rules, and the selection follows the moved rule to row 0.
        QCOMPARE(Column(*rules, 0), (std::vector<QString>{"127.0.0.1", "127.*.*.*"}));
        QCOMPARE(Selected(*rules), 0);

        const auto refused = [&fixture] {
            const auto r = HttpGet(fixture.server.Port(), "/pub/");
            // A refused request still gets status 200, and the dump page's "content" field carries
            // "403 Forbidden".
            return r.status == 200 && Fixtures::DumpPage(r.body).Get("content") == "403 Forbidden";
        };
        // Until OK, the running filter keeps the original order, and the loopback allow still
        // wins.
        QVERIFY(!refused());
        QCOMPARE(PressOk(*dialog), int(QDialog::Accepted));
        QVERIFY(refused());
        std::vector<IPFilterRule> stored;
        fixture.Server().GetIPFilter().GetIPFilterRules(stored);
        // The stored flag is true for allow and false for ban. The stored order matches the order
        // on the page.
        QCOMPARE(stored, (std::vector<IPFilterRule>{{false, "127.0.0.1"}, {true, "127.*.*.*"}}));
    }

    void accountsAreCheckedAndAppliedInOneSave() {
        PrefsFixture fixture;
        QVERIFY(!fixture.server.MakeShare("pub").empty());
        QVERIFY(fixture.server.AddUser("admin", "pw1"));
        QVERIFY(fixture.server.Start());
        auto dialog = fixture.OpenDialog();
        QWidget& page = Page(*dialog, COptionDlg::kAccount);
        auto* accounts = FindControl<QTreeWidget>(page, CSettingDlg_Account::kAccountListId);
        auto* add = FindControl<QPushButton>(page, CSettingDlg_Account::kAddButtonId);
        // ".anonymous" always comes first. Passwords appear in column 1 as plain text, and the
        // empty one belongs to ".anonymous".
        QCOMPARE(Column(*accounts, 0), (std::vector<QString>{".anonymous", "admin"}));
        QCOMPARE(Column(*accounts, 1), (std::vector<QString>{"", "pw1"}));

        // ".anonymous" can be neither changed nor deleted.
        Select(*accounts, 0);
        QVERIFY(!FindControl<QPushButton>(page, CSettingDlg_Account::kModifyButtonId)->isEnabled());
        QVERIFY(!FindControl<QPushButton>(page, CSettingDlg_Account::kDeleteButtonId)->isEnabled());
        Select(*accounts, 1);
        QVERIFY(FindControl<QPushButton>(page, CSettingDlg_Account::kDeleteButtonId)->isEnabled());

        // A double-click is Modify, as on the IP rules.
        QString editing; // the name, shown read-only
        // The script only records the name field when it is read-only, and it presses nothing.
        fixture.runner.scripts.push_back([&editing](QDialog& account) {
            auto* name = FindControl<QLineEdit>(account, CSettingDlg_ModifyAccount::kNameEditId);
            editing = name->isReadOnly() ? name->text() : QString();
        });
        emit accounts->itemDoubleClicked(accounts->topLevelItem(1), 0);
        QCOMPARE(editing, QStringLiteral("admin"));
        Select(*accounts, 0);
        // Double-clicking ".anonymous" shows a refusal box, checked below.
        emit accounts->itemDoubleClicked(accounts->topLevelItem(0), 0);
        QCOMPARE(BoxTexts(fixture.boxes),
                 std::vector<QString>{QString::fromUtf8("수정이 불가능한 항목입니다!")});

        // This is a single try, so the loop checks nothing. "Admin" differs from the existing
        // "admin" only in case, yet the box below refuses it as a duplicate.
        fixture.runner.scripts.push_back(
            TypeAndOk(fixture.boxes, kAccountName, kAccountPassword, {{"Admin", "x"}}, QString()));
        add->click();
        QCOMPARE(BoxTexts(fixture.boxes),
                 std::vector<QString>{QString::fromUtf8("같은 이름의 계정이 이미 존재합니다!")});
        // A name without a password and a password without a name are both refused. The second
        // refusal is the one left in the boxes afterwards.
        fixture.runner.scripts.push_back(
            TypeAndOk(fixture.boxes, kAccountName, kAccountPassword, {{"bob", ""}, {"", "pw"}},
                      QString::fromUtf8("계정 설정에 필요한 항목을 적어주십시오!")));
        add->click();
        QCOMPARE(BoxTexts(fixture.boxes),
                 std::vector<QString>{QString::fromUtf8("계정 설정에 필요한 항목을 적어주십시오!")});
        // A space, a lone dot and Hangul in the name, and a dot in the password, are each refused.
        // "bob"/"s3cret" is the try that gets in.
        fixture.runner.scripts.push_back(TypeAndOk(fixture.boxes, kAccountName, kAccountPassword,
                                                   {{"b ob", "pw"},
                                                    {".", "pw"},
                                                    {QString::fromUtf8("한글"), "pw"},
                                                    {"bob", "p.w"},
                                                    {"bob", "s3cret"}},
                                                   QString::fromUtf8("영어 또는 숫자만 가능합니다!")));
        add->click();
        QCOMPARE(Column(*accounts, 0), (std::vector<QString>{".anonymous", "admin", "bob"}));

        const auto status = [&fixture](const std::string& user, const std::string& password) {
            return HttpGet(fixture.server.Port(), "/pub/", Fixtures::BasicAuthorization(user, password))
                .status;
        };
        QCOMPARE(status("bob", "s3cret"), 401); // not before OK
        // Counts writes of the config file in the program folder from here on.
        Fixtures::SaveCounter saves(fixture.server.ProgramFolder(), QuilloConfig::kFileName);
        QCOMPARE(PressOk(*dialog), int(QDialog::Accepted));
        // Adding the account and applying the whole dialog write the config file exactly once.
        QCOMPARE(saves.Count(), 1);
        QCOMPARE(status("bob", "s3cret"), 200);
        // The same account with an empty password is refused.
        QCOMPARE(status("bob", ""), 401);
        QCOMPARE(status("admin", "pw1"), 200);
    }

    void skinAndPluginPagesListWhatIsLoaded() {
        PrefsFixture fixture;
        PluginManager& plugins = PluginManager::GetInstance();
        // The plugin is loaded before the dialog opens, so the plugin page lists it. It is
        // unloaded once the page has been checked.
        QVERIFY(plugins.LoadPlugin(CORVANTA_PROGRAM_DIR "/plugin/Kestrin/Kestrin.so"));
        auto dialog = fixture.OpenDialog();
        auto* skins =
            FindControl<QTreeWidget>(Page(*dialog, COptionDlg::kSkin), CSettingDlg_Skin::kSkinListId);
        const std::vector<QString> names = Column(*skins, 0);
        QVERIFY(std::is_sorted(names.begin(), names.end()));
        QVERIFY(names.size() >= 2);
        // "skin-dump" is selected when the dialog opens, which is the default the fixture starts
        // with.
        QCOMPARE(skins->selectedItems().value(0)->text(0), QStringLiteral("skin-dump"));
        const auto record = plugins.GetPlugin("Kestrin");
        QVERIFY(record != nullptr);
        auto* listed =
            FindControl<QTreeWidget>(Page(*dialog, COptionDlg::kPlugin), CSettingDlg_Plugin::kPluginListId);
        // Exactly one row is listed, and its three columns mirror the loaded record's name,
        // version and author.
        QCOMPARE(listed->topLevelItemCount(), 1);
        QCOMPARE(listed->topLevelItem(0)->text(0), QString::fromStdString(record->GetName()));
        QCOMPARE(listed->topLevelItem(0)->text(1), QString::fromStdString(record->GetVersion()));
        QCOMPARE(listed->topLevelItem(0)->text(2), QString::fromStdString(record->GetAuthor()));
        plugins.UnloadAll();

        // No row selected: an empty default skin is stored and the skin manager keeps its default.
        skins->clearSelection();
        const std::string managerDefault = SkinManager::GetInstance().GetDefaultSkin();
        QCOMPARE(PressOk(*dialog), int(QDialog::Accepted));
        // With no row selected, the default skin is stored as an empty string.
        QCOMPARE(fixture.Config().defaultSkin.Get(), std::string());
        QCOMPARE(SkinManager::GetInstance().GetDefaultSkin(), managerDefault);

        auto again = fixture.OpenDialog();
        skins = FindControl<QTreeWidget>(Page(*again, COptionDlg::kSkin), CSettingDlg_Skin::kSkinListId);
        // Reopened with an empty default, the first row is selected.
        QCOMPARE(Selected(*skins), 0);
        // The row is found by name in the sorted list read earlier. "skin-dump" was already seen
        // selected, so std::find finds it.
        Select(*skins, static_cast<int>(std::find(names.begin(), names.end(), "skin-dump") - names.begin()));
        QCOMPARE(PressOk(*again), int(QDialog::Accepted));
        QCOMPARE(fixture.Config().defaultSkin.Get(), std::string("skin-dump"));
        QCOMPARE(SkinManager::GetInstance().GetDefaultSkin(), std::string("skin-dump"));
    }
};

QTEST_MAIN(ListPagesTest)
#include "ListPagesTest.moc"
