/*
 * Shows a modal Qt message box for the shell and returns the button the user chose. The shell's
 * icon kind is mapped to Qt's icon, and each button gets a ShellText label. A box with only Ok
 * always answers Ok. Any other BoxButtons value gets Yes and No buttons.
 */
#include "shell/platform/MessageBoxes.h"

#include "shell/platform/ShellText.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace Vuxo {

namespace {

// Cases that are not listed, such as None, fall out of the switch and get no icon.
QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

BoxAnswer ShowQtMessageBox(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon,
                           BoxButtons buttons) {
    // Qt's own button texts are English whatever the window's language: the table names them.
    if (buttons == BoxButtons::Ok) {
        QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::Ok, parent);
        // The button exists because Ok was passed to the constructor, so the pointer is not null.
        box.button(QMessageBox::Ok)->setText(ShellText("확인(&O)"));
        box.exec();
        return BoxAnswer::Ok;
    }
    QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(ShellText("예(&Y)"));
    box.button(QMessageBox::No)->setText(ShellText("아니오(&N)"));
    // Only a Yes click gives Yes. Any other way exec returns maps to No.
    return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

} // namespace Vuxo
