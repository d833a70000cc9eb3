/*
 * Normalises the path to an absolute one and compares its stat with its parent folder's stat; any
 * failure to resolve or query answers false.
 */
#include "core/platform/fs/DriveRoot.h"

#include <filesystem>
#include <sys/stat.h>

namespace Vuxo {

bool IsDriveRoot(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error || absolute.empty()) {
        return false;
    }
    std::string text = absolute.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    if (text == "/") {
        return true;
    }
    struct stat self {};
    struct stat parent {};
    if (::stat(text.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) {
        return false;
    }
    const std::string parentText = std::filesystem::path(text).parent_path().string();
    if (::stat(parentText.c_str(), &parent) != 0) {
        return false;
    }
    // A different device marks a mount point; the same device and inode mean the folder is its own
    // parent, as "/" is.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

} // namespace Vuxo
