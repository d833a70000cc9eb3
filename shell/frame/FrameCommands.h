// The main frame's commands: one QAction each, connected to its own slot of the frame and carrying its
// shortcut where it has one. The toolbars (through CommandButton, which adds the icon), the tray menu and
// the share list's menu show these very actions (a menu shows the text, a toolbar button the icon text), so
// a command that is disabled shows disabled wherever it stands. The actions of a tab's band are hidden while
// another tab shows, which also turns their shortcuts off: Delete removes shares on the shares tab and ends
// transfers on the status tab. No shortcut shows in a menu. Made and owned (Qt parent) by the frame; GUI
// thread only.
#pragma once

class QAction;

namespace Vuxo {

struct FrameCommands {
    // The main band.
    QAction* startStop = nullptr;   // checked while the server runs
    QAction* preferences = nullptr; // Ctrl+P
    QAction* addShare = nullptr;
    QAction* exit = nullptr; // also in the tray menu
    // The about band (its button shows the icon alone); also in the tray menu.
    QAction* about = nullptr;
    // The address band; disabled while the server is stopped.
    QAction* copyAddress = nullptr;
    QAction* browse = nullptr;
    // The shares tab's band, and the share list's menu with the two after them.
    QAction* deleteShares = nullptr;   // Delete
    QAction* shareSettings = nullptr;  // also a double-click in the share list
    QAction* copyWebAddress = nullptr; // Ctrl+C while the share list has the focus
    QAction* renameShare = nullptr;    // F2, on the shares tab with one share selected
    // The transfer-status tab's band.
    QAction* disconnect = nullptr; // Delete
    QAction* speedLimit = nullptr;
    // The log tab's band.
    QAction* logFilter = nullptr;
    QAction* clearLog = nullptr;
    // The tray menu.
    QAction* restore = nullptr;
    // Keys only.
    QAction* hide = nullptr;            // Escape: into the tray
    QAction* nextTab = nullptr;         // Ctrl+Tab
    QAction* previousTab = nullptr;     // Ctrl+Shift+Tab
    QAction* showTab[3] = {};           // Ctrl+1, Ctrl+2, Ctrl+3
    QAction* selectAllShares = nullptr; // Ctrl+A, on the shares tab only
    QAction* reloadResources = nullptr; // Ctrl+F5: skins and plug-ins read again (development)
    QAction* unloadPlugins = nullptr;   // Ctrl+F6 (development)
};

} // namespace Vuxo
