// GrassPlane: one field of mowable grass. Each blade is a standing particle; blades that
// hit the mower's cutter become cut grass on the mower. The field regrows as a whole on a
// timer that bought sprinklers shorten, and while blades are cut it plays a cut effect,
// a short haptic burst, and raises the shared cutting state.
#pragma once

#include <vector>

#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Component.h"
#include "src/shared/GameTypes.h"
#include "src/shared/IBuyable.h"

namespace Verdalith {

class GrassPlane : public Engine::Component {
public:
    static constexpr float HeightMin = 0.6f;
    static constexpr float HeightMax = 2.2f;
    static constexpr float MaxDistance = 35.0f;
    static constexpr float GrowDelay = 10.0f;
    static constexpr float SprinklerBonus = 1.0f;

    Engine::Ref<Engine::ParticleSystem> grassParticles;
    std::vector<Engine::Ref<IBuyable>> sprinklers;
    float height = 1.6f;
    Rgba color{0, 1, 0, 1};
    int32_t grassCount = 5000;
    Engine::Ref<Engine::ParticleSystem> cutEffectTemplate;
    Engine::Ref<Engine::Transform> growEffectTemplate;
    bool initialized = false;
    float growTimer = 0;
    Engine::Ref<Engine::ParticleSystem> cutEffect;
    Engine::Ref<Engine::ParticleRenderer> renderer;

    // The cutting state shared by every field: read by the mower and the trailer.
    static bool Cutting() { return cutting; }
    static void SetCutting(bool value) { cutting = value; }
    static Rgba LastCutColor() { return lastCutColor; }
    static void SetLastCutColor(Rgba value) { lastCutColor = value; }
    static bool Vibrating() { return vibrating; }
    // Back to launch values (a new process), for tests.
    static void ResetShared();

    Rgba Color() const { return color; }
    void SetColor(Rgba value);
    float GrowTime() const;

    void BeforeFirstFrame() override;
    void OnFrame() override;
    void OnParticleHit(Engine::Object& other) override;

    void Init();
    void ProcessCutEffect(int cutCount, Vec3 pos);
    void ProcessVibration(int cutCount);

private:
    Engine::Sequence StartSequenceBody();
    Engine::Sequence Vibration(int amplitude, int count, float delay);
    Engine::ParticleSystem::ColorChoice BladeColors() const;

    static inline bool cutting = false;
    static inline Rgba lastCutColor{0, 1, 0, 1};
    static inline bool vibrating = false;
};

}  // namespace Verdalith
