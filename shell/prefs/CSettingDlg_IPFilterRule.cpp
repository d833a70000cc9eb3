/*
 * A modal dialog that edits one IP rule. It has a pattern field prefilled from the caller and a
 * pair of allow and ban radio buttons, with one checked according to `allow`. OK checks the
 * pattern with ValidateIPPattern; a bad pattern shows a refusal, puts focus back in the field and
 * leaves the dialog open. The getters read the controls after exec returns.
 */
#include "shell/prefs/CSettingDlg_IPFilterRule.h"

#include "service/access/IPFilter.h"
#include "shell/prefs/PageControls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Vuxo {

CSettingDlg_IPFilterRule::CSettingDlg_IPFilterRule(MessageBoxes& boxes, const QString& pattern, bool allow,
                                                   QWidget* parent)
    : QDialog(parent), m_boxes(boxes) {
    setObjectName(QStringLiteral("CSettingDlg_IPFilterRule"));
    setWindowTitle(ShellText("IP 필터"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ShellText("IP 주소 패턴"), this));
    m_pattern = WithId(new QLineEdit(pattern, this), kPatternEditId);
    layout->addWidget(m_pattern);

    auto* policy = new QGroupBox(ShellText("접속 허용 정책"), this);
    auto* policyLayout = new QHBoxLayout(policy);
    m_allow = WithId(new QRadioButton(ShellText("허용"), policy), kAllowRadioId);
    m_ban = WithId(new QRadioButton(ShellText("금지"), policy), kBanRadioId);
    policyLayout->addWidget(m_allow);
    policyLayout->addWidget(m_ban);
    (allow ? m_allow : m_ban)->setChecked(true);
    layout->addWidget(policy);

    layout->addLayout(MakeOkCancelRow(*this));
}

QString CSettingDlg_IPFilterRule::GetPattern() const {
    // Surrounding spaces are dropped from what callers receive.
    return m_pattern->text().trimmed();
}

bool CSettingDlg_IPFilterRule::IsAllow() const {
    return m_allow->isChecked();
}

void CSettingDlg_IPFilterRule::accept() {
    if (!ValidateIPPattern(m_pattern->text().toStdString())) {
        ShowRefusal(m_boxes, this, "형식에 맞지 않는 IP 패턴입니다!");
        // Focus goes back to the pattern so the user can correct it at once.
        m_pattern->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

} // namespace Vuxo
