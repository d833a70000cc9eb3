// The main frame's commands: the slots of its actions (MainFrameActions.cpp).
#include "core/log/Trace.h"
#include "core/platform/fs/DriveRoot.h"
#include "core/platform/fs/FileCalls.h"
#include "core/text/Clipboard.h"
#include "core/text/Utf8.h"
#include "core/transfer/GuiTransferStatusAggregator.h"
#include "service/access/IPFilter.h"
#include "service/config/QuilloConfig.h"
#include "service/mounts/MountManager.h"
#include "service/plugins/PluginManager.h"
#include "service/server/QuilloServer.h"
#include "shell/dialogs/AboutDlg.h"
#include "shell/dialogs/MountSettingDlg.h"
#include "shell/frame/MainFrame.h"
#include "shell/platform/ShellText.h"
#include "shell/views/MountView.h"
#include "shell/views/MyTabViewCtrl.h"
#include "shell/views/StatusView.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Vuxo {

namespace {

// The address box's text as the copy and browse commands take it.
constexpr int kAddressLimit = 1024;

// Shown by the copy, browse and web-address copy commands whenever the server is off, each under
// its own caption.
constexpr const char* kServerStoppedText = "서버가 작동중인 상태에서만 가능합니다.\n서버를 먼저 켜주세요.";
// Shared by the delete-shares and web-address copy commands when the share list has no selection.
constexpr const char* kSelectSharesText = "하나 이상의 아이템을 선택해주세요.";
// Both texts are shown only after the reload or unload has already happened: the box reports and
// asks nothing.
constexpr const char* kReloadedText = "모든 스킨과 플러그인을 다시 읽었습니다.\n\n주의: 이 키는 개발 "
                                      "용도로만 사용해야 합니다.\n사용자가 서버를 "
                                      "이용하고 있을 때 이 기능을 이용하는 것은 위험할 수 있습니다.";
constexpr const char* kUnloadedText =
    "모든 플러그인을 해제했습니다. 다시 로딩하려면 Ctrl+F5 키를 누르십시오.\n\n주의: 이 키는 개발 용도로만 "
    "사용해야 합니다.\n사용자가 서버를 이용하고 있을 때 이 기능을 이용하는 것은 위험할 수 있습니다.";

// Runs its function on every way out of a scope.
class ScopeExit {
public:
    // The function must not be empty: calling an empty std::function throws, and from this
    // destructor that ends the program.
    explicit ScopeExit(std::function<void()> onExit) : m_onExit(std::move(onExit)) {}
    ~ScopeExit() { m_onExit(); }
    // Not copyable, so the function runs once, when its one owner leaves scope.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> m_onExit;
};

// The folder an added path is browsed from next time: the folder itself, or the folder that holds a file.
std::string FolderToRemember(const std::string& path, PathKind kind) {
    // A folder is remembered as it is: /home/a/docs stays /home/a/docs.
    if (kind == PathKind::Directory) {
        return path;
    }
    // For /home/a/docs/x.txt the last slash is at 12, giving /home/a/docs; for /x.txt the slash is
    // at 0, giving "/"; a name without any slash comes back unchanged.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return path;
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

// While the server runs, it stops at once when the status view has no rows, else only on Yes;
// after a No the console line still reports it listening.
void CMainFrame::OnStartStop() {
    if (ServerRunning()) {
        if (TransferRowCount() == 0 ||
            Box(ShellText("아직 접속중인 사용자가 있습니다. 서버를 중지할까요?"), ShellText("서버 중지 확인"),
                BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes) {
            m_server->Stop();
        }
        ReportServerOnConsole();
    } else if (m_server->Start()) {
        ReportServerOnConsole();
    } else {
        // The server's own alert names the port and the reason.
        Trace(LOG_WARNING, "%s", Tr("서버를 시작하지 못했습니다."));
        std::string why = DescribeListenFailure(m_config.port.load());
        // Newlines become spaces so the reason stays on the one stderr line a script reads.
        std::replace(why.begin(), why.end(), '\n', ' ');
        ReportServerOnConsole(why);
    }
    // A click toggles the button by itself: it shows what the server does now, whatever was answered.
    UpdateRunningState(ServerRunning());
}

// Picks its line by the server's state at call time: a failure text is printed only when the
// server is not running.
void CMainFrame::ReportServerOnConsole(const std::string& failure) const {
    // The console is a pipe under a script: each line is flushed as it is written.
    if (ServerRunning()) {
        std::printf("Quillo Corvanta is listening on TCP port %u.\n",
                    static_cast<unsigned>(m_server->GetPort()));
    } else if (!failure.empty()) {
        std::fprintf(stderr, "Quillo Corvanta could not start its server: %s\n", failure.c_str());
    } else {
        std::printf("Quillo Corvanta's server is stopped.\n");
    }
    std::fflush(stdout);
}

void CMainFrame::OnAddShare() {
    const std::optional<QString> picked = m_platform.picker.PickFileOrFolder(
        DialogParent(), ShellText("공유 추가할 파일이나 폴더를 선택하여 주십시오"),
        QString::fromStdString(m_config.lastAddMountDirectory.Get()));
    // A cancelled or empty pick ends here, leaving the configuration untouched.
    if (!picked || picked->isEmpty()) {
        return;
    }
    const std::string path = picked->toStdString();
    PathInfo info;
    // The folder is remembered only when QueryPath finds the path; the share is attempted either
    // way, and AddMount decides.
    if (QueryPath(path, info) && info.kind != PathKind::Missing) {
        m_config.lastAddMountDirectory.Set(FolderToRemember(path, info.kind));
    }
    AddShareByPath(path);
}

// The mount manager chooses the share name; an empty name means it refused, and then no warning is
// shown and the list is not changed.
bool CMainFrame::AddShareByPath(const std::string& localPath) {
    MountManager& mounts = m_server->GetMountManager();
    const std::string name = mounts.AddMount(localPath);
    if (name.empty()) {
        return false;
    }
    // The warning comes after the share exists: it informs and does not offer to undo.
    if (IsDriveRoot(localPath)) {
        Box(ShellText(
                "드라이브의 최상위 폴더를 공유하셨습니다.\n임의의 사용자로부터 컴퓨터를 보호하기 위해서는 "
                "가급적 최상위 폴더 공유를 하지 않는 것이 좋습니다."),
            ShellText("경고"), BoxIcon::Warning);
    }
    // The list gets the path as the mount manager stored it when the share can be read back, else
    // the path as given; the result is the list's own.
    Mount mount;
    return m_tabView->GetMountView().AddMount(mounts.GetMount(name, mount) ? mount.localPath : localPath,
                                              name);
}

void CMainFrame::OnExit() {
    QString text = ShellText("Corvanta를 종료하시겠습니까?");
    // The question gains a note while the status view still shows transfers; only Yes reaches
    // RequestExit.
    if (TransferRowCount() > 0) {
        text += ShellText(" (아직 접속중인 사용자가 있습니다)");
    }
    if (Box(text, ShellText("종료 확인"), BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes) {
        RequestExit();
    }
}

void CMainFrame::OnDeleteShares() {
    CMountView& shares = m_tabView->GetMountView();
    // The boxes take the focus; the list keeps its selection meanwhile.
    shares.SetKeepSelection(true);
    // Resets the flag on every return below, including the early ones after a box.
    const ScopeExit clearFlag([&shares] { shares.SetKeepSelection(false); });

    std::vector<int> selected = shares.GetSelectedIndices();
    if (selected.empty()) {
        Box(ShellText(kSelectSharesText), ShellText("공유 제거 실패"), BoxIcon::Error);
        return;
    }
    if (Box(ShellText("선택된 항목들을 정말 공유 해제 하시겠습니까?"), ShellText("공유 제거 확인"),
            BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes) {
        return;
    }
    // From the highest index down, so the lower indices stay valid.
    std::sort(selected.begin(), selected.end());
    MountManager& mounts = m_server->GetMountManager();
    // For a selection of 4, 1 and 3 the sorted indices 1, 3, 4 are removed as 4, 3, 1. A share the
    // manager keeps stays in the list and gets its own box, and the loop goes on.
    for (auto index = selected.rbegin(); index != selected.rend(); ++index) {
        const std::string name = shares.GetItemAlias(*index);
        if (mounts.RemoveMount(name)) {
            shares.DeleteItem(*index);
        } else {
            Box(QString::fromStdString(name) + ShellText("\n공유 해제 실패"), ShellText("공유 해제 실패!"),
                BoxIcon::Error);
        }
    }
}

// The slot of the speed-limit and log-filter commands.
void CMainFrame::OnNotSupported() {
    Box(ShellText("죄송합니다. 현재 버전에서 지원되지 않는 기능입니다."), QString(), BoxIcon::None);
}

void CMainFrame::OnShareSettings() {
    CMountView& shares = m_tabView->GetMountView();
    // Every selected name is moved into the dialog; with none selected it warns and opens nothing.
    std::vector<std::string> names = shares.GetSelectedAliases();
    if (names.empty()) {
        Box(ShellText("공유 항목을 선택해 주세요!"), QString(), BoxIcon::Warning);
        return;
    }
    CMountSettingDlg dialog(CMountSettingDlg::Environment{shares, m_server->GetAccountStore(),
                                                          m_server->GetMountManager(), m_platform.runner,
                                                          m_platform.boxes},
                            std::move(names), DialogParent());
    // The dialog is a local: it is destroyed as soon as Run returns.
    m_platform.runner.Run(dialog);
}

void CMainFrame::OnAbout() {
    CAboutDlg dialog(m_platform.urlOpener, DialogParent());
    m_platform.runner.Run(dialog);
}

void CMainFrame::OnDisconnect() {
    CStatusView& status = m_tabView->GetStatusView();
    const std::vector<int> rows = status.GetSelectedRows();
    if (rows.empty()) {
        Box(ShellText("연결을 끊을 항목을 선택해 주세요."), ShellText("연결 끊기"), BoxIcon::Error);
        return;
    }
    // Taken before the question: the rows may change while the box is open.
    std::vector<std::pair<int, std::u16string>> transfers;
    transfers.reserve(rows.size());
    for (const int row : rows) {
        transfers.emplace_back(status.GetTransferId(row), status.GetClientAddressText(row));
    }
    // Starts unchecked; the box's check box writes its answer here.
    bool ban = false;
    if (m_platform.boxes.AskWithCheck(DialogParent(), ShellText("선택된 항목들의 연결을 끊으시겠습니까?"),
                                      ShellText("해당 IP주소에 대해 접속을 금지함 "), ShellText("연결 끊기"),
                                      ban) != BoxAnswer::Yes) {
        return;
    }
    // Each taken transfer is kicked by id, whether or not its row still shows; with the ban, a
    // rule is asked for once per row with a non-empty address.
    for (const auto& [id, address] : transfers) {
        m_aggregator.Kick(id);
        if (ban && !address.empty()) {
            m_server->GetIPFilter().AddIPFilterRule(false, WideToUtf8(address));
        }
    }
}

void CMainFrame::OnCopyAddress() {
    if (!ServerRunning()) {
        Box(ShellText(kServerStoppedText), ShellText("주소 복사 실패"), BoxIcon::Error);
        return;
    }
    // At most kAddressLimit characters are copied: a 1500-character text gives its first 1024.
    SetClipboardText(m_addressBox->text().left(kAddressLimit).toStdU16String());
}

void CMainFrame::OnBrowse() {
    if (!ServerRunning()) {
        Box(ShellText(kServerStoppedText), ShellText("탐색 실패"), BoxIcon::Error);
        return;
    }
    // Opens the same truncated text the copy command takes.
    m_platform.urlOpener.Open(m_addressBox->text().left(kAddressLimit));
}

void CMainFrame::OnCopyWebAddress() {
    const std::vector<std::string> aliases = m_tabView->GetMountView().GetSelectedAliases();
    if (aliases.empty()) {
        Box(ShellText(kSelectSharesText), ShellText("주소 복사 실패"), BoxIcon::Error);
        return;
    }
    // The selection is checked first, so with nothing selected and the server off only the
    // selection box shows.
    if (!ServerRunning()) {
        Box(ShellText(kServerStoppedText), ShellText("주소 복사 실패"), BoxIcon::Error);
        return;
    }
    // One address per line, in list order, without a line end after the last.
    std::u16string text;
    for (size_t i = 0; i < aliases.size(); ++i) {
        if (i > 0) {
            text += u"\r\n";
        }
        // For shares a and b the text is url(a), CR LF, url(b), each from GetShareUrl.
        text += m_server->GetShareUrl(Utf8ToWide(aliases[i]));
    }
    SetClipboardText(text);
}

void CMainFrame::OnRenameShare() {
    // F2 renames only where the share list shows; the share list opens the editor over one share alone.
    if (m_tabView->GetActiveTab() == CMyTabViewCtrl::kSharesTab) {
        m_tabView->GetMountView().BeginRename();
    }
}

void CMainFrame::OnClearLog() {
    m_tabView->ClearLog();
}

void CMainFrame::OnRestore() {
    // Shows the window again, then takes the icon out of the tray.
    Restore();
    m_platform.tray.Hide();
}

void CMainFrame::OnHide() {
    close(); // into the tray (closeEvent)
}

void CMainFrame::OnNextTab() {
    m_tabView->SelectNextTab();
}

void CMainFrame::OnPreviousTab() {
    m_tabView->SelectPreviousTab();
}

void CMainFrame::OnSelectAllShares() {
    m_tabView->GetMountView().selectAll();
}

void CMainFrame::OnReloadResources() {
    // Reloads first, then tells; the box has only an OK button.
    ReloadResources(*m_server);
    Box(ShellText(kReloadedText), QStringLiteral("Quillo Corvanta"), BoxIcon::Error);
}

void CMainFrame::OnUnloadPlugins() {
    // Plugins stay unloaded until the reload command (Ctrl+F5) runs.
    UnloadPlugins();
    Box(ShellText(kUnloadedText), QStringLiteral("Quillo Corvanta"), BoxIcon::Error);
}

} // namespace Vuxo
