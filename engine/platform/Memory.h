// Hands the pages of freed heap memory back to the system.
//   - A level load frees a parsed scene, the level it replaces and whatever a parse on another
//     thread left in that thread's heap; the allocator keeps such pages unless asked, so the
//     footprint would creep up level after level. It walks every free list, so it runs
//     between levels, never per frame.
#pragma once

namespace Engine::Memory {

void ReleaseFreePages();

}  // namespace Engine::Memory
