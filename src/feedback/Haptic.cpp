// Haptic: the kit's vibration service over the host's Java bridge, and HapticAnchor, which plays
// a pulse from scene events.
// Sections: amplitudes and durations · Haptic (the setting, the device's abilities, the three
// kinds of call) · HapticAnchor.
#include "src/feedback/Haptic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "src/save/Settings.h"

namespace Zorvane::GameKit {

using Engine::JavaArg;
using Engine::JavaBridge;
using Engine::ScopedJavaHandle;

namespace {

// Android's DEFAULT_AMPLITUDE is no strength but the request "play at the device's own
// strength". Clamping it into 1..255 would turn a request for the default into the faintest
// pulse there is, so this value is kept and handed to createOneShot as it is.
constexpr int32_t PlatformDefaultAmplitude = -1;

int32_t ClampedDefault(int32_t platformDefault) {
    if (platformDefault == PlatformDefaultAmplitude) return platformDefault;
    return std::clamp(platformDefault, 1, 255);
}

// Truncation toward zero, made total: a float beyond the 64-bit range (or not a number) has no
// integer to truncate to, and converting it would be undefined.
int64_t TruncatedMs(float ms) {
    constexpr float limit = 9223372036854775808.0f;  // 2^63
    if (std::isnan(ms)) return 0;
    if (ms >= limit) return std::numeric_limits<int64_t>::max();
    if (ms < -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(ms);
}

}  // namespace

// ---- Haptic ------------------------------------------------------------------------

int32_t Haptic::PredefinedEffect::GetEffect(Effects effect) {
    switch (effect) {
        case Effects::Click:
            return EFFECT_CLICK;
        case Effects::DoubleClick:
            return EFFECT_DOUBLE_CLICK;
        case Effects::HeavyClick:
            return EFFECT_HEAVY_CLICK;
        default:
            return EFFECT_TICK;
    }
}

// The game's pulses come from frame callbacks and event handlers, where a failure would stop
// the whole frame; a pulse that cannot be played is logged and dropped there instead.
void Haptic::Contained(const char* request, const std::function<void()>& body) {
    try {
        body();
    } catch (const Engine::JavaException& e) {
        Engine::Log::Error(std::string("Haptic: ") + request + " dropped: " + e.what());
    }
}

void Haptic::Vibrate(int64_t ms, int32_t amplitude, ImpactStyle) {
    if (!Settings::Vibration()) return;
    Contained("Vibrate", [&] {
        Initialize();
        if (!HasVibrator()) return;
        if (!SupportVibration()) {
            AndroidVibrateLegacy(ms);
            return;
        }
        int32_t a = 255;
        if (HasAmplitudeEffect()) {
            int32_t c = std::clamp(amplitude, -1, 255);
            a = c == -1 ? 255 : c;
            if (a == 0) a = defaultAmplitude;
        }
        AndroidVibrate(ms, a);
    });
}

void Haptic::VibratePredefined(PredefinedEffect::Effects effect, const std::function<void()>& notSupported) {
    if (!Settings::Vibration()) return;
    bool fallback = false;
    Contained("VibratePredefined", [&] {
        Initialize();
        if (!HasVibrator()) return;
        if (SupportPredefined())
            AndroidPredefinedVibrate(effect);
        else
            fallback = true;
    });
    // Outside the guard: a failure of the caller's own fallback is not a failed predefined effect.
    if (fallback && notSupported) notSupported();
}

void Haptic::Initialize() {
    if (initialized) return;
    {
        ScopedJavaHandle version(JavaBridge::FindClass("android.os.Build$VERSION"));
        apiLevel = JavaBridge::GetStaticIntField(version.Get(), "SDK_INT");
    }
    // Every handle of the attempt is held in scope, so a step that throws releases them all; the
    // vibrator and the effect class are taken over only once every step has passed.
    ScopedJavaHandle playerClass(JavaBridge::FindClass(JavaBridge::PlayerClass));
    ScopedJavaHandle activity(JavaBridge::GetStaticObjectField(playerClass.Get(), "currentActivity"));
    ScopedJavaHandle service;
    if (activity)
        service = ScopedJavaHandle(
            JavaBridge::CallObjectMethod(activity.Get(), "getSystemService", {JavaArg::String("vibrator")}));

    ScopedJavaHandle effectClass;
    int32_t amplitude = defaultAmplitude;
    int32_t click = PredefinedEffect::EFFECT_CLICK, doubleClick = PredefinedEffect::EFFECT_DOUBLE_CLICK;
    int32_t heavyClick = PredefinedEffect::EFFECT_HEAVY_CLICK, tick = PredefinedEffect::EFFECT_TICK;
    if (SupportVibration()) {
        effectClass = ScopedJavaHandle(JavaBridge::FindClass("android.os.VibrationEffect"));
        amplitude = ClampedDefault(JavaBridge::GetStaticIntField(effectClass.Get(), "DEFAULT_AMPLITUDE"));
    }
    if (SupportPredefined()) {
        click = JavaBridge::GetStaticIntField(effectClass.Get(), "EFFECT_CLICK");
        doubleClick = JavaBridge::GetStaticIntField(effectClass.Get(), "EFFECT_DOUBLE_CLICK");
        heavyClick = JavaBridge::GetStaticIntField(effectClass.Get(), "EFFECT_HEAVY_CLICK");
        tick = JavaBridge::GetStaticIntField(effectClass.Get(), "EFFECT_TICK");
    }

    vibrator = service.Take();
    vibrationEffectClass = effectClass.Take();
    defaultAmplitude = amplitude;
    PredefinedEffect::EFFECT_CLICK = click;
    PredefinedEffect::EFFECT_DOUBLE_CLICK = doubleClick;
    PredefinedEffect::EFFECT_HEAVY_CLICK = heavyClick;
    PredefinedEffect::EFFECT_TICK = tick;
    initialized = true;
}

bool Haptic::HasVibrator() {
    return vibrator && JavaBridge::CallBooleanMethod(vibrator, "hasVibrator");
}

bool Haptic::HasAmplitudeEffect() {
    return HasVibrator() && SupportVibration() &&
           JavaBridge::CallBooleanMethod(vibrator, "hasAmplitudeControl");
}

void Haptic::AndroidVibrate(int64_t ms, int32_t amplitude) {
    ScopedJavaHandle effect(JavaBridge::CallStaticObjectMethod(vibrationEffectClass, "createOneShot",
                                                               {JavaArg::Long(ms), JavaArg::Int(amplitude)}));
    JavaBridge::CallVoidMethod(vibrator, "vibrate", {JavaArg::Object(effect.Get())});
}

void Haptic::AndroidVibrateLegacy(int64_t ms) {
    JavaBridge::CallVoidMethod(vibrator, "vibrate", {JavaArg::Long(ms)});
}

void Haptic::AndroidPredefinedVibrate(PredefinedEffect::Effects effectId) {
    ScopedJavaHandle effect(JavaBridge::CallStaticObjectMethod(
        vibrationEffectClass, "createPredefined", {JavaArg::Int(PredefinedEffect::GetEffect(effectId))}));
    JavaBridge::CallVoidMethod(vibrator, "vibrate", {JavaArg::Object(effect.Get())});
}

void Haptic::Temp() {
    JavaBridge::HostVibrate();
}

void Haptic::Reset() {
    JavaBridge::Release(vibrator);
    JavaBridge::Release(vibrationEffectClass);
    vibrator = {};
    vibrationEffectClass = {};
    apiLevel = 1;
    initialized = false;
    defaultAmplitude = 255;
    PredefinedEffect::EFFECT_CLICK = 0;
    PredefinedEffect::EFFECT_DOUBLE_CLICK = 0;
    PredefinedEffect::EFFECT_HEAVY_CLICK = 0;
    PredefinedEffect::EFFECT_TICK = 0;
}

// ---- HapticAnchor ------------------------------------------------------------------

void HapticAnchor::ActivateEffect(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= effects.size()) return;
    Haptic::VibratePredefined(effects[static_cast<size_t>(index)].PredefinedEffect(), [this, index] {
        // Read when the fallback runs, not copied when the request began.
        if (static_cast<size_t>(index) >= effects.size()) return;
        const Effect& e = effects[static_cast<size_t>(index)];
        Haptic::Vibrate(TruncatedMs(e.MS()), e.Amplitude(), e.IosFeedback());
    });
}

void HapticAnchor::ActivateEffect(const std::string& name) {
    for (size_t i = 0; i < effects.size(); i++)
        if (effects[i].Name() == name) {
            ActivateEffect(static_cast<int32_t>(i));
            return;
        }
}

static Engine::Registration<HapticAnchor> hapticAnchorType("HapticAnchor", [](auto& t) {
    t.Field("effects", &HapticAnchor::effects);
    t.Op("ActivateEffect", static_cast<void (HapticAnchor::*)(int32_t)>(&HapticAnchor::ActivateEffect));
    t.Op("ActivateEffectByName",
         static_cast<void (HapticAnchor::*)(const std::string&)>(&HapticAnchor::ActivateEffect));
});

}  // namespace Zorvane::GameKit
