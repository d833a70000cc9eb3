/*
 * Builds an archive from a request's selection and streams it through the host. AddSelection
 * resolves each selected server path, drops repeats by local path, and hands each one to AddFile
 * or AddFolder as a root. AddRoot records where that root's entries are opened. LocateEntry,
 * DescribeEntry, OpenFolder and HostResolves all read the current root, so they must run after
 * AddRoot. SendSelectionArchive then sends the status line, the download headers, WriteAll's bytes
 * and the end of the response, in that order.
 */
#include "plugin/sdk/ArchiveStream.h"

#include "core/platform/fs/FileCalls.h"
#include "core/text/UrlCoding.h"
#include "plugin/sdk/ContentSource.h"
#include "plugin/sdk/EntryMetadata.h"
#include "plugin/sdk/PluginApi.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string_view>

namespace Vuxo {

CArchiveStream::CArchiveStream(CorvantaRequestProcessor& processor)
    : m_block(kArchiveBlockSize), m_processor(processor) {}

// Leading slashes are stripped first. Without a virtual path, entries open below `base` under
// their own name. For "/pub/a/b", `folder` is what the host gives for "pub/" and `inside` is
// "a/b".
void CArchiveStream::AddRoot(Root root) {
    std::string_view path = root.virtualPath;
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    if (path.empty()) {
        root.folder = root.base;
        root.inside = root.name;
    } else {
        // Below the share's own folder as the host resolves it ("" when it does not: nothing opens).
        const size_t slash = path.find('/');
        const std::string share(path.substr(0, slash));
        const char* folder = m_processor.GetLocalPath((share + "/").c_str());
        root.folder = folder != nullptr ? folder : "";
        root.inside = slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
    }
    m_roots.push_back(std::move(root));
    // m_rootIndex starts at -1, so after this it is the new root's index and names the current
    // root.
    ++m_rootIndex;
}

bool CArchiveStream::AddFile(const std::string& name, const std::string& base,
                             const std::string& virtualPath) {
    AddRoot(Root{base, name, virtualPath, {}, {}});
    std::string folder;
    std::string inside;
    // This reads the root AddRoot just pushed, so it must come after it.
    LocateEntry(m_rootIndex, name, folder, inside);
    PathInfo info;
    EntryStatus status;
    // A folder named as a file is refused, as is a path that cannot be queried below its root
    // folder.
    if (!QueryPathBeneath(folder, inside, info) || !ToEntryStatus(info, status) || status.isDirectory) {
        return false;
    }
    return AddEntry(name, status);
}

bool CArchiveStream::AddFolder(const std::string& name, const std::string& base,
                               const std::string& virtualPath) {
    // Trailing slashes go so that BelowRoot's "/rest" joins without "//". "pub/dir/" plus "/x"
    // gives "pub/dir/x".
    std::string virtualFolder = virtualPath;
    while (!virtualFolder.empty() && virtualFolder.back() == '/') {
        virtualFolder.pop_back();
    }
    std::string rel = name;
    if (!rel.empty() && rel.back() == '/') {
        rel.pop_back();
    }
    AddRoot(Root{base, rel, std::move(virtualFolder), {}, {}});
    return AddDirectory(rel);
}

bool CArchiveStream::AddDirectory(const std::string& rel) {
    DirectoryReader start;
    FolderWalk walk;
    // When the folder cannot be opened and entered, nothing of this root is taken.
    if (!OpenFolder(rel, start) || !walk.Enter(rel, start)) {
        return false;
    }
    // An empty `rel` walks `base` itself and adds no entry for it.
    if (!rel.empty() && !AddEntry(rel, walk.GetEnteredStatus())) {
        return false;
    }
    std::string path;
    WalkEntry entry;
    while (walk.Next(path, entry)) {
        if (entry.status.isDirectory) {
            // A sub-folder that cannot be read, or whose own entry is not taken, is skipped with all it
            // holds.
            DirectoryReader folder;
            // If the folder fails to open or enter, the walk never enters it, so it is skipped
            // without Leave. If it is entered but AddEntry refuses it, Leave skips its contents.
            if (OpenFolder(path, folder) && walk.Enter(path, folder) &&
                !AddEntry(path, walk.GetEnteredStatus())) {
                walk.Leave();
            }
        } else if (!entry.status.throughLink || HostResolves(path)) {
            AddEntry(path, entry.status);
        }
    }
    return true;
}

bool CArchiveStream::OpenFolder(const std::string& rel, DirectoryReader& folder) const {
    std::string root;
    std::string inside;
    LocateEntry(m_rootIndex, rel, root, inside);
    return folder.Open(OpenFolderBeneath(root, inside));
}

bool CArchiveStream::HostResolves(const std::string& rel) {
    const Root& root = m_roots.at(static_cast<size_t>(m_rootIndex));
    if (root.virtualPath.empty()) {
        return false;
    }
    // The current root's virtual path joined with the part of `rel` below the root, checked as the
    // host would for a download.
    return m_processor.GetLocalPath((root.virtualPath + BelowRoot(root, rel)).c_str()) != nullptr;
}

// Root name "dir": rel "dir/a.txt" gives "/a.txt" and "dir" gives "". std::min keeps a rel shorter
// than the name from throwing.
std::string CArchiveStream::BelowRoot(const Root& root, const std::string& rel) {
    // rel starts with the root's name (or is below the root itself when the name is empty).
    if (root.name.empty()) {
        return rel.empty() ? std::string() : "/" + rel;
    }
    return rel.substr(std::min(root.name.size(), rel.size()));
}

void CArchiveStream::LocateEntry(int rootIndex, const std::string& rel, std::string& folder,
                                 std::string& inside) const {
    const Root& root = m_roots.at(static_cast<size_t>(rootIndex));
    const std::string below = BelowRoot(root, rel);
    folder = root.folder;
    // An empty `inside` drops below's leading "/". With inside "" and below "/b" this gives "b";
    // with inside "a" it gives "a/b".
    inside = root.inside.empty() && !below.empty() ? below.substr(1) : root.inside + below;
}

void CArchiveStream::DescribeEntry(ArchiveEntry& entry, const std::string& rel,
                                   const EntryStatus& status) const {
    const DosDateTime stamp = ToDosDateTime(status.modified);
    entry.time = stamp.time;
    entry.date = stamp.date;
    entry.size = status.size;
    // With no "/" in rel, rfind gives npos and npos + 1 wraps to 0, so the whole rel is the file
    // name.
    entry.attributes = WindowsAttributes(status, rel.substr(rel.rfind('/') + 1));
    entry.rootIndex = m_rootIndex;
    entry.isDirectory = status.isDirectory;
    entry.rel = rel;
}

std::string CArchiveStream::GetEntryPath(int rootIndex, const std::string& rel) const {
    return m_roots.at(static_cast<size_t>(rootIndex)).base + rel;
}

void CArchiveStream::ReportChangedFile(const std::string& path) {
    m_processor.WriteLog(CORVANTA_LOG_WARNING,
                         "The file changed while it was being sent; its archive entry is marked damaged: " +
                             path);
}

void CArchiveStream::Write(const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // The host takes an int length, so larger buffers go out in INT_MAX pieces; a zero return
        // counts as a closed connection.
        const int chunk = static_cast<int>(std::min<size_t>(length, INT_MAX));
        if (m_processor.Write(bytes, chunk) == 0) {
            throw ConnectionClosed();
        }
        bytes += chunk;
        length -= static_cast<size_t>(chunk);
    }
}

void CArchiveStream::SendDownloadHeaders(const std::string& fileName) {
    const char* userAgent = m_processor.GetHeader("USER-AGENT");
    const std::string encoded = UrlEncode(fileName);
    std::string disposition = "attachment; filename=\"";
    // MSIE gets the percent-encoded name as it is.
    if (userAgent != nullptr && std::string_view(userAgent).find("MSIE") != std::string_view::npos) {
        disposition += encoded;
    } else {
        // RFC 2047 Q-encoding: "=XX" for every escaped byte, and "_" (which means a space there) too.
        std::string quoted;
        for (const char c : encoded) {
            // A percent escape such as "%C3" becomes "=C3".
            if (c == '%') {
                quoted += '=';
            } else if (c == '_') {
                quoted += "=5f";
            } else {
                quoted += c;
            }
        }
        disposition += "=?UTF-8?Q?" + quoted + "?=";
    }
    disposition += "\"";
    // GetTotalSize must equal what WriteAll later writes, since the length is promised before the
    // body.
    const std::string length = std::to_string(GetTotalSize());
    // The || stops at the first failed header, so the later ones are not tried.
    if (m_processor.SendHeader("Content-Type", GetContentType().c_str()) == 0 ||
        m_processor.SendHeader("Content-Disposition", disposition.c_str()) == 0 ||
        m_processor.SendHeader("Content-Length", length.c_str()) == 0) {
        throw ConnectionClosed();
    }
}

void AddSelection(CArchiveStream& stream, CorvantaRequestProcessor& processor,
                  const std::vector<SelectedFile>& selection) {
    // Each entry goes in once, however often the selection names it: a short request naming one big file
    // a thousand times would otherwise stream it a thousand times.
    std::set<std::string> taken;
    for (const SelectedFile& selected : selection) {
        const char* resolved = processor.GetLocalPath(selected.path.c_str());
        if (resolved == nullptr) {
            continue;
        }
        std::string local = resolved;
        EntryStatus status;
        if (!GetEntryStatus(local, status)) {
            continue; // gone, or neither a regular file nor a folder
        }
        // The size check keeps a root of "/" intact.
        if (status.isDirectory && local.size() > 1 && local.back() == '/') {
            local.pop_back(); // only the trailing separator
        }
        // Repeats are compared after the trailing "/" is removed, so "dir/" and "dir" count as
        // one.
        if (!taken.insert(local).second) {
            continue; // named before: the first occurrence stays
        }
        // "/srv/pub/dir" splits into base "/srv/pub/" and name "dir". A path without "/" gets an
        // empty base.
        const size_t slash = local.rfind('/');
        const std::string base = slash == std::string::npos ? std::string() : local.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? local : local.substr(slash + 1);
        if (status.isDirectory) {
            // Results are ignored: a root that yields nothing is simply left out.
            stream.AddFolder(name, base, selected.path);
        } else {
            stream.AddFile(name, base, selected.path);
        }
    }
}

std::string MakeDownloadName(const std::vector<SelectedFile>& selection, const std::string& requestPath,
                             const std::string& fallbackBase, const std::string& extension) {
    // With one selected entry its name wins; otherwise the request path's last component, then the
    // fallback. A trailing "/" is cut first so a folder path still yields its name.
    std::string name = selection.size() == 1  ? selection.front().name
                       : !requestPath.empty() ? requestPath
                                              : fallbackBase;
    if (!name.empty() && name.back() == '/') {
        name.pop_back();
    }
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    if (name.empty()) {
        name = fallbackBase;
    }
    // ":" and "\" are replaced so the offered name holds no drive or path separator.
    std::replace(name.begin(), name.end(), ':', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return name + extension;
}

std::string ArchiveEntryName(const std::string& rel) {
    std::string name = rel;
    std::replace(name.begin(), name.end(), '\\', '_');
    return name;
}

void SendArchive(CArchiveStream& stream, CorvantaRequestProcessor& processor,
                 const std::string& downloadName) {
    // The status line must go before SendDownloadHeaders, and EndResponse only after WriteAll has
    // returned.
    if (processor.BeginResponse(200, "OK") == 0) {
        throw ConnectionClosed();
    }
    stream.SendDownloadHeaders(downloadName);
    stream.WriteAll();
    processor.EndResponse();
}

void SendSelectionArchive(CArchiveStream& stream, CorvantaRequestProcessor& processor,
                          const std::string& fallbackBase, const std::string& extension) {
    std::vector<SelectedFile> selection;
    processor.GetSelectedFiles(selection);
    AddSelection(stream, processor, selection);
    SendArchive(stream, processor,
                MakeDownloadName(selection, processor.GetRequestPath(), fallbackBase, extension));
}

} // namespace Vuxo
