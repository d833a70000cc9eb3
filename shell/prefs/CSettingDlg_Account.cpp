/*
 * Loads the server's accounts into a sorted two-column list of name and password. Every add,
 * modify and delete changes only the list rows until Apply hands the whole table to
 * AccountStore::SetAccounts. The row named AnonymousLoginId is locked: its Modify and Delete
 * buttons are disabled, and both actions refuse it, which also covers the double-click path. Add
 * and Modify run CSettingDlg_ModifyAccount through the platform's dialog runner. Their results
 * come back as row text.
 */
#include "shell/prefs/CSettingDlg_Account.h"

#include "service/accounts/AccountStore.h"
#include "service/server/QuilloServer.h"
#include "shell/prefs/CSettingDlg_ModifyAccount.h"
#include "shell/prefs/PageControls.h"
#include "shell/prefs/ReportList.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Vuxo {

CSettingDlg_Account::CSettingDlg_Account(OptionEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment) {
    auto* layout = new QHBoxLayout(this);
    m_accounts = WithId(MakeReportList(this, {{"ID", 100}, {"PASSWORD", 150}}), kAccountListId);
    layout->addWidget(m_accounts, 1);
    auto* side = new QVBoxLayout();
    auto* add = WithId(new QPushButton(ShellText("추가(&A)"), this), kAddButtonId);
    m_modify = WithId(new QPushButton(ShellText("수정(&M)"), this), kModifyButtonId);
    m_delete = WithId(new QPushButton(ShellText("삭제(&R)"), this), kDeleteButtonId);
    side->addWidget(add);
    side->addWidget(m_modify);
    side->addWidget(m_delete);
    side->addStretch(1);
    layout->addLayout(side);
    connect(add, &QPushButton::clicked, this, &CSettingDlg_Account::OnAdd);
    connect(m_modify, &QPushButton::clicked, this, &CSettingDlg_Account::OnModify);
    connect(m_delete, &QPushButton::clicked, this, &CSettingDlg_Account::OnDelete);
    connect(m_accounts, &QTreeWidget::itemSelectionChanged, this, &CSettingDlg_Account::UpdateButtons);
    // As on the IP rules: a double-click is Modify (and says why when the account cannot be modified).
    connect(m_accounts, &QTreeWidget::itemDoubleClicked, this, &CSettingDlg_Account::OnModify);

    const AccountStore& store = m_environment.server.GetAccountStore();
    std::vector<std::string> names;
    store.ListUserNames(names);
    for (const std::string& name : names) {
        std::string password;
        // A name the store lists but cannot give a password for shows "?". Apply writes back
        // whatever text column 1 holds.
        const bool known = store.GetPassword(name, password);
        new QTreeWidgetItem(m_accounts, {QString::fromStdString(name),
                                         known ? QString::fromStdString(password) : QStringLiteral("?")});
    }
    // Sorting starts after the rows are filled, and rows added later take their sorted place. So
    // every row index here, in FindRow, SelectedListRow and Apply, is a position in the
    // name-sorted view.
    m_accounts->setSortingEnabled(true);
    m_accounts->sortByColumn(0, Qt::AscendingOrder);
    UpdateButtons();
}

bool CSettingDlg_Account::SelectedIsEditable() const {
    const int row = SelectedListRow(*m_accounts);
    // This compares case-sensitively with AnonymousLoginId, unlike FindRow, which ignores case.
    return row >= 0 && m_accounts->topLevelItem(row)->text(0) != QString::fromUtf8(AnonymousLoginId());
}

void CSettingDlg_Account::UpdateButtons() {
    const bool editable = SelectedIsEditable();
    m_modify->setEnabled(editable);
    m_delete->setEnabled(editable);
}

int CSettingDlg_Account::FindRow(const QString& name) const {
    for (int row = 0; row < m_accounts->topLevelItemCount(); ++row) {
        if (m_accounts->topLevelItem(row)->text(0).compare(name, Qt::CaseInsensitive) == 0) {
            return row;
        }
    }
    return -1;
}

void CSettingDlg_Account::OnAdd() {
    CSettingDlg_ModifyAccount dialog(m_environment.platform.boxes, QString(), QString(), false, this);
    if (m_environment.platform.runner.Run(dialog) != QDialog::Accepted) {
        return;
    }
    // Names that differ only in case would be told apart by the server but not by the user.
    if (FindRow(dialog.GetName()) >= 0) {
        ShowRefusal(m_environment.platform.boxes, this, "같은 이름의 계정이 이미 존재합니다!");
        return;
    }
    new QTreeWidgetItem(m_accounts, {dialog.GetName(), dialog.GetPassword()});
    UpdateButtons();
}

void CSettingDlg_Account::OnModify() {
    const int row = SelectedListRow(*m_accounts);
    // Modify is disabled without a selection, but a double-click still reaches this method.
    if (row < 0) {
        ShowRefusal(m_environment.platform.boxes, this, "수정하실 항목을 선택해 주십시오!");
        return;
    }
    if (!SelectedIsEditable()) {
        ShowRefusal(m_environment.platform.boxes, this, "수정이 불가능한 항목입니다!");
        return;
    }
    QTreeWidgetItem* item = m_accounts->topLevelItem(row);
    CSettingDlg_ModifyAccount dialog(m_environment.platform.boxes, item->text(0), item->text(1), true, this);
    if (m_environment.platform.runner.Run(dialog) == QDialog::Accepted) {
        // Only the password column changes; the name the dialog was given stays as the row's name.
        item->setText(1, dialog.GetPassword());
    }
}

void CSettingDlg_Account::OnDelete() {
    const int row = SelectedListRow(*m_accounts);
    if (row < 0) {
        ShowRefusal(m_environment.platform.boxes, this, "삭제하실 항목을 선택해 주십시오!");
        return;
    }
    if (!SelectedIsEditable()) {
        ShowRefusal(m_environment.platform.boxes, this, "삭제가 불가능한 항목입니다!");
        return;
    }
    if (m_environment.platform.boxes.Show(this, ShellText("선택하신 계정을 삭제하시겠습니까?"),
                                          ShellText("계정 삭제 확인"), BoxIcon::Question,
                                          BoxButtons::YesNo) != BoxAnswer::Yes) {
        return;
    }
    // After the delete, the row that moved into the same place is selected. With three rows,
    // deleting row 2 leaves a count of 2, so -1 is passed and nothing is selected.
    delete m_accounts->takeTopLevelItem(row);
    SelectListRow(*m_accounts, row < m_accounts->topLevelItemCount() ? row : -1);
    UpdateButtons();
}

// Builds the pairs in the list's current, name-sorted order and replaces the store's accounts in
// one call.
void CSettingDlg_Account::Apply() {
    std::vector<std::pair<std::string, std::string>> accounts;
    for (int row = 0; row < m_accounts->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_accounts->topLevelItem(row);
        accounts.emplace_back(item->text(0).toStdString(), item->text(1).toStdString());
    }
    m_environment.server.GetAccountStore().SetAccounts(accounts);
}

} // namespace Vuxo
