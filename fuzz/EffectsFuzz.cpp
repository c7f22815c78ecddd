// Effect templates as the game loads them: the input is the one file of an "Effects" folder of
// assets (every other asset folder is the shipped one), read by the effects database at start-up,
// and a registered effect is spawned and played for a second of game time. Properties: the database
// holds the file at most once, as a dormant template named after the file; a file left out for a
// fault has it logged naming the file; while effects play, the count of live ordinary effects is
// exactly the ordinary Effect components in play.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "fuzz/FuzzSupport.h"
#include "src/feedback/Effects.h"

using FuzzSupport::Check;
using Zorvane::GameKit::DataBase;
using Zorvane::GameKit::Effect;
using Zorvane::GameKit::EffectSpawner;

namespace {

namespace fs = std::filesystem;

// An asset folder of the run's own whose Effects folder holds only the input.
const fs::path& EffectFile() {
    static const fs::path file = [] {
        fs::path root = fs::path(FuzzSupport::TempFolder()) / "assets";
        fs::create_directories(root / "Effects");
        for (const auto& entry : fs::directory_iterator(VERDALITH_ASSET_DIR))
            if (entry.path().filename() != "Effects")
                fs::create_symlink(entry.path(), root / entry.path().filename());
        Engine::Assets::SetRoot(root.string());
        return root / "Effects" / "Fuzz.json";
    }();
    return file;
}

int OrdinaryEffectsInPlay() {
    int n = 0;
    for (Effect* e : Engine::World::Get().FindComponents<Effect>())
        if (e->Enabled() && !e->Important()) n++;
    return n;
}

void Clean() {
    Engine::World::Get().Reset();
    DataBase::Reset();
    Engine::SceneData::ClearTemplates();
    EffectSpawner::Reset();
    Engine::Time::SetTimeScale(1);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return FuzzSupport::MutateJsonNumbers(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    static const bool folder = (Engine::DataFolder::SetPath(FuzzSupport::TempFolder()), true);
    (void)folder;
    const fs::path& file = EffectFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Clean();
    Engine::Log::Clear();
    DataBase::Init();

    const auto& effects = DataBase::Effects();
    Check(effects.size() <= 1, "one file registers " + std::to_string(effects.size()) + " effects");
    for (const auto& entry : Engine::Log::Entries())
        if (entry.level == Engine::LogLevel::Error)
            Check(entry.message.find(file.string()) != std::string::npos,
                  "an error of the load does not name the file: " + entry.message);
    if (effects.empty()) {
        Clean();
        return 0;
    }
    Effect* prototype = effects.front().Get();
    Check(prototype != nullptr, "the registry holds a dead template");
    Check(DataBase::GetEffect("Fuzz") == prototype, "the template is not found by its file's name");
    const auto inPlay = Engine::World::Get().Objects();
    Check(std::find(inPlay.begin(), inPlay.end(), &prototype->GetObject()) == inPlay.end(),
          "a template is in play");
    Check(Engine::Log::ErrorCount() == 0, "a registered effect logged an error");

    Engine::World& world = Engine::World::Get();
    for (int i = 0; i < 3; i++) {
        EffectSpawner::Spawn("Fuzz", {static_cast<float>(i) * 2, 0, 1}, Engine::Quat::Identity());
        for (int f = 0; f < 6; f++) {
            world.Frame(1.0f / 20.0f);
            Check(EffectSpawner::EffectsCounts() == OrdinaryEffectsInPlay(),
                  "the live effects count " + std::to_string(EffectSpawner::EffectsCounts()) + " against " +
                      std::to_string(OrdinaryEffectsInPlay()) + " in play");
        }
    }
    Clean();
    return 0;
}
