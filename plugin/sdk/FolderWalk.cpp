/*
 * Walks a folder tree depth first without recursion. Enter reads an opened folder's files and
 * folders into a sorted list and pushes it with the folder's identity and path prefix. Next hands
 * out entries from the innermost list and drops each folder once it is finished. When the caller
 * Enters a folder right after Next reports it, that folder's contents come before its remaining
 * siblings. The device and inode kept for every folder on the stack let Enter refuse a folder the
 * walk is already inside.
 */
#include "plugin/sdk/FolderWalk.h"

#include <algorithm>
#include <utility>

namespace Vuxo {

namespace {

// The regular files and folders of an open folder, sorted by name (see FolderWalk::Enter).
std::vector<WalkEntry> ReadSortedEntries(DirectoryReader& folder) {
    std::vector<WalkEntry> entries;
    DirectoryEntry found;
    while (folder.Next(found)) {
        if (found.name == "." || found.name == "..") {
            continue;
        }
        PathInfo info;
        // This query does not follow links, so isLink tells whether the name itself is a symbolic
        // link.
        if (!folder.QueryEntry(found.name, info, false)) {
            continue;
        }
        const bool link = info.isLink;
        // A link is queried again, this time followed. Only a target that is a regular file is
        // kept, and the target's status replaces the link's.
        if (link && (!folder.QueryEntry(found.name, info) || info.kind != PathKind::Regular)) {
            continue; // a dangling link, or a link to a folder, FIFO or device
        }
        WalkEntry entry;
        entry.name = std::move(found.name);
        entry.status.throughLink = link;
        // Anything that is neither a file nor a folder is dropped here.
        if (ToEntryStatus(info, entry.status)) {
            entries.push_back(std::move(entry));
        }
    }
    // std::string's < compares byte by byte, so "B" sorts before "a".
    std::sort(entries.begin(), entries.end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
    return entries;
}

} // namespace

bool ToEntryStatus(const PathInfo& info, EntryStatus& out) {
    if (info.kind != PathKind::Regular && info.kind != PathKind::Directory) {
        return false;
    }
    out.isDirectory = info.kind == PathKind::Directory;
    out.size = out.isDirectory ? 0 : static_cast<uint64_t>(info.size);
    out.modified = info.lastWriteTime;
    out.ownerWritable = info.ownerWritable;
    out.device = info.device;
    out.inode = info.inode;
    return true;
}

bool GetEntryStatus(const std::string& path, EntryStatus& out) {
    PathInfo info;
    return QueryPath(path, info) && ToEntryStatus(info, out);
}

bool FolderWalk::Enter(const std::string& rel, DirectoryReader& folder) {
    PathInfo info;
    EntryStatus self;
    if (!folder.QueryFolder(info) || !ToEntryStatus(info, self) || !self.isDirectory) {
        return false;
    }
    // Matching device and inode against every folder still on the stack catches a folder reached
    // again below itself.
    const bool inside = std::any_of(m_folders.begin(), m_folders.end(), [&](const Folder& entered) {
        return entered.self.device == self.device && entered.self.inode == self.inode;
    });
    if (inside) {
        return false;
    }
    // Next prepends this prefix, such as "a/b/", to each entry name; the starting folder uses
    // none.
    m_prefix = rel.empty() ? std::string() : rel + "/";
    m_folders.push_back(Folder{ReadSortedEntries(folder), 0, m_prefix.size(), self});
    return true;
}

void FolderWalk::Leave() {
    if (!m_folders.empty()) {
        Pop();
    }
}

void FolderWalk::Pop() {
    m_folders.pop_back();
    // Restores the enclosing folder's prefix from the length saved when it was entered; popping
    // the outermost folder empties it.
    m_prefix.resize(m_folders.empty() ? 0 : m_folders.back().prefixLength);
}

bool FolderWalk::Next(std::string& rel, WalkEntry& entry) {
    while (!m_folders.empty()) {
        Folder& folder = m_folders.back();
        if (folder.next < folder.entries.size()) {
            // Each entry is handed out once, so it is moved out. next advances first, so returning
            // to this folder after an Enter resumes after this entry.
            entry = std::move(folder.entries[folder.next++]);
            rel = m_prefix + entry.name;
            return true;
        }
        Pop();
    }
    return false;
}

} // namespace Vuxo
