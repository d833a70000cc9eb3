/*
 * A yes/no question with a check box under its text. The constructor lays out the plain, wrapped
 * text, the check box and a button row. Accept maps to IDYES. Reject maps to IDNO, whether it
 * comes from the second button, Escape or the close button. Close records the check box and the
 * result before ending the dialog, and ShowCheckMessageBox runs the dialog modally and hands both
 * back.
 */
#include "shell/dialogs/CheckMessageBox.h"

#include "shell/dialogs/DialogButtons.h"
#include "shell/dialogs/DialogIds.h"
#include "shell/platform/ModalRunner.h"
#include "shell/platform/ShellText.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace Vuxo {

CCheckMessageBox::CCheckMessageBox(const QString& text, const QString& checkText, const QString& caption,
                                   QWidget* parent)
    : QDialog(parent), m_check(new QCheckBox(checkText, this)), m_result(IDNO) {
    setObjectName(QStringLiteral("CCheckMessageBox"));
    setWindowTitle(caption);
    auto* label = new QLabel(text, this);
    label->setObjectName(ControlName(kTextId));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    m_check->setObjectName(ControlName(kCheckId));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_check);
    layout->addLayout(
        MakeButtonRow(*this, {{IDOK, ShellText("예(&Y)")}, {IDCANCEL, ShellText("아니오(&N)")}}));
}

void CCheckMessageBox::accept() {
    Close(IDYES);
}

void CCheckMessageBox::reject() {
    Close(IDNO);
}

void CCheckMessageBox::Close(int result) {
    // The state is read here, while the box still exists, because the caller reads it only after
    // Run returns.
    m_checked = m_check->isChecked();
    m_result = result;
    done(result == IDYES ? Accepted : Rejected);
}

int ShowCheckMessageBox(ModalRunner& runner, QWidget* parent, const QString& text, const QString& checkText,
                        const QString& caption, bool& checked) {
    CCheckMessageBox box(text, checkText, caption, parent);
    runner.Run(box);
    checked = box.IsChecked();
    return box.GetResult();
}

} // namespace Vuxo
