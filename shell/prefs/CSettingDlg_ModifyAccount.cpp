/*
 * Implements the account dialog: a name edit and a password edit above an OK/Cancel row, with the
 * name read-only for an existing account. The checks live in accept: it refuses empty fields
 * first, then characters that IsAccountText rejects, and only then closes with QDialog::accept.
 * The caller reads GetName and GetPassword afterwards.
 */
#include "shell/prefs/CSettingDlg_ModifyAccount.h"

#include "shell/prefs/PageControls.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Vuxo {

bool IsAccountText(const QString& text) {
    // Works on UCS-4 code points, so a letter outside the BMP is judged as one character, not as
    // two surrogate halves. An empty text passes because the loop never runs, which is why accept
    // checks emptiness on its own. Example: "ab12" passes; "a b" fails at the blank.
    for (const char32_t code : text.toUcs4()) {
        const bool digit = code >= U'0' && code <= U'9';
        if (!digit && !QChar::isUpper(code) && !QChar::isLower(code)) {
            return false;
        }
    }
    return true;
}

CSettingDlg_ModifyAccount::CSettingDlg_ModifyAccount(MessageBoxes& boxes, const QString& name,
                                                     const QString& password, bool existing, QWidget* parent)
    : QDialog(parent), m_boxes(boxes) {
    setObjectName(QStringLiteral("CSettingDlg_ModifyAccount"));
    setWindowTitle(ShellText("계정"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_name = WithId(new QLineEdit(name, this), kNameEditId);
    // accept reads this same read-only flag to decide whether the name's characters are checked.
    m_name->setReadOnly(existing);
    m_password = WithId(new QLineEdit(password, this), kPasswordEditId);
    form->addRow(ShellText("ID :"), m_name);
    form->addRow(ShellText("Password :"), m_password);
    layout->addLayout(form);

    layout->addLayout(MakeOkCancelRow(*this));
}

QString CSettingDlg_ModifyAccount::GetName() const {
    return m_name->text();
}

QString CSettingDlg_ModifyAccount::GetPassword() const {
    return m_password->text();
}

void CSettingDlg_ModifyAccount::accept() {
    // Emptiness is tested before the characters, so a blank field always gets the "fill in"
    // message, not the "letters or digits" one.
    if (m_name->text().isEmpty() || m_password->text().isEmpty()) {
        ShowRefusal(m_boxes, this, "계정 설정에 필요한 항목을 적어주십시오!");
        return;
    }
    // An existing name is not checked: it cannot be changed here, and its password must stay editable.
    if ((!m_name->isReadOnly() && !IsAccountText(m_name->text())) || !IsAccountText(m_password->text())) {
        ShowRefusal(m_boxes, this, "영어 또는 숫자만 가능합니다!");
        return;
    }
    QDialog::accept();
}

} // namespace Vuxo
