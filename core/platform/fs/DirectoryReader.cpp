/*
 * Reads one folder's entries by filling a fixed buffer with getdents64 and handing out one record
 * per Next call, with m_filled and m_next marking the position inside the last read. Both Open
 * overloads call Close first, and only a descriptor that fstat shows to be a folder gets a buffer,
 * so Next and QueryEntry answer false until an Open succeeds. Entries whose type the record leaves
 * open are queried by name against the same folder descriptor with fstatat.
 */
#include "core/platform/fs/DirectoryReader.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vuxo {

bool DirectoryReader::Open(const std::string& path) {
    Close();
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    // A failed open gives an invalid descriptor, which the overload below turns into false,
    // leaving the reader closed.
    return Open(FileDescriptor(descriptor));
}

bool DirectoryReader::Open(FileDescriptor folder) {
    Close();
    struct stat status;
    if (!folder.IsValid() || ::fstat(folder.Get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    // Left uninitialised, since Next only reads the bytes getdents64 reported in m_filled.
    m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    m_folder = std::move(folder);
    return true;
}

void DirectoryReader::Close() {
    m_folder = FileDescriptor();
    m_buffer.reset();
    m_filled = 0;
    m_next = 0;
}

bool DirectoryReader::Next(std::string& name, PathKind& kind, bool& isLink) {
    if (!m_folder.IsValid()) {
        return false;
    }
    const char* record;
    unsigned char type;
    for (;;) {
        if (m_next >= m_filled) {
            const ssize_t read = ::getdents64(m_folder.Get(), m_buffer.get(), kBufferSize);
            if (read <= 0) {
                return false; // the end, or an error
            }
            m_filled = static_cast<size_t>(read);
            m_next = 0;
        }
        record = m_buffer.get() + m_next;
        ino64_t inode;
        unsigned short length;
        // Each field is copied out at its struct offset, since a record begins wherever the
        // previous one's d_reclen ended and may not be aligned for a direct read.
        std::memcpy(&inode, record + offsetof(struct dirent64, d_ino), sizeof inode);
        std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
        std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
        // Advancing before the inode check lets a removed record still move the position on to the
        // next one.
        m_next += length;
        if (inode != 0) {
            break; // else a removed entry, which readdir passes over too
        }
    }
    name.assign(record + offsetof(struct dirent64, d_name));
    isLink = type == DT_LNK;
    switch (type) {
    case DT_REG:
        kind = PathKind::Regular;
        break;
    case DT_DIR:
        kind = PathKind::Directory;
        break;
    case DT_LNK:
    // For a link, kind describes its target; a query that fails leaves the kind of a default
    // PathInfo.
    case DT_UNKNOWN: {
        if (type == DT_UNKNOWN) {
            // A file system that does not tell the type: ask whether the entry itself is a link.
            PathInfo own;
            isLink = QueryEntry(name, own, false) && own.isLink;
        }
        PathInfo info;
        QueryEntry(name, info);
        kind = info.kind;
        break;
    }
    default:
        kind = PathKind::Other;
        break;
    }
    return true;
}

bool DirectoryReader::QueryEntry(const std::string& name, PathInfo& info, bool followLinks) const {
    // Reset first, so a failed query never leaves the caller's earlier values in place.
    info = PathInfo{};
    if (!m_folder.IsValid()) {
        return false;
    }
    struct stat status; // filled by a call that succeeds
    if (::fstatat(m_folder.Get(), name.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    info = PathInfoOf(status);
    return true;
}

bool DirectoryReader::QueryFolder(PathInfo& info) const {
    info = PathInfo{};
    struct stat status {};
    if (!m_folder.IsValid() || ::fstat(m_folder.Get(), &status) != 0) {
        return false;
    }
    info = PathInfoOf(status);
    return true;
}

} // namespace Vuxo
