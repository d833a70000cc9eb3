/*
 * Builds a right-aligned row of push buttons for a dialog, and the common OK/Cancel row on top of
 * it.
 */
#include "shell/dialogs/DialogButtons.h"

#include "shell/dialogs/DialogIds.h"
#include "shell/platform/ShellText.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace Vuxo {

QHBoxLayout* MakeButtonRow(QDialog& dialog, std::initializer_list<DialogButton> buttons) {
    auto* row = new QHBoxLayout;
    // The stretch before the buttons pushes them to the right end of the row.
    row->addStretch(1);
    bool first = true;
    for (const DialogButton& entry : buttons) {
        auto* button = new QPushButton(entry.text, &dialog);
        button->setObjectName(ControlName(entry.id));
        button->setDefault(first);
        first = false;
        // Ids other than IDOK and IDCANCEL get a button but no connection here.
        if (entry.id == IDOK) {
            QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
        } else if (entry.id == IDCANCEL) {
            QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::reject);
        }
        row->addWidget(button);
    }
    // The row has no parent; adding it to one of the dialog's layouts gives it an owner.
    return row;
}

QHBoxLayout* MakeOkCancelRow(QDialog& dialog) {
    return MakeButtonRow(dialog, {{IDOK, ShellText("확인(&O)")}, {IDCANCEL, ShellText("취소(&C)")}});
}

} // namespace Vuxo
