// The main frame's commands as actions: each with its texts, tool tip and shortcut, connected to its own
// slot. The bars and menus that show them are laid out in MainFrame.cpp, the slots are in
// MainFrameCommands.cpp.
#include "shell/frame/MainFrame.h"
#include "shell/platform/ShellText.h"
#include "shell/views/MyTabViewCtrl.h"

#include <QAction>
#include <QKeySequence>
#include <QShortcut>

namespace Vuxo {

namespace {

// What a toolbar button shows of a command besides its icon (CreateToolBars): its own text where the
// menus name the command otherwise (null: the action's text), and its tool tip (null: the text).
void SetButtonTexts(QAction* action, const char* buttonText, const char* toolTip) {
    if (buttonText != nullptr) {
        action->setIconText(ShellText(buttonText));
    }
    if (toolTip != nullptr) {
        action->setToolTip(ShellText(toolTip));
    }
}

} // namespace

QAction* CMainFrame::MakeCommand(const char* text, void (CMainFrame::*slot)(), const QKeySequence& key) {
    auto* action = new QAction(text != nullptr ? ShellText(text) : QString(), this);
    // The menus show the texts alone, as they always have: no shortcut (and no icon: the toolbar buttons
    // carry those).
    action->setShortcutVisibleInContextMenu(false);
    if (slot != nullptr) {
        connect(action, &QAction::triggered, this, slot);
    }
    if (!key.isEmpty()) {
        // A shortcut of the window, wherever the focus is in it (a rename editor keeps every key).
        action->setShortcut(key);
        addAction(action);
    }
    return action;
}

void CMainFrame::CreateCommands() {
    FrameCommands& c = m_commands;
    c.startStop = MakeCommand("꺼짐", &CMainFrame::OnStartStop);
    c.startStop->setCheckable(true);
    SetButtonTexts(c.startStop, nullptr, "서버를 켜거나 끕니다.");
    c.preferences = MakeCommand("환경설정", &CMainFrame::OnPreferences, QKeySequence(Qt::CTRL | Qt::Key_P));
    SetButtonTexts(c.preferences, nullptr, "현재 설정을 변경합니다.");
    c.addShare = MakeCommand("공유 추가", &CMainFrame::OnAddShare);
    SetButtonTexts(c.addShare, nullptr, "공유할 항목을 추가합니다.");
    c.exit = MakeCommand("종료(&X)", &CMainFrame::OnExit);
    SetButtonTexts(c.exit, "종료", "프로그램을 종료합니다.");
    c.about = MakeCommand("정보(&A)", &CMainFrame::OnAbout);
    SetButtonTexts(c.about, nullptr, "Quillo Corvanta에 관한 정보를 표시합니다.");

    c.copyAddress = MakeCommand("복사", &CMainFrame::OnCopyAddress);
    SetButtonTexts(c.copyAddress, nullptr, "현재 주소를 클립보드로 복사합니다.");
    c.browse = MakeCommand("탐색", &CMainFrame::OnBrowse);
    SetButtonTexts(c.browse, nullptr, "현재 주소를 웹 브라우저로 탐색합니다.");

    c.deleteShares =
        MakeCommand("공유 항목 삭제(&D)", &CMainFrame::OnDeleteShares, QKeySequence(Qt::Key_Delete));
    SetButtonTexts(c.deleteShares, "공유 삭제", "선택한 공유 항목을 제거합니다.");
    c.shareSettings = MakeCommand("공유 항목 설정(&P)", &CMainFrame::OnShareSettings);
    SetButtonTexts(c.shareSettings, "항목 속성", "선택한 공유 항목 속성을 변경합니다.");
    // Ctrl+C belongs to the share list alone (CreateTabView adds the action to it); elsewhere the key
    // copies what the widget with the focus copies.
    c.copyWebAddress = MakeCommand("웹 주소를 클립보드로 복사(&C)", &CMainFrame::OnCopyWebAddress);
    c.copyWebAddress->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    c.copyWebAddress->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    c.renameShare =
        MakeCommand("공유 항목 이름 변경(&R)", &CMainFrame::OnRenameShare, QKeySequence(Qt::Key_F2));

    c.disconnect = MakeCommand("연결 끊기", &CMainFrame::OnDisconnect, QKeySequence(Qt::Key_Delete));
    c.speedLimit = MakeCommand("속도 제한", &CMainFrame::OnNotSupported);
    c.logFilter = MakeCommand("필터링", &CMainFrame::OnNotSupported);
    c.clearLog = MakeCommand("로그 지우기", &CMainFrame::OnClearLog);

    c.restore = MakeCommand("원래대로(&R)", &CMainFrame::OnRestore);

    c.hide = MakeCommand(nullptr, &CMainFrame::OnHide, QKeySequence(Qt::Key_Escape));
    c.nextTab = MakeCommand(nullptr, &CMainFrame::OnNextTab, QKeySequence(Qt::CTRL | Qt::Key_Tab));
    // Shift+Tab arrives as Backtab. One combination only: Qt tries each press under several readings of
    // its modifiers, and an action with two combinations that two readings match is ambiguous and does
    // nothing (on X11 Ctrl+Shift+Tab matched both Ctrl+Shift+Backtab and Ctrl+Backtab).
    c.previousTab =
        MakeCommand(nullptr, &CMainFrame::OnPreviousTab, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab));
    for (int tab = 0; tab < 3; ++tab) {
        c.showTab[tab] = MakeCommand(nullptr, nullptr, QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + tab)));
        connect(c.showTab[tab], &QAction::triggered, this, [this, tab] { m_tabView->SetActiveTab(tab); });
    }
    c.selectAllShares =
        MakeCommand(nullptr, &CMainFrame::OnSelectAllShares, QKeySequence(Qt::CTRL | Qt::Key_A));
    c.reloadResources =
        MakeCommand(nullptr, &CMainFrame::OnReloadResources, QKeySequence(Qt::CTRL | Qt::Key_F5));
    c.unloadPlugins = MakeCommand(nullptr, &CMainFrame::OnUnloadPlugins, QKeySequence(Qt::CTRL | Qt::Key_F6));

    // Keys the window takes and does nothing with: Insert, and Delete on the log tab (OnTabChanged).
    new QShortcut(QKeySequence(Qt::Key_Insert), this);
    m_logTabDelete = new QShortcut(QKeySequence(Qt::Key_Delete), this);
}

} // namespace Vuxo
