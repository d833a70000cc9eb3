// A lock file held for as long as a process runs: one running copy of the program per user. The lock
// goes with the descriptor, so the system releases it when the process ends, however it ends, and a crash
// leaves nothing stale behind. Stateless; safe on any thread.
#pragma once

#include "core/platform/fs/FileDescriptor.h"

#include <string>

namespace Vuxo {

enum class LockFileResult {
    Taken,         // `lock` holds the file and its lock
    HeldElsewhere, // another open file description holds the lock
    Unusable,      // the file cannot be opened or locked at all
};

// Opens `path` (made with room for this user alone when missing, never through a symbolic link) and takes
// an exclusive lock on it without waiting.
LockFileResult TakeLockFile(const std::string& path, FileDescriptor& lock);

} // namespace Vuxo
