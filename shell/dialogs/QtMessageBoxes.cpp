/*
 * Puts the shell's message boxes on Qt dialogs. Plain boxes go to ShowQtMessageBox. The check and
 * link questions run modally through m_runner and turn IDYES into Yes and any other result into
 * No. ShowLinkNotice instead shows a non-modal link box that returns at once and frees itself when
 * it ends.
 */
#include "shell/dialogs/QtMessageBoxes.h"

#include "shell/dialogs/CheckMessageBox.h"
#include "shell/dialogs/DialogIds.h"
#include "shell/dialogs/UrlMessageBox.h"

#include <QScreen>

namespace Vuxo {

BoxAnswer QtMessageBoxes::Show(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon,
                               BoxButtons buttons) {
    return ShowQtMessageBox(parent, text, caption, icon, buttons);
}

BoxAnswer QtMessageBoxes::AskWithCheck(QWidget* parent, const QString& text, const QString& checkText,
                                       const QString& caption, bool& checked) {
    return ShowCheckMessageBox(m_runner, parent, text, checkText, caption, checked) == IDYES ? BoxAnswer::Yes
                                                                                             : BoxAnswer::No;
}

BoxAnswer QtMessageBoxes::ShowWithLink(QWidget* parent, const QString& text, const QString& linkText,
                                       const QString& linkAddress, const QString& caption) {
    return ShowUrlMessageBox(m_runner, m_opener, parent, text, linkText, linkAddress, caption) == IDYES
               ? BoxAnswer::Yes
               : BoxAnswer::No;
}

void QtMessageBoxes::ShowLinkNotice(QWidget* parent, const QString& text, const QString& linkText,
                                    const QString& linkAddress, const QString& caption) {
    // The box is made on the heap because it outlives this call; it frees itself when it closes.
    auto* box = new CUrlMessageBox(m_opener, text, linkText, linkAddress, caption, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Its button ends it as well as the close button does.
    QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
    box->show();
    // Centred over a shown owner, else on its screen: an owner in the tray gives no place to go by.
    const QRect area = parent != nullptr && parent->isVisible() ? parent->frameGeometry()
                                                                : box->screen()->availableGeometry();
    // Moves the box's centre onto the area's centre. For example, an area centred at (960, 540)
    // and a 400 by 200 box, whose rect centre is (199, 99), give a top-left corner of (761, 441).
    box->move(area.center() - box->rect().center());
}

} // namespace Vuxo
