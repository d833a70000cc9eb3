/*
 * Takes the single-instance lock by opening the lock file and placing a non-blocking exclusive
 * flock on it; the descriptor reaches the caller only once the lock is held.
 */
#include "core/platform/fs/LockFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace Vuxo {

LockFileResult TakeLockFile(const std::string& path, FileDescriptor& lock) {
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.IsValid()) {
        return LockFileResult::Unusable;
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? LockFileResult::HeldElsewhere : LockFileResult::Unusable;
    }
    // Moved only on success, so a failed attempt leaves `lock` as it was.
    lock = std::move(file);
    return LockFileResult::Taken;
}

} // namespace Vuxo
