// Hands the pages of freed heap memory back to the system.
//   - A level load frees a parsed scene, the level it replaces and whatever a parse on another
//     thread left in that thread's heap; the allocator keeps such pages unless asked, so the
//     footprint would creep up level after level. It walks every free list, so it runs
//     between levels, never per frame.
//   - A phone's game runs in a fixed budget, so the allocator is told once, at start-up, to
//     serve big blocks (a level's particle storage, a parse buffer, a sound) from their own
//     mappings and to give a freed heap top back early. Left to itself it raises its
//     thresholds after the first big free, and from then on keeps every such block's pages.
#pragma once

namespace Engine::Memory {

void ReleaseFreePages();
// Call before the first big allocation; later calls change nothing further.
void KeepBigBlocksApart();

}  // namespace Engine::Memory
