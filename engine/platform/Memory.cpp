#include "engine/platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Engine::Memory {

void ReleaseFreePages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void KeepBigBlocksApart() {
#if defined(__GLIBC__)
    // Fixed thresholds stop the allocator's own adjustment. The per-frame lists keep their
    // capacity from frame to frame, so what crosses 256 KB is made a few times a level.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024);
#endif
}

}  // namespace Engine::Memory
