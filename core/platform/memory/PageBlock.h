// Memory taken straight from the system in whole pages, for large buffers that many connections hold for
// a while: the C library's allocator keeps freed memory in its per-thread arenas for the next allocation,
// so after a flood of such buffers the process would stay large. A freed block of a power of two pages is
// kept for the next of its size, up to kKeptBytes in all, and only what passes that goes back: mapping
// and unmapping take the process's memory-map lock for writing, and a flood of uploads doing so again and
// again stalls every other thread's page faults and every new thread's stack behind it. Free functions;
// safe from any thread (the kept blocks are guarded by a short-step lock of their own).
#pragma once

#include <cstddef>

namespace Vuxo {

// The most that freed blocks keep from the system.
inline constexpr size_t kKeptBytes = 8 * 1024 * 1024;

// The system's page size.
size_t PageSize();
// The whole power of two pages that holds `bytes` (at least a page): the sizes MapPages keeps for reuse.
size_t PageRun(size_t bytes);
// `bytes` rounded up to whole pages; their contents are undefined (a kept block holds what it held). Null
// when the system has no memory to give.
void* MapPages(size_t bytes);
// Gives back what MapPages(bytes) gave (null: nothing): kept for reuse when it is a PageRun and the kept
// blocks have room, else to the system.
void UnmapPages(void* block, size_t bytes);

} // namespace Vuxo
