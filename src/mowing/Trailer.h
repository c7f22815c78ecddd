// Trailer: the cart the mower pulls, and the picture of the mower's load — a heap of cut grass that
// rises with the cut amount in the colour of the last field mown, loose clippings, and one box model
// per carried egg or meat box. It swings after the mower's heading with a lag, jolts and rattles
// while moving, spins its wheels, keeps a flat shadow under itself, takes a larger body once the
// mower is upgraded, and bends the grass where it passes.
//
// It only ever sets its own world rotation: where it rides relative to the mower is scene data.
#pragma once

#include <string>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "src/shared/GameTypes.h"

namespace Engine {
class MeshFilter;
class MeshRenderer;
class ParticleSystem;
}  // namespace Engine

namespace Verdalith {

class Lawnmower;

class Trailer : public Engine::Component {
public:
    // Distance travelled per wheel turn, the same as the mower's wheels.
    static constexpr float WheelLength = 1.35f;

    Engine::Ref<Lawnmower> target;
    float damp = 8;
    Engine::Ref<Engine::Transform> wheels;
    Engine::Ref<Engine::Transform> deformPos;
    Engine::Ref<Engine::Transform> shadow;
    Engine::Ref<Engine::MeshFilter> trailerMeshFilter;
    std::string upgradedMesh;  // mesh name: a built-in shape or a mesh asset path
    Engine::Ref<Engine::ParticleSystem> grass;
    Engine::Ref<Engine::MeshRenderer> grassPile;
    Vec2 grassPileYRange{0, 0};  // local heap height: x empty, y full
    float heightUpgradeMultiplier = 1.5f;
    std::vector<Engine::Ref<Engine::Object>> eggBoxes;
    std::vector<Engine::Ref<Engine::Object>> meatBoxes;
    Engine::Curve jumpCurve;  // jolt shape over normalised time 0..1
    float jumpTime = 1;
    Vec2 jumpDelay{1, 1};
    float jumpAngle = 5;
    float jumpNoiseFrequency = 20;  // radians per second
    float jumpNoiseAmplitude = 1;
    float targetAngle = 0;  // the heading; the mower's yaw once the first frame starts
    float jumpCooldown = 0;
    float jumpT = 0;
    bool upgraded = false;

    void BeforeFirstFrame() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;

    void Jump();
    void Upgrade();

    void OnCutAmountChanged(int value, int diff);
    void OnResourcesChanged(ResourceTriple resources, ResourceTriple diff);
};

}  // namespace Verdalith
