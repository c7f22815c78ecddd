// Scene data: parse and build with every component type of the engine and the game registered
// (both are linked whole). Properties: a refused scene names its file and leaves no object
// behind; an accepted one is built dormant, and it activates, runs a few frames and unloads cleanly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/platform/Files.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "fuzz/FuzzSupport.h"

using FuzzSupport::Check;

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return FuzzSupport::MutateJsonNumbers(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    // Components that save (progress, settings) write into a folder of the run's own.
    static const bool folder = (Engine::DataFolder::SetPath(FuzzSupport::TempFolder()), true);
    (void)folder;
    std::string text = FuzzSupport::Text(data, size);
    Engine::World& world = Engine::World::Get();
    Engine::Json doc;
    std::string error;
    if (!Engine::SceneData::Parse(text, "fuzz.json", doc, error)) {
        Check(error.rfind("fuzz.json", 0) == 0, "a parse error does not name the file: " + error);
        return 0;
    }
    const size_t before = world.TotalObjectCount();
    Engine::BuildResult built = Engine::SceneData::Build(doc, "fuzz.json");
    if (!built.ok) {
        Check(built.error.find("fuzz.json") != std::string::npos,
              "a build error does not name the file: " + built.error);
        Check(built.roots.empty(), "a refused scene hands out roots");
        // Templates it pulled in stay cached as prototypes; they are not part of the scene.
        Engine::SceneData::ClearTemplates();
        world.Frame(0);
        Check(world.TotalObjectCount() == before, "a refused scene leaves objects behind");
        return 0;
    }
    for (Engine::Object* root : built.roots) {
        Check(root != nullptr && !root->Destroyed(), "an accepted scene hands out a dead root");
        world.Activate(root);
    }
    // A few frames long enough for physics steps: surfaces bake, particles emit, fly and collide,
    // bodies move, and whatever the data set goes through the code that runs it.
    for (int f = 0; f < 5; f++) world.Frame(1.0f / 20.0f);
    world.Reset();
    Engine::SceneData::ClearTemplates();
    world.Frame(0);
    Check(world.TotalObjectCount() == 0, "objects outlive the world's reset");
    return 0;
}
