#include "core/platform/memory/PageBlock.h"

#include "core/platform/sync/SpinMutex.h"

#include <bit>
#include <sys/mman.h>
#include <unistd.h>

namespace Vuxo {

namespace {

constexpr int kRuns = 11; // 1 to 1,024 pages

// Freed blocks by run (its pages a power of two), each list threaded through the blocks' own first bytes
// so that keeping one allocates nothing.
struct KeptBlocks {
    SpinMutex lock;
    void* heads[kRuns] GUARDED_BY(lock) = {};
    size_t bytes GUARDED_BY(lock) = 0;
};

KeptBlocks& Kept() {
    static KeptBlocks kept;
    return kept;
}

size_t WholePages(size_t bytes) {
    const size_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

// The run index of a block of `bytes`, or -1 when it is not a kept size.
int RunOf(size_t bytes) {
    const size_t page = PageSize();
    if (bytes == 0 || bytes % page != 0 || !std::has_single_bit(bytes / page)) {
        return -1;
    }
    const int run = std::countr_zero(bytes / page);
    return run < kRuns ? run : -1;
}

} // namespace

size_t PageSize() {
    static const size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<size_t>(page) : size_t{4096};
    }();
    return size;
}

size_t PageRun(size_t bytes) {
    return std::bit_ceil(WholePages(bytes) / PageSize()) * PageSize(); // bit_ceil(0) is 1
}

void* MapPages(size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    bytes = WholePages(bytes);
    if (const int run = RunOf(bytes); run >= 0) {
        KeptBlocks& kept = Kept();
        SpinLock hold(kept.lock);
        if (void* block = kept.heads[run]) {
            kept.heads[run] = *static_cast<void**>(block);
            kept.bytes -= bytes;
            return block;
        }
    }
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void UnmapPages(void* block, size_t bytes) {
    if (block == nullptr) {
        return;
    }
    bytes = WholePages(bytes);
    if (const int run = RunOf(bytes); run >= 0) {
        KeptBlocks& kept = Kept();
        SpinLock hold(kept.lock);
        if (kept.bytes + bytes <= kKeptBytes) {
            *static_cast<void**>(block) = kept.heads[run];
            kept.heads[run] = block;
            kept.bytes += bytes;
            return;
        }
    }
    ::munmap(block, bytes);
}

} // namespace Vuxo
