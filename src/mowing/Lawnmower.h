// Lawnmower: the player's ride-on mower. It reads its joystick (the screens' own, given in scene
// data) every frame, eases its drive direction and speed, animates itself and its three voices,
// and moves on the ground plane every physics step. It carries the whole load (cut grass in units, egg and
// meat boxes), pays buildings through their deposit zones and picks up boxes by driving over them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "src/shared/GameTypes.h"

namespace Engine {
class Rigidbody;
class Animator;
class MeshRenderer;
class Material;
class TrailRenderer;
}  // namespace Engine

namespace Zorvane::GameKit {
class Joy;
}

namespace Verdalith {

class Lawnmower : public Engine::Component {
public:
    using OnResourcesChanged = Engine::Event<ResourceTriple, ResourceTriple>;

    static constexpr int32_t DefaultGrassCount = 8000;
    static constexpr int32_t UpgradedGrassCount = 12000;
    static constexpr int32_t GrassPerCut = 1000;
    static constexpr int32_t DefaultResourceCount = 4;
    static constexpr int32_t UpgradedResourceCount = 6;
    static constexpr float WheelLength = 1.35f;
    // Seconds the engine takes to idle down and stop once the level is over.
    static constexpr float EngineIdleDown = 1.5f;

    // The level's joystick; without one the mower stands still.
    Engine::Ref<Zorvane::GameKit::Joy> joy;
    Engine::Ref<Engine::Rigidbody> rigid;
    Engine::Ref<Engine::Transform> hull;
    Engine::Ref<Engine::Animator> animator;
    Engine::Ref<Engine::MeshRenderer> meshRenderer;
    std::shared_ptr<Engine::Material> upgradedMaterial;
    Engine::Ref<Engine::TrailRenderer> trail;
    float maxSpeed = 6;
    float maxSpeedBonus = 2;
    float acceleration = 1;
    float movementDamp = 7;
    Engine::Ref<Engine::Transform> steeringWheel;
    std::vector<Engine::Ref<Engine::Transform>> wheels;
    std::vector<Engine::Ref<Engine::Transform>> blades;
    std::vector<Engine::Ref<Engine::Object>> bladesEffects;
    Engine::Ref<Engine::Object> cutter;
    Engine::Ref<Engine::AudioSource> engineSound;
    Engine::Ref<Engine::AudioSource> bladesSound;
    Engine::Ref<Engine::AudioSource> grassSound;
    std::string upgradeSound;  // clip asset path

    static inline OnResourcesChanged onResourcesChanged;
    static inline OnValueChanged onCutAmountChanged;
    static Lawnmower* Player() { return player.Get(); }
    static void SetPlayer(Lawnmower* m) { player.Reset(m); }

    float MaxSpeed() const { return maxSpeed + (speedUpgraded ? maxSpeedBonus : 0); }
    float Speed() const { return speed; }
    void SetSpeed(float v) { speed = v; }
    bool TrailerUpgraded() const { return trailerUpgraded; }
    void SetTrailerUpgraded(bool v) { trailerUpgraded = v; }
    bool SpeedUpgraded() const { return speedUpgraded; }
    void SetSpeedUpgraded(bool v) { speedUpgraded = v; }
    int32_t MaxGrassCount() const { return trailerUpgraded ? UpgradedGrassCount : DefaultGrassCount; }
    int32_t MaxResourcesCount() const {
        return trailerUpgraded ? UpgradedResourceCount : DefaultResourceCount;
    }
    bool GrassLimit() const { return cutAmount >= MaxGrassCount(); }
    bool EggsLimit() const { return playerResources.y >= MaxResourcesCount(); }
    bool MeatLimit() const { return playerResources.z >= MaxResourcesCount(); }
    int32_t CutAmount() const { return cutAmount; }
    void SetCutAmount(int32_t v);
    ResourceTriple PlayerResources() const { return playerResources; }
    void SetPlayerResources(ResourceTriple v);
    Vec3 MoveDir() const { return moveDir; }
    bool Colliding() const { return colliding; }

    void Upgrade();

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnOverlapBegin(Engine::Collider& other) override;
    void OnOverlapEnd(Engine::Collider& other) override;

    static void ResetShared();

private:
    float speed = 0;
    bool trailerUpgraded = false;
    bool speedUpgraded = false;
    Vec3 moveDir;
    Vec3 hullStartPos;
    float realSteerAngle = 0;
    float steerAngle = 0;
    float audioLerpAlloc = 0;
    // The engine's volume while the level was played, which the idle-down fades from.
    float engineVolume = 1;
    bool idledDown = false;
    bool colliding = false;
    // Boxes taken but not yet destroyed (destruction waits for the frame's end): a box lying in
    // both of the mower's volumes reports two overlaps in one step and must count once.
    std::vector<Engine::Ref<Engine::Object>> takenBoxes;
    int32_t cutAmount = 0;
    ResourceTriple playerResources;

    static inline Engine::Ref<Lawnmower> player;
};

}  // namespace Verdalith
