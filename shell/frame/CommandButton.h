// CommandButton: a toolbar button for one of the main frame's commands. The button, not the action, carries
// the icon: the same action stands in menus, and a menu reserves room for an icon whenever one of its
// actions has one, shown or not. The button follows its action (text, tool tip, enabled, checked) as a
// toolbar's own button does; an icon-only button shows no text whatever the action's is.
// Made by the frame into one of its toolbars, which owns it; GUI thread only.
#pragma once

#include <QIcon>
#include <QToolButton>

class QAction;
class QToolBar;

namespace Vuxo {

class CommandButton final : public QToolButton {
public:
    CommandButton(QAction* command, const QIcon& icon, bool iconOnly, QToolBar* bar);

protected:
    // The action changed: the button takes its texts and state again, and keeps its own icon.
    void actionEvent(QActionEvent* event) override;

private:
    void KeepLook();

    QIcon m_icon;
    bool m_iconOnly;
};

} // namespace Vuxo
