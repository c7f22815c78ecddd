// Keeps every shared library loaded now loaded for the rest of the process.
//   - A GL driver (and what it pulls in) keeps allocations in its own globals for the life of
//     the process; unloaded when its last window or context closes, the leak checker would
//     report them as lost. Pinning what is loaded leaves them reachable, as in a real run.
#pragma once

namespace Engine {

void KeepLoadedLibraries();

}  // namespace Engine
