// The row of closing buttons at the bottom right of every dialog of the shell (the one builder of OK and
// Cancel): one push button per entry, in the order given, named after its id; IDOK accepts the dialog and
// IDCANCEL rejects it; the first is the default button. The buttons and the layout belong to the dialog.
// GUI thread only.
#pragma once

#include <QString>

#include <initializer_list>

class QDialog;
class QHBoxLayout;

namespace Vuxo {

struct DialogButton {
    int id;
    QString text;
};

QHBoxLayout* MakeButtonRow(QDialog& dialog, std::initializer_list<DialogButton> buttons);

// The row most dialogs end with: "확인(&O)" (IDOK) and "취소(&C)" (IDCANCEL), translated.
QHBoxLayout* MakeOkCancelRow(QDialog& dialog);

} // namespace Vuxo
