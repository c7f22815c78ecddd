// Haptic: the kit's vibration service. On Android it drives the system vibrator through the Java
// bridge, choosing the duration-only call, a one-shot with an amplitude, or a predefined system
// effect by the device's API level and abilities; every request first honours the player's
// vibration setting. HapticAnchor plays designer-made named effects from scene events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/JavaBridge.h"
#include "engine/scene/Component.h"
#include "engine/scene/Registry.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

class Haptic {
public:
    Haptic() = delete;

    class PredefinedEffect {
    public:
        PredefinedEffect() = delete;

        enum class Effects : int32_t { Click = 0, DoubleClick = 1, HeavyClick = 2, Tick = 3 };

        // The platform's own ids, read by initialisation on API level 29 or more; 0 until then.
        static inline int32_t EFFECT_CLICK = 0;
        static inline int32_t EFFECT_DOUBLE_CLICK = 0;
        static inline int32_t EFFECT_HEAVY_CLICK = 0;
        static inline int32_t EFFECT_TICK = 0;

        // Unknown values play the tick.
        static int32_t GetEffect(Effects effect);
    };

    // Amplitude: 1..255 a strength, 0 the device's default, -1 or lower full strength, above 255
    // full strength. iosFeedback takes no part on Android. This and VibratePredefined log a
    // failure of the Java side and drop the pulse rather than stop the caller's frame.
    static void Vibrate(int64_t ms, int32_t amplitude, ImpactStyle iosFeedback = ImpactStyle::Light);
    // Plays a system effect, or calls notSupported on a device with a vibrator but without
    // predefined effects.
    static void VibratePredefined(PredefinedEffect::Effects effect,
                                  const std::function<void()>& notSupported = {});

    static bool SupportVibration() { return apiLevel > 25; }
    static bool SupportPredefined() { return apiLevel > 28; }

    // Idempotent once it has completed. A bridge failure is passed on as Engine::JavaException,
    // with every handle of the attempt released and the next call starting over.
    static void Initialize();
    static bool HasVibrator();
    static bool HasAmplitudeEffect();

    // The platform calls; they pass bridge failures on as Engine::JavaException.
    static void AndroidVibrate(int64_t ms, int32_t amplitude);
    static void AndroidVibrateLegacy(int64_t ms);
    static void AndroidPredefinedVibrate(PredefinedEffect::Effects effectId);

    // The host's own default vibration.
    static void Temp();

    static int32_t ApiLevel() { return apiLevel; }
    // The platform's DEFAULT_AMPLITUDE clamped into 1..255, except Android's -1 ("the device's own
    // strength"), which is kept as it is; 255 until initialised on API level 26 or more.
    static int32_t DefaultAmplitude() { return defaultAmplitude; }
    static bool Initialized() { return initialized; }

    // Back to the state before initialisation, releasing the two long-lived handles. The game
    // never calls it: the state lives for the process. Tests switching devices do.
    static void Reset();

private:
    static void Contained(const char* request, const std::function<void()>& body);

    static inline int32_t apiLevel = 1;
    static inline Engine::JavaHandle vibrator;
    static inline Engine::JavaHandle vibrationEffectClass;
    static inline bool initialized = false;
    static inline int32_t defaultAmplitude = 255;
};

}  // namespace Zorvane::GameKit

// Scene data names the effects, so the names must be known before any record field uses them.
namespace Engine {

template <>
struct EnumNames<Zorvane::GameKit::Haptic::PredefinedEffect::Effects> {
    using E = Zorvane::GameKit::Haptic::PredefinedEffect::Effects;
    static const std::vector<std::pair<E, std::string>>& Get() {
        static const std::vector<std::pair<E, std::string>> names{{E::Click, "Click"},
                                                                  {E::DoubleClick, "DoubleClick"},
                                                                  {E::HeavyClick, "HeavyClick"},
                                                                  {E::Tick, "Tick"}};
        return names;
    }
};

}  // namespace Engine

namespace Zorvane::GameKit {

class HapticAnchor : public Engine::Component {
public:
    class Effect {
    public:
        Effect() = default;
        Effect(std::string name, Haptic::PredefinedEffect::Effects predefinedEffect, float ms,
               int32_t amplitude, ImpactStyle iosFeedback)
            : name(std::move(name)),
              predefinedEffect(predefinedEffect),
              ms(ms),
              amplitude(amplitude),
              iosFeedback(iosFeedback) {}

        const std::string& Name() const { return name; }
        Haptic::PredefinedEffect::Effects PredefinedEffect() const { return predefinedEffect; }
        float MS() const { return ms; }
        int32_t Amplitude() const { return amplitude; }
        ImpactStyle IosFeedback() const { return iosFeedback; }

        static void Fields(Engine::RecordFields<Effect>& f) {
            f.Field("name", &Effect::name);
            f.Field("predefinedEffect", &Effect::predefinedEffect);
            f.Field("ms", &Effect::ms);
            f.Field("amplitude", &Effect::amplitude);
            f.Field("iosFeedback", &Effect::iosFeedback);
        }

    private:
        std::string name;
        Haptic::PredefinedEffect::Effects predefinedEffect = Haptic::PredefinedEffect::Effects::Tick;
        // The replacement pulse where the device has no predefined effects.
        float ms = 10;
        int32_t amplitude = 30;
        ImpactStyle iosFeedback = ImpactStyle::Light;
    };

    std::vector<Effect> effects;

    // Scene data binds these as "ActivateEffect" (index) and "ActivateEffectByName": the
    // registry tells operations apart by name only.
    void ActivateEffect(int32_t index);
    void ActivateEffect(const std::string& name);
};

}  // namespace Zorvane::GameKit
