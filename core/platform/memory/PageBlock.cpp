#include "core/platform/memory/PageBlock.h"

#include <sys/mman.h>
#include <unistd.h>

namespace Vuxo {

size_t PageSize() {
    static const size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<size_t>(page) : size_t{4096};
    }();
    return size;
}

void* MapPages(size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void UnmapPages(void* block, size_t bytes) {
    if (block != nullptr) {
        ::munmap(block, bytes);
    }
}

} // namespace Vuxo
