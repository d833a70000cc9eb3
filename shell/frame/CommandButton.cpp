#include "shell/frame/CommandButton.h"

#include <QAction>
#include <QToolBar>

namespace Vuxo {

CommandButton::CommandButton(QAction* command, const QIcon& icon, bool iconOnly, QToolBar* bar)
    : QToolButton(bar), m_icon(icon), m_iconOnly(iconOnly) {
    // As a toolbar makes the buttons of the actions it is given.
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(bar->iconSize());
    setToolButtonStyle(bar->toolButtonStyle());
    setDefaultAction(command);
    KeepLook();
}

void CommandButton::actionEvent(QActionEvent* event) {
    QToolButton::actionEvent(event);
    KeepLook();
}

void CommandButton::KeepLook() {
    setIcon(m_icon);
    if (m_iconOnly) {
        setText(QString());
    }
}

} // namespace Vuxo
