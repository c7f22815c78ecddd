// Hands the pages of freed heap memory back to the system.
//   - A level load frees a parsed scene, the level it replaces and whatever a parse on another
//     thread left in that thread's heap; without this the process keeps those pages and its
//     footprint creeps up level after level. Costs a walk of the free lists (well under a
//     millisecond here), so it runs between levels, never per frame.
#pragma once

namespace Engine::Memory {

void ReleaseFreePages();

}  // namespace Engine::Memory
