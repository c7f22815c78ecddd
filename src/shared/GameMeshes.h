// GameMeshes: every mesh the game's scenes and templates name beyond the engine's built-in
// shapes (mower, trailer, animals, buildings, props, grass), registered with Engine::MeshLibrary
// at the start-up moment "code loaded". Units are metres, +y up, +z forward.
//
//   - Props stand on y = 0; wheels and blades are centred on their axle, as their objects are
//     placed at the axle; an animal's legs hang from their hip.
//   - Meshes whose templates give a material colour (mower body, home, boxes, pad, heap) are
//     white where that colour goes; the others carry their own colours.
#pragma once

#include <string>
#include <vector>

namespace Verdalith {

class GameMeshes {
public:
    // Adds the game's meshes to the library; later calls do nothing. The app does this when
    // the code loads; tests that draw or bake game meshes call it themselves.
    static void Register();
    // The names Register adds, in the order it adds them.
    static std::vector<std::string> Names();
};

}  // namespace Verdalith
