#include "src/flow/LevelController.h"

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Registry.h"
#include "engine/terrain/Terrain.h"
#include "engine/time/Time.h"
#include "src/farm/Buildings.h"
#include "src/mowing/GrassPlane.h"
#include "src/state/GameController.h"

namespace Zorvane::GameKit {

namespace {
Engine::Registration<LevelController> levelControllerType("LevelController", [](auto& t) {
    t.Field("infiniteLevel", &LevelController::infiniteLevel);
    t.Field("terrain", &LevelController::terrain);
    t.Field("terrainDatas", &LevelController::terrainDatas);
    t.Field("grassPlane", &LevelController::grassPlane);
    t.Field("grassColors", &LevelController::grassColors);
    t.Field("grassPile", &LevelController::grassPile);
    t.Field("grassPileMaterials", &LevelController::grassPileMaterials);
    t.Field("home", &LevelController::home);
    t.Field("ground", &LevelController::ground);
    t.Field("groundMaterials", &LevelController::groundMaterials);
});
Engine::Registration<LevelAnchor> levelAnchorType("LevelAnchor", [](auto&) {});
}  // namespace

void LevelController::OnCreate() {
    instance.Reset(this);
    GameController::StartGame();
    SetLevelTime(0);
    if (infiniteLevel) Dress();
}

ResourceTriple LevelController::HomePrice(int32_t level) {
    // Level 3 costs the base amounts 30, 15 and 10, and each further level adds 15, 5 and 5: level
    // 5 gives k = 2 and so 60, 25 and 20. The 64-bit k keeps the subtraction and the products from
    // overflowing before the cast.
    int64_t k = static_cast<int64_t>(level) - 3;
    auto part = [k](int32_t base, int32_t step) { return static_cast<int32_t>(base + k * step); };
    return ResourceTriple(part(30, 15), part(15, 5), part(10, 5));
}

void LevelController::Dress() {
    size_t variants = terrainDatas.size();
    // The arrays are scene data: a short one is reported, not read past its end.
    if (variants == 0 || grassColors.size() < variants || grassPileMaterials.size() < variants ||
        groundMaterials.size() < variants) {
        Engine::Log::Error("LevelController '" + Name() +
                           "': the endless level needs terrain variants and as many colours and materials");
        // Only an empty terrain list ends the dressing, since the remainder below would divide by
        // zero. With other lists too short it goes on, and each use checks v against its own list:
        // with four terrains and three colours, level 3 keeps the grass colour it had.
        if (variants == 0) return;
    }
    int32_t level = GameController::LevelIndex();
    // The level index counted round the variants (a negative index, which no save holds, takes 0).
    size_t v = level < 0 ? 0 : static_cast<size_t>(level) % variants;
    if (auto* t = terrain.Get()) t->SetData(terrainDatas[v]);
    if (auto* g = grassPlane.Get(); g && v < grassColors.size()) g->SetColor(grassColors[v]);
    if (auto* p = grassPile.Get(); p && v < grassPileMaterials.size())
        p->SetSharedMaterial(grassPileMaterials[v]);
    if (auto* gr = ground.Get(); gr && v < groundMaterials.size()) gr->SetSharedMaterial(groundMaterials[v]);
    // Takes the level itself, not the variant, so the price goes on rising while the looks repeat.
    if (auto* h = home.Get()) h->SetPrice(HomePrice(level));
}

void LevelController::OnFrame() {
    // Time before the start and after the end of play is not counted.
    if (GameController::GameState() == GameStates::Game)
        SetLevelTime(LevelTime() + Engine::Time::DeltaTime());
}

void LevelController::OnEnabled() {
    GameController::onGameStateChanged.Add(this, &LevelController::GameStateChanged);
}
void LevelController::OnDisabled() {
    GameController::onGameStateChanged.Remove(this, &LevelController::GameStateChanged);
}

}  // namespace Zorvane::GameKit
