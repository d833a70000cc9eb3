/*
 * Finds the user's private runtime folder: XDG_RUNTIME_DIR if it passes the privacy check, else a
 * 0700 folder named by the prefix and user id, checked after creating it.
 */
#include "core/platform/fs/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Vuxo {

namespace {

bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0022) == 0;
}

} // namespace

std::string GetPrivateRuntimeFolder(const std::string& fallbackPrefix) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        return runtime;
    }
    const std::string fallback = fallbackPrefix + std::to_string(static_cast<unsigned long long>(::getuid()));
    // An existing folder is accepted here even though it may be someone else's; the check below
    // decides.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return IsPrivateFolder(fallback) ? fallback : std::string();
}

} // namespace Vuxo
