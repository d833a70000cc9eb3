// An owned directory stream: the entries of one folder, "." and ".." included, in the order the file
// system gives them, read a buffer at a time with getdents64 as readdir does, without the lock readdir
// takes for every entry (a folder page reads thousands). Not thread-safe; one owner at a time.
#pragma once

#include "core/platform/fs/FileCalls.h"
#include "core/platform/fs/FileDescriptor.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Vuxo {

struct DirectoryEntry {
    std::string name;
    PathKind kind = PathKind::Other; // links are followed; Missing for a dangling link
    bool isLink = false;             // the entry itself is a symbolic link
};

class DirectoryReader {
public:
    DirectoryReader() = default;

    // Closes a running stream and opens `path` (close-on-exec); false when it is not a readable folder.
    bool Open(const std::string& path);
    // The same for a folder already open for reading (OpenFolderBeneath); takes the descriptor over.
    bool Open(FileDescriptor folder);
    bool IsOpen() const { return m_folder.IsValid(); }
    // The next entry; false at the end or on an error.
    bool Next(DirectoryEntry& entry) { return Next(entry.name, entry.kind, entry.isLink); }
    // The same into the caller's own fields (a folder walk keeps the name where it needs it, uncopied).
    bool Next(std::string& name, PathKind& kind, bool& isLink);
    // Queries an entry of the open folder by name: links followed, or with `followLinks` false the entry
    // itself (a link then has isLink set).
    bool QueryEntry(const std::string& name, PathInfo& info, bool followLinks = true) const;
    // Queries the open folder itself.
    bool QueryFolder(PathInfo& info) const;
    void Close();

private:
    // As much as readdir reads at once.
    static constexpr size_t kBufferSize = 32 * 1024;

    FileDescriptor m_folder;
    std::unique_ptr<char[]> m_buffer; // the records the last read gave
    size_t m_filled = 0;              // bytes of them
    size_t m_next = 0;                // where the next record begins
};

} // namespace Vuxo
