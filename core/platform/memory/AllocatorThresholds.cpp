#include "core/platform/memory/AllocatorThresholds.h"

#include <malloc.h>

namespace Vuxo {

void SetAllocatorThresholds(int mmapBytes, int trimBytes) {
    mallopt(M_MMAP_THRESHOLD, mmapBytes);
    mallopt(M_TRIM_THRESHOLD, trimBytes);
}

} // namespace Vuxo
