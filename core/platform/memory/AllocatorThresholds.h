// How the C library's allocator hands memory to the system and back, for a program whose threads build
// and free large buffers again and again. Free functions; process-wide settings that the C library does
// not guard against threads allocating meanwhile: set them from the program's entry before any thread
// starts.
#pragma once

namespace Vuxo {

// Blocks of `mmapBytes` and more are taken straight from the system (mmap) and given back when freed;
// free memory at the top of a heap is given back once it exceeds `trimBytes`.
void SetAllocatorThresholds(int mmapBytes, int trimBytes);
// Gives the system back what the allocator holds free in every arena, whole pages inside its heaps
// too; safe from any thread, and takes each arena's lock in turn, so for a rare moment (after a flood).
void ReturnFreeMemory();

} // namespace Vuxo
