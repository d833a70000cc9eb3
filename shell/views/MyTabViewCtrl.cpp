/*
 * Builds a tab control with three views (the mount list, the transfer-status list and the log) and
 * turns local files dropped on it into shares. Drag enter and drag move accept a drag only when
 * its data carries at least one local-file URL. A drop with such URLs goes to AddDroppedUrls,
 * which asks the mount view's MountManager to add each local path and adds a row to the mount view
 * for each path the manager accepted. SetMountManager has to come before any drop, since without a
 * manager AddDroppedUrls adds nothing.
 */
#include "shell/views/MyTabViewCtrl.h"

#include "service/mounts/Mount.h"
#include "service/mounts/MountManager.h"
#include "shell/platform/ShellText.h"
#include "shell/views/LogView.h"
#include "shell/views/MountView.h"
#include "shell/views/StatusView.h"
#include "shell/views/ViewIcons.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>

namespace Vuxo {
namespace {

// Returns true at the first local-file URL. Null data or data without URLs gives false, so a drag
// that carries only remote links is refused.
bool HasLocalFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return false;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return true;
        }
    }
    return false;
}

} // namespace

// The status and log views share the same quiet period, quietMs. All three views are created with
// this control as their Qt parent, so they are deleted with it.
CMyTabViewCtrl::CMyTabViewCtrl(GuiTransferStatusAggregator& aggregator, LogQueue& logQueue, QWidget* parent,
                               int quietMs)
    : CTabViewCtrl(parent), m_mountView(new CMountView(this)),
      m_statusView(new CStatusView(aggregator, this, quietMs)),
      m_logView(new CLogView(logQueue, this, quietMs)) {
    setAcceptDrops(true);
    AddTab(ShellText("공유"), m_mountView, true, TabIcon(kSharesTab));
    AddTab(ShellText("전송상태"), m_statusView, false, TabIcon(kStatusTab));
    AddTab(ShellText("로그"), m_logView, false, TabIcon(kLogTab));
}

CMyTabViewCtrl::~CMyTabViewCtrl() = default;

void CMyTabViewCtrl::SetMountManager(MountManager* manager) {
    m_mountView->SetMountManager(manager);
}

void CMyTabViewCtrl::ClearLog() {
    m_logView->Clear();
}

// Returns the names the manager gave to the paths it accepted, in URL order. Non-local URLs and
// refused paths are skipped, and a missing manager gives an empty list.
std::vector<std::string> CMyTabViewCtrl::AddDroppedUrls(const QList<QUrl>& urls) {
    std::vector<std::string> names;
    MountManager* manager = m_mountView->GetMountManager();
    if (manager == nullptr) {
        return names;
    }
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        // The file system's own bytes for the name, whatever the locale.
        QByteArray path = QFile::encodeName(url.toLocalFile());
        std::string name = manager->AddMount(path.toStdString());
        if (name.empty()) {
            continue; // refused; the manager's log entry says why
        }
        // Show the path as the manager stored it (absolute, normalised).
        Mount mount;
        // If the manager cannot look up the mount it has just named, the row shows the encoded
        // dropped path instead.
        std::string shown = manager->GetMount(name, mount) ? mount.localPath : path.toStdString();
        m_mountView->AddMount(shown, name);
        names.push_back(std::move(name));
    }
    return names;
}

void CMyTabViewCtrl::dragEnterEvent(QDragEnterEvent* event) {
    if (HasLocalFiles(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// Repeats the enter test, so moving over the control gives the same accept-or-ignore answer as
// entering it.
void CMyTabViewCtrl::dragMoveEvent(QDragMoveEvent* event) {
    if (HasLocalFiles(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// The drop is accepted even when the manager refused every path, because acceptance depends only
// on the data carrying local files.
void CMyTabViewCtrl::dropEvent(QDropEvent* event) {
    if (!HasLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    AddDroppedUrls(event->mimeData()->urls());
    event->acceptProposedAction();
}

} // namespace Vuxo
