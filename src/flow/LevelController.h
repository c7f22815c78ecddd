// LevelController: one per level scene. It starts the level when the scene is created
// (state Game, "level_start"), resets the level timer and counts the time spent in
// state Game. LevelAnchor is the base of objects that hear about level changes.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "src/shared/GameTypes.h"
#include "src/state/LevelTime.h"

namespace Engine {
class Terrain;
class TerrainData;
class MeshRenderer;
class Material;
}  // namespace Engine
namespace Verdalith {
class GrassPlane;
class Home;
}  // namespace Verdalith

namespace Zorvane::GameKit {

class LevelController;
using OnLevelChanged = Engine::Event<LevelController*>;

class LevelController : public Engine::Component {
public:
    bool infiniteLevel = false;
    Engine::Ref<Engine::Terrain> terrain;
    std::vector<std::shared_ptr<Engine::TerrainData>> terrainDatas;
    Engine::Ref<Verdalith::GrassPlane> grassPlane;
    std::vector<Rgba> grassColors;
    Engine::Ref<Engine::MeshRenderer> grassPile;
    std::vector<std::shared_ptr<Engine::Material>> grassPileMaterials;
    Engine::Ref<Verdalith::Home> home;
    Engine::Ref<Engine::MeshRenderer> ground;
    std::vector<std::shared_ptr<Engine::Material>> groundMaterials;

    // The home's price at level index `level` of the endless level.
    static ResourceTriple HomePrice(int32_t level);

    static float LevelTime() { return GameKit::LevelTime::Get(); }
    static void SetLevelTime(float seconds) { GameKit::LevelTime::Set(seconds); }
    static LevelController* Instance() { return instance.Get(); }
    static void SetInstance(LevelController* c) { instance.Reset(c); }
    static inline OnLevelChanged onLevelChanged;

    void OnCreate() override;
    void OnFrame() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void GameStateChanged(GameStates) {}
    void Dress();
    static inline Engine::Ref<LevelController> instance;
};

class LevelAnchor : public Engine::Component {
public:
    virtual void LevelChanged(LevelController*) {}
    void OnEnabled() override { LevelController::onLevelChanged.Add(this, &LevelAnchor::LevelChanged); }
    void OnDisabled() override { LevelController::onLevelChanged.Remove(this, &LevelAnchor::LevelChanged); }
};

}  // namespace Zorvane::GameKit
