#include "core/platform/memory/AllocatorThresholds.h"

#include <malloc.h>

namespace Vuxo {

// mallopt changes what every thread's malloc reads; the callers run it before any other thread starts.
void SetAllocatorThresholds(int mmapBytes, int trimBytes) {
    mallopt(M_MMAP_THRESHOLD, mmapBytes); // NOLINT(concurrency-mt-unsafe): no other thread yet
    mallopt(M_TRIM_THRESHOLD, trimBytes); // NOLINT(concurrency-mt-unsafe): no other thread yet
}

void ReturnFreeMemory() {
    malloc_trim(0);
}

} // namespace Vuxo
