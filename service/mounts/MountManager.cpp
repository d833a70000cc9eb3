/*
 * Keeps the map from share name to local folder or file, loaded from and written back to the
 * configuration's `mounts` list, and turns request paths into local paths or open descriptors. A
 * request path is split at its first "/" into share name and rest. Locate looks the share up under
 * the reader lock and checks the rest's text. The disk walk for links (StaysInsideShare) and every
 * open below the share's root run only after that lock is released. AddMount, RemoveMount,
 * RenameMount and SetMount edit the map under the writer lock, then CommitChange rewrites the
 * list, calls the listener and saves, in that order, with no map lock held.
 */
#include "service/mounts/MountManager.h"

#include "core/i18n/LocalizationStringTable.h"
#include "core/log/Trace.h"
#include "core/platform/fs/FileCalls.h"
#include "core/text/StringHelpers.h"
#include "core/text/Utf8.h"
#include "service/mounts/LocalPathCheck.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace Vuxo {

namespace {

// Where the load-problem message sends the user.
constexpr const char* kHomepageAddress = "https://corvanta.example/";

// Absolute, with "." and ".." components and repeated "/" removed, and without a trailing "/" (except
// for "/" itself). "" when the path is empty or cannot be made absolute.
std::string NormaliseLocalPath(const std::string& localPath) {
    // An empty path gives "", which AddMount reports as a missing file.
    if (localPath.empty()) {
        return {};
    }
    std::error_code error;
    // The error_code overload reports failure instead of throwing; a relative path is made
    // absolute against the process's current folder.
    std::filesystem::path absolute = std::filesystem::absolute(localPath, error);
    if (error) {
        return {};
    }
    // The normalisation works on the text only and follows no link. For example,
    // "/srv//data/./x/../" becomes "/srv/data/", and the loop below then makes it "/srv/data".
    std::string normal = absolute.lexically_normal().string();
    // The size check keeps "/" itself, which AddMount then refuses.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

// The last component of a normalised path, made into a name that can be requested: invalid UTF-8 becomes
// U+FFFD, and "\" (which the request-path rules read as "/") and control characters become "_".
std::string DeriveMountName(const std::string& normalPath) {
    // For "/srv/data", rfind gives 4, so the name is "data"; the round trip through the wide form
    // is what replaces invalid UTF-8.
    std::string name = WideToUtf8(Utf8ToWide(normalPath.substr(normalPath.rfind('/') + 1)));
    for (char& c : name) {
        if (c == '\\' || IsControlCharacter(c)) {
            c = '_';
        }
    }
    return name;
}

// A located path's share root joined with its rest (the root itself for a file share).
std::string JoinedLocalPath(const ResolvedPath& path) {
    return path.shareIsFolder ? JoinSharePath(path.shareRoot, path.rest) : path.shareRoot;
}

void SplitRequestPath(std::string_view requestPath, std::string& mountName, std::string& rest) {
    // Only the first "/" splits. "music/a/b.mp3" gives share "music" and rest "a/b.mp3"; both
    // "music" and "music/" give an empty rest.
    const std::size_t slash = requestPath.find('/');
    if (slash == std::string_view::npos) {
        mountName.assign(requestPath);
        rest.clear();
    } else {
        mountName.assign(requestPath.substr(0, slash));
        rest.assign(requestPath.substr(slash + 1));
    }
}

void ReportLoadProblem() {
    // The address is appended after translation, so it is not part of the text that Tr looks up.
    std::string text = Tr("설정파일 로딩중 일부 문제가 발생하여 무시했습니다.\n"
                          "오래된 버전의 설정파일이거나, 파일이 손상되었을 가능성이 있습니다.\n"
                          "이 메시지가 계속 나타나면 홈페이지에 증상을 알려 주십시오.");
    text += '\n';
    text += kHomepageAddress;
    // The message goes in as an argument to "%s", so a "%" in a translation is never read as a
    // directive.
    Trace(LOG_ALERT, "%s", text.c_str());
}

} // namespace

bool IsValidMountName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || !IsValidUtf8(name)) {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || IsControlCharacter(c)) {
            return false;
        }
    }
    return true;
}

MountManager::MountManager(QuilloConfig& config) : m_config(config) {
    // A bad item does not fail construction; the good items are already in the map, and the user
    // is only warned.
    if (!LoadMounts()) {
        ReportLoadProblem();
    }
}

MountManager::~MountManager() = default;

bool MountManager::LoadMounts() {
    // The list is copied under its lock and parsed outside it, so the list lock is held only for
    // the copy.
    std::vector<std::string> items;
    {
        MutexLock listLock(m_config.GetListLock());
        items = m_config.mounts;
    }
    MountMap loaded;
    bool allGood = true;
    for (const std::string& item : items) {
        std::string name;
        Mount mount;
        if (!ParseMountEntry(item, name, mount)) {
            allGood = false;
            continue;
        }
        loaded.emplace(std::move(name), std::move(mount)); // the first of two equal names stays
    }
    // The whole map is swapped in one step, so a reader sees either the old set or the new one,
    // never a partial load.
    WriterLock lock(m_lock);
    m_mounts = std::move(loaded);
    return allGood;
}

void MountManager::StoreMounts() {
    // Held for the whole method, so two concurrent stores write the list in the order they read
    // the map, and an older snapshot cannot overwrite a newer one.
    MutexLock storeLock(m_storeLock);
    std::vector<std::string> items;
    {
        ReaderLock lock(m_lock);
        items.reserve(m_mounts.size());
        // std::map iterates in ascending key order, which gives the list's name order.
        for (const auto& [name, mount] : m_mounts) {
            items.push_back(FormatMountEntry(name, mount));
        }
    }
    // The list lock is taken only after the reader lock is gone, so the map is never locked while
    // the list is written.
    MutexLock listLock(m_config.GetListLock());
    m_config.mounts = std::move(items);
}

void MountManager::SaveMounts() {
    CommitChange();
}

void MountManager::CommitChange() {
    StoreMounts();
    std::function<void()> listener;
    {
        // The listener is copied under the lock and called with no manager lock held, so it may
        // call back into the manager.
        ReaderLock lock(m_lock);
        listener = m_listener;
    }
    if (listener) {
        listener();
    }
    // The save comes last, so the file receives both this list and whatever the listener rebuilt.
    m_config.Save();
}

bool MountManager::Locate(const std::string& mountName, const std::string& rest, std::string& root,
                          bool& isDirectory) const {
    // The hook runs before the lookup, so unknown shares are counted too.
    Resolving(mountName, rest);
    {
        ReaderLock lock(m_lock);
        const auto found = m_mounts.find(mountName);
        if (found == m_mounts.end()) {
            return false;
        }
        // Root and kind are copied while locked; the rest is checked after the lock is released.
        root = found->second.localPath;
        isDirectory = found->second.isDirectory;
    }
    // Nothing lies below a file.
    return isDirectory ? IsSafeShareRest(rest) : rest.empty();
}

std::string MountManager::GetLocalPath(const std::string& mountName, const std::string& rest) const {
    std::string root;
    bool isDirectory = false;
    if (!Locate(mountName, rest, root, isDirectory)) {
        return {};
    }
    if (!isDirectory) {
        return root;
    }
    // An empty rest names the share's folder and needs no walk. For root "/srv/docs", rest "a/b"
    // gives "/srv/docs/a/b" once the walk passes, and rest "" gives "/srv/docs/".
    return rest.empty() || StaysInsideShare(root, rest) ? JoinSharePath(root, rest) : std::string();
}

std::string MountManager::GetLocalPath(std::string_view requestPath) const {
    std::string mountName;
    std::string rest;
    SplitRequestPath(requestPath, mountName, rest);
    return GetLocalPath(mountName, rest);
}

bool MountManager::PathExists(const std::string& mountName, const std::string& rest) const {
    const std::string localPath = GetLocalPath(mountName, rest);
    PathInfo info;
    // A failed query counts as absent, the same as an existing nothing.
    return !localPath.empty() && QueryPath(localPath, info) && info.kind != PathKind::Missing;
}

bool MountManager::PathExists(std::string_view requestPath) const {
    std::string mountName;
    std::string rest;
    SplitRequestPath(requestPath, mountName, rest);
    return PathExists(mountName, rest);
}

bool MountManager::Locate(std::string_view requestPath, std::string& root, std::string& rest) const {
    std::string mountName;
    bool isDirectory = false;
    SplitRequestPath(requestPath, mountName, rest);
    // The kind is dropped here; a file share passes only with an empty rest.
    return Locate(mountName, rest, root, isDirectory);
}

bool MountManager::OpenFile(std::string_view requestPath, PelkFile& file) const {
    std::string root;
    std::string rest;
    // Closing on refusal stops the caller from keeping a file left open by an earlier call.
    if (!Locate(requestPath, root, rest)) {
        file.Close();
        return false;
    }
    // There is no link walk here, unlike GetLocalPath: the file is opened below the root instead
    // of by the joined text.
    return file.OpenBeneath(root, rest, PelkFile::ModeRead, false);
}

FileDescriptor MountManager::OpenFolder(std::string_view requestPath) const {
    std::string root;
    std::string rest;
    return Locate(requestPath, root, rest) ? OpenFolderBeneath(root, rest) : FileDescriptor();
}

bool MountManager::Resolve(std::string_view requestPath, ResolvedPath& path) const {
    path.requestPath = requestPath;
    SplitRequestPath(requestPath, path.mountName, path.rest);
    const bool located = Locate(path.mountName, path.rest, path.shareRoot, path.shareIsFolder);
    // No disk access happens here. Unopened marks the path as located, so Open and Check go on.
    path.kind = located ? ResolvedPath::Kind::Unopened : ResolvedPath::Kind::Refused;
    return located;
}

bool MountManager::LeadsOut(const ResolvedPath& path) const {
    // A file share or an empty rest has no components to walk, so it never leads out.
    return path.IsLocated() && path.shareIsFolder && !path.rest.empty() &&
           !StaysInsideShare(path.shareRoot, path.rest);
}

bool MountManager::Check(ResolvedPath& path) const {
    if (!path.IsLocated() || LeadsOut(path)) {
        return false;
    }
    path.localPath = JoinedLocalPath(path);
    return true;
}

void MountManager::Open(ResolvedPath& path) const {
    if (!path.IsLocated()) {
        return;
    }
    path.localPath = JoinedLocalPath(path);
    // Most paths name files: opening first spares them any other look. Only regular files open (never a
    // folder, FIFO or device, and the open never blocks), and only inside the share, whatever link is
    // swapped in since the path was split: what opens is inside, so the look at the links on the way would
    // have let it through as well. A name that ends in "/" is never a file, so a folder skips the try.
    const bool folderName = !path.requestPath.empty() && path.requestPath.back() == '/';
    if (!folderName && path.file.OpenBeneath(path.shareRoot, path.rest, PelkFile::ModeRead, false)) {
        path.kind = ResolvedPath::Kind::File;
        return;
    }
    // Anything else is looked at by its path text, which must first be checked for links leading out.
    PathInfo info;
    // The link walk runs only once the open has failed or was skipped, so files that open never
    // pay for it.
    if (LeadsOut(path)) {
        path.localPath.clear();
        path.kind = ResolvedPath::Kind::Refused;
        return;
    }
    // A failed query is treated as if nothing were there.
    if (!QueryPath(path.localPath, info)) {
        info.kind = PathKind::Missing;
    }
    switch (info.kind) {
    case PathKind::Directory:
        path.kind = ResolvedPath::Kind::Folder;
        if (folderName) {
            // Without a trailing "/", the kind is Folder but `folder` stays invalid.
            path.folder = OpenFolder(path);
        }
        return;
    case PathKind::Regular:
        // With a trailing "/" the open was never tried, so a regular file named that way also ends
        // up as Unreadable.
        path.kind = ResolvedPath::Kind::Unreadable;
        return;
    case PathKind::Missing:
    // FIFOs, devices and the like are reported as Missing, so they are never served.
    case PathKind::Other:
        path.kind = ResolvedPath::Kind::Missing;
        return;
    }
}

FileDescriptor MountManager::OpenFolder(const ResolvedPath& path) const {
    return path.IsLocated() ? OpenFolderBeneath(path.shareRoot, path.rest) : FileDescriptor();
}

bool MountManager::GetMount(const std::string& name, Mount& mount) const {
    ReaderLock lock(m_lock);
    const auto found = m_mounts.find(name);
    if (found == m_mounts.end()) {
        return false;
    }
    mount = found->second;
    return true;
}

bool MountManager::GetMountIdentity(const std::string& name, uint32_t& id, bool& isDirectory) const {
    ReaderLock lock(m_lock);
    const auto found = m_mounts.find(name);
    if (found == m_mounts.end()) {
        return false;
    }
    id = found->second.id.GetId();
    isDirectory = found->second.isDirectory;
    return true;
}

void MountManager::ListMountNames(std::vector<std::string>& names) const {
    ReaderLock lock(m_lock);
    // The reserve counts entries already present, since the names are appended.
    names.reserve(names.size() + m_mounts.size());
    for (const auto& entry : m_mounts) {
        names.push_back(entry.first);
    }
}

std::string MountManager::AddMount(const std::string& localPath) {
    // Links in the given path are stored as they are, because the normalisation is textual.
    const std::string normalPath = NormaliseLocalPath(localPath);
    PathInfo info;
    if (normalPath.empty() || !QueryPath(normalPath, info) || info.kind == PathKind::Missing) {
        Trace(LOG_WARNING, Tr("공유 추가 실패(없는 파일) : %s"), localPath.c_str());
        return {};
    }
    // Without this check the root would also derive an empty share name.
    if (normalPath == "/") {
        Trace(LOG_WARNING, Tr("공유 추가 실패(최상위 폴더는 공유할 수 없음) : %s"), localPath.c_str());
        return {};
    }
    // For example, "/home/u/My Files" becomes "My Files".
    std::string name = DeriveMountName(normalPath);
    Mount mount;
    mount.localPath = normalPath;
    mount.isDirectory = info.kind == PathKind::Directory;
    {
        WriterLock lock(m_lock);
        // The name check and the insert share one writer lock, so two adds of the same name cannot
        // both succeed.
        if (m_mounts.count(name) != 0) {
            Trace(LOG_WARNING, Tr("공유 추가 실패(같은 이름의 공유 항목이 있음) : %s"), normalPath.c_str());
            return {};
        }
        m_mounts.emplace(name, std::move(mount));
    }
    Trace(LOG_INFO, Tr("공유 추가됨: %s (%s)"), name.c_str(), normalPath.c_str());
    // CommitChange runs after the writer lock is released, as it takes the locks itself.
    CommitChange();
    return name;
}

bool MountManager::RemoveMount(const std::string& name) {
    {
        WriterLock lock(m_lock);
        if (m_mounts.erase(name) == 0) {
            return false;
        }
    }
    Trace(LOG_INFO, Tr("공유 해제됨: %s"), name.c_str());
    CommitChange();
    return true;
}

bool MountManager::RenameMount(const std::string& oldName, const std::string& newName) {
    bool renamed = false;
    // The name's text is checked before the lock, since the check needs no map access.
    if (IsValidMountName(newName)) {
        WriterLock lock(m_lock);
        auto found = m_mounts.find(oldName);
        // Renaming to the same name fails here, because the count of newName is then 1.
        if (found != m_mounts.end() && m_mounts.count(newName) == 0) {
            // Extracting and reinserting the node keeps the record and its id, instead of copying
            // it under the new key.
            auto node = m_mounts.extract(found);
            node.key() = newName;
            m_mounts.insert(std::move(node));
            renamed = true;
        }
    }
    if (!renamed) {
        Trace(LOG_WARNING, Tr("공유항목 이름 변경 실패: %s -> %s"), oldName.c_str(), newName.c_str());
        return false;
    }
    Trace(LOG_INFO, Tr("공유항목 이름 변경: %s -> %s"), oldName.c_str(), newName.c_str());
    CommitChange();
    return true;
}

bool MountManager::SetMount(const std::string& name, const Mount& mount) {
    {
        WriterLock lock(m_lock);
        auto found = m_mounts.find(name);
        if (found == m_mounts.end()) {
            return false;
        }
        // A copy is assigned, so the record's id becomes the one `mount` carries.
        found->second = mount;
    }
    Trace(LOG_INFO, Tr("공유 항목 설정이 변경됨 : %s"), name.c_str());
    CommitChange();
    return true;
}

void MountManager::SetChangeListener(std::function<void()> listener) {
    WriterLock lock(m_lock);
    // Written under the writer lock; CommitChange reads it under the reader lock.
    m_listener = std::move(listener);
}

} // namespace Vuxo
