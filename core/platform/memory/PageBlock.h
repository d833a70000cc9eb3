// Memory taken straight from the system in whole pages and given back to it when freed, for large
// buffers that many connections hold for a while: the C library's allocator keeps freed memory in its
// per-thread arenas for the next allocation, so after a flood of such buffers the process would stay
// large. Free functions; safe from any thread.
#pragma once

#include <cstddef>

namespace Vuxo {

// The system's page size.
size_t PageSize();
// `bytes` rounded up to whole pages, zero-filled; null when the system has no memory to give.
void* MapPages(size_t bytes);
// Gives back what MapPages(bytes) gave (null: nothing).
void UnmapPages(void* block, size_t bytes);

} // namespace Vuxo
