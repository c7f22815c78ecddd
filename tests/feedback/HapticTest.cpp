#include "src/feedback/Haptic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/JavaBridge.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "src/save/Settings.h"

namespace Zorvane::GameKit {
namespace {

using Effects = Haptic::PredefinedEffect::Effects;
using Engine::JavaBridge;
using Engine::Log;
using Engine::SimulatedDevice;
using Engine::VibrationKind;
using Engine::VibrationRecord;

class HapticTest : public ::testing::Test {
protected:
    // Haptic may still hold handles from an earlier test, so it is reset before the device is
    // replaced. Vibration is switched on here because requests return without touching the device
    // while the setting is off.
    void SetUp() override {
        Engine::World::Get().Reset();
        Log::Clear();
        Log::SetPrinting(false);
        Settings::SetVibration(true);
        Haptic::Reset();
        SimulatedDevice::Configure(SimulatedDevice::Profile{});
    }
    void TearDown() override {
        Haptic::Reset();
        SimulatedDevice::Configure(SimulatedDevice::Profile{});
        Settings::SetVibration(true);
        Engine::World::Get().Reset();
        Log::SetPrinting(true);
    }

    // A fresh process on another device.
    static void Use(const std::string& device) {
        // Haptic goes back to its uninitialised state, so the next request reads the new device.
        // The settings and the log are left alone: a test that switched vibration off keeps it off
        // across this call, and one that searches the log clears it itself.
        Haptic::Reset();
        std::string error;
        // A fatal assertion returns from this helper only. A spec that cannot be parsed marks the
        // test as failed, but the calling test carries on.
        ASSERT_TRUE(SimulatedDevice::Configure(device, error)) << error;
    }

    // This refers to the device's own list, so it has to be read again after each request. The
    // table loops rely on configuring a device to start it empty: they expect exactly one entry
    // per row.
    static const std::vector<VibrationRecord>& Played() { return SimulatedDevice::Vibrations(); }
};

// ---- Vibrate -----------------------------------------------------------------------

TEST_F(HapticTest, VibrateFollowsTheDecisionTree) {
    struct Case {
        const char* device;
        int64_t ms;
        int32_t amplitude;
        std::optional<VibrationKind> kind;  // none: nothing is played
        // -1 is what the record shows for a legacy pulse, which carries no amplitude. The same
        // number also appears in one one-shot row, where it is Android's default amplitude passed
        // through.
        int32_t playedAmplitude = -1;
    };
    // With amplitude control, 1 to 255 pass unchanged and a negative or larger request becomes
    // 255, so -7 and 300 both play at 255. A requested -1 is treated as any other negative number,
    // not as the platform's default marker. Without amplitude control the result is 255 whatever
    // was asked, even for 0: "api=28,amplitude=0" with amplitude 0 plays 255 instead of the
    // default.
    const Case cases[] = {
        // Duration only up to API 25, whatever the amplitude; hasAmplitudeControl does not even
        // exist there, so asking it would fail.
        {"api=1", 25, 25, VibrationKind::Legacy},
        {"api=25", 25, 25, VibrationKind::Legacy},
        {"api=25,amplitude=1", 25, 200, VibrationKind::Legacy},
        // One-shots from 26 on.
        {"api=26", 10, 128, VibrationKind::OneShot, 128},
        {"api=26,amplitude=0", 10, 128, VibrationKind::OneShot, 255},
        {"api=28,amplitude=0", 10, 0, VibrationKind::OneShot, 255},
        {"api=29", 10, 128, VibrationKind::OneShot, 128},
        {"api=29", 10, 1, VibrationKind::OneShot, 1},
        {"api=29", 10, 255, VibrationKind::OneShot, 255},
        {"api=29", 10, -1, VibrationKind::OneShot, 255},
        {"api=29", 10, -7, VibrationKind::OneShot, 255},
        {"api=29", 10, 300, VibrationKind::OneShot, 255},
        {"api=30,amplitude=0", 10, 77, VibrationKind::OneShot, 255},
        {"api=30,amplitude=0", 10, 0, VibrationKind::OneShot, 255},
        // Amplitude 0 asks for the default: Android's own DEFAULT_AMPLITUDE (-1) is passed on as
        // the device's strength, any other platform value is clamped into 1..255.
        {"api=29", 10, 0, VibrationKind::OneShot, -1},
        {"api=26,defaultamplitude=100", 10, 0, VibrationKind::OneShot, 100},
        {"api=29,defaultamplitude=0", 10, 0, VibrationKind::OneShot, 1},
        {"api=29,defaultamplitude=-5", 10, 0, VibrationKind::OneShot, 1},
        {"api=29,defaultamplitude=999", 10, 0, VibrationKind::OneShot, 255},
        // No vibrator: nothing, silently.
        {"vibrator=0", 10, 128, std::nullopt},
        {"hasvibrator=0", 10, 128, std::nullopt},
        {"activity=0", 10, 128, std::nullopt},
        {"api=25,activity=0", 10, 128, std::nullopt},
        {"api=25,hasvibrator=0", 10, 128, std::nullopt},
    };
    for (const Case& c : cases) {
        // The rows share the same assertions, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string(c.device) + " ms " + std::to_string(c.ms) + " amplitude " +
                     std::to_string(c.amplitude));
        Use(c.device);
        // No explicit Initialize is needed: the first request after Use runs it.
        Haptic::Vibrate(c.ms, c.amplitude, ImpactStyle::Heavy);
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(JavaBridge::Errors().empty()) << JavaBridge::Errors().front().message;
        if (!c.kind) {
            EXPECT_TRUE(Played().empty());
            continue;
        }
        // This must be fatal, as the lines below index the first record. It also ends the whole
        // test, so later rows do not run after such a failure.
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_EQ(Played()[0].kind, *c.kind);
        EXPECT_EQ(Played()[0].ms, c.ms);
        EXPECT_EQ(Played()[0].amplitude, c.playedAmplitude);
    }
}

TEST_F(HapticTest, AbilitiesAreAskedOfTheVibrator) {
    struct Case {
        const char* device;
        bool hasVibrator;
        bool amplitudeEffect;
    };
    // Amplitude control counts only from API 26 on and only with a working vibrator:
    // "api=25,amplitude=1" still reports false. "vibrator=0" means there is no vibrator object at
    // all, while "hasvibrator=0" gives an object that answers no; both must end as no vibrator.
    const Case cases[] = {{"", true, true},
                          {"amplitude=0", true, false},
                          {"api=25", true, false},
                          {"api=25,amplitude=1", true, false},
                          {"hasvibrator=0", false, false},
                          {"activity=0", false, false},
                          {"vibrator=0", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Use(c.device);
        EXPECT_FALSE(Haptic::HasVibrator());  // no vibrator is known before initialisation
        Haptic::Initialize();
        EXPECT_EQ(Haptic::HasVibrator(), c.hasVibrator);
        EXPECT_EQ(Haptic::HasAmplitudeEffect(), c.amplitudeEffect);
        EXPECT_TRUE(JavaBridge::Errors().empty());
    }
}

// ---- VibratePredefined -------------------------------------------------------------

TEST_F(HapticTest, VibratePredefinedPlaysTheSystemEffectOrFallsBack) {
    // The fallback belongs to one case only: a vibrator is present but the API level is below 29.
    // Without a vibrator neither the effect nor the fallback runs, so callers cannot use the
    // fallback to detect missing hardware.
    enum class Outcome { Effect, Fallback, Nothing };
    struct Case {
        const char* device;
        Effects effect;
        Outcome outcome;
        // Rows that expect no effect leave this at -1; the loop moves on before comparing it for
        // them.
        int32_t effectId = -1;
    };
    // A value outside the enumeration is played as Tick: 7 on API 30 gives effect id 2. In the API
    // 33 rows the platform reports its own numbers, so HeavyClick has to come out as 12 and not as
    // 5.
    const Case cases[] = {
        {"api=25", Effects::Click, Outcome::Fallback},
        {"api=26", Effects::Click, Outcome::Fallback},
        {"api=28", Effects::HeavyClick, Outcome::Fallback},
        {"api=29", Effects::Click, Outcome::Effect, 0},
        {"api=29", Effects::DoubleClick, Outcome::Effect, 1},
        {"api=29", Effects::HeavyClick, Outcome::Effect, 5},
        {"api=29", Effects::Tick, Outcome::Effect, 2},
        {"api=30", static_cast<Effects>(7), Outcome::Effect, 2},
        // The ids are the platform's, read at initialisation, not the enumeration's values.
        {"api=33,click=10,doubleclick=11,heavyclick=12,tick=13", Effects::HeavyClick, Outcome::Effect, 12},
        {"api=33,click=10,doubleclick=11,heavyclick=12,tick=13", Effects::Click, Outcome::Effect, 10},
        {"activity=0", Effects::Click, Outcome::Nothing},
        {"vibrator=0", Effects::Click, Outcome::Nothing},
        {"hasvibrator=0", Effects::Click, Outcome::Nothing},
        {"api=25,vibrator=0", Effects::Click, Outcome::Nothing},
        {"api=25,hasvibrator=0", Effects::Click, Outcome::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " effect " + std::to_string(static_cast<int>(c.effect)));
        Use(c.device);
        int fallbacks = 0;
        // The lambda captures a local by reference, which works because the fallback is called
        // before VibratePredefined returns, not stored for later.
        Haptic::VibratePredefined(c.effect, [&] { fallbacks++; });
        EXPECT_TRUE(JavaBridge::Errors().empty());
        EXPECT_EQ(fallbacks, c.outcome == Outcome::Fallback ? 1 : 0);
        if (c.outcome != Outcome::Effect) {
            EXPECT_TRUE(Played().empty());
            continue;
        }
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_EQ(Played()[0].kind, VibrationKind::Predefined);
        EXPECT_EQ(Played()[0].effectId, c.effectId);
    }
}

// The fallback argument may be left out. API 27 has a vibrator but no predefined effects, so this
// is the path that would call it; the request still initialises Haptic and records no error.
TEST_F(HapticTest, VibratePredefinedWithoutFallbackDoesNothingWhereUnsupported) {
    Use("api=27");
    Haptic::VibratePredefined(Effects::Click);
    EXPECT_TRUE(Played().empty());
    EXPECT_TRUE(JavaBridge::Errors().empty());
    EXPECT_TRUE(Haptic::Initialized());
}

TEST_F(HapticTest, GetEffectMapsToTheIdsRead) {
    // The four ids differ from each other and from the usual 0, 1, 5 and 2, so a swapped or
    // hard-coded mapping shows up. An unknown value such as -3 maps to the Tick id, here 24.
    Use("api=29,click=21,doubleclick=22,heavyclick=23,tick=24");
    EXPECT_EQ(Haptic::PredefinedEffect::GetEffect(Effects::Click), 0);  // nothing read yet
    Haptic::Initialize();
    EXPECT_EQ(Haptic::PredefinedEffect::GetEffect(Effects::Click), 21);
    EXPECT_EQ(Haptic::PredefinedEffect::GetEffect(Effects::DoubleClick), 22);
    EXPECT_EQ(Haptic::PredefinedEffect::GetEffect(Effects::HeavyClick), 23);
    EXPECT_EQ(Haptic::PredefinedEffect::GetEffect(Effects::Tick), 24);
    EXPECT_EQ(Haptic::PredefinedEffect::GetEffect(static_cast<Effects>(-3)), 24);
}

// ---- the setting -------------------------------------------------------------------

TEST_F(HapticTest, VibrationSwitchedOffTouchesNothing) {
    // A device on which initialisation would fail: with the setting off not even that is tried.
    Use("missing=android.os.Build$VERSION");
    // This comes after Use, which does not change the setting. The setting is checked before
    // initialisation, so the broken device causes no error, no log entry and no handle.
    Settings::SetVibration(false);
    int fallbacks = 0;
    Haptic::Vibrate(10, 128, ImpactStyle::Light);
    Haptic::VibratePredefined(Effects::Click, [&] { fallbacks++; });
    EXPECT_EQ(fallbacks, 0);
    EXPECT_TRUE(Played().empty());
    EXPECT_TRUE(JavaBridge::Errors().empty());
    EXPECT_EQ(Log::ErrorCount(), 0);
    EXPECT_FALSE(Haptic::Initialized());
    EXPECT_EQ(Haptic::ApiLevel(), 1);
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);

    // API 27 would normally run the fallback, so a count of 0 here comes from the setting alone
    // and not from a failed initialisation.
    Use("api=27");
    Settings::SetVibration(false);
    Haptic::VibratePredefined(Effects::Click, [&] { fallbacks++; });
    EXPECT_EQ(fallbacks, 0);

    // Switching the setting back on takes effect at the next request, with no Reset in between.
    Settings::SetVibration(true);
    Haptic::Vibrate(10, 128, ImpactStyle::Light);
    EXPECT_EQ(Played().size(), 1u);
}

// ---- initialisation ----------------------------------------------------------------

TEST_F(HapticTest, InitialisationReadsTheDeviceOnce) {
    // These are the values that hold until a device has been read: API level 1 and a default
    // amplitude of 255, with nothing supported. A reset returns to them.
    EXPECT_FALSE(Haptic::Initialized());
    EXPECT_EQ(Haptic::ApiLevel(), 1);
    EXPECT_EQ(Haptic::DefaultAmplitude(), 255);
    EXPECT_FALSE(Haptic::SupportVibration());
    EXPECT_FALSE(Haptic::SupportPredefined());

    Use("api=29,defaultamplitude=128");
    Haptic::Initialize();
    EXPECT_TRUE(Haptic::Initialized());
    EXPECT_EQ(Haptic::ApiLevel(), 29);
    EXPECT_EQ(Haptic::DefaultAmplitude(), 128);
    EXPECT_TRUE(Haptic::SupportVibration());
    EXPECT_TRUE(Haptic::SupportPredefined());
    EXPECT_EQ(Haptic::PredefinedEffect::EFFECT_HEAVY_CLICK, 5);
    // The two handles are the vibrator and the effect class, both kept for later requests.
    EXPECT_EQ(JavaBridge::LiveHandles(), 2);
    Haptic::Initialize();
    EXPECT_EQ(JavaBridge::LiveHandles(), 2);  // not run again

    // Below 26 there is no effect class: the default stays, and so do the effect ids.
    Use("api=25,defaultamplitude=128");
    Haptic::Initialize();
    EXPECT_EQ(Haptic::ApiLevel(), 25);
    EXPECT_EQ(Haptic::DefaultAmplitude(), 255);
    EXPECT_EQ(Haptic::PredefinedEffect::EFFECT_HEAVY_CLICK, 0);
    EXPECT_TRUE(Haptic::SupportVibration() == false && Haptic::SupportPredefined() == false);

    // 26..28: the default is read, the ids are not.
    Use("api=28,defaultamplitude=300");
    Haptic::Initialize();
    EXPECT_EQ(Haptic::DefaultAmplitude(), 255);
    EXPECT_TRUE(Haptic::SupportVibration());
    EXPECT_FALSE(Haptic::SupportPredefined());
    EXPECT_EQ(Haptic::PredefinedEffect::EFFECT_HEAVY_CLICK, 0);
}

TEST_F(HapticTest, OnlyTheVibratorAndTheEffectClassOutliveTheRequests) {
    struct Case {
        const char* device;
        int kept;  // handles left once requests of every kind have run
    };
    // Two handles means vibrator plus effect class. API 25 has no effect class, so one is left;
    // without an activity or a vibrator object only the effect class is left; "api=25,activity=0"
    // has neither. "hasvibrator=0" still keeps two, because the vibrator object exists and merely
    // reports that it cannot vibrate.
    const Case cases[] = {
        {"api=30", 2},     {"api=29,amplitude=0", 2}, {"api=26", 2},       {"api=25", 1}, {"activity=0", 1},
        {"vibrator=0", 1}, {"api=25,activity=0", 0},  {"hasvibrator=0", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Use(c.device);
        // Three rounds make a handle lost per request visible as a growing count. The amplitudes
        // are 0, 40 and 80, so both the default and the explicit path run.
        for (int i = 0; i < 3; i++) {
            Haptic::Vibrate(10 + i, 40 * i, ImpactStyle::Light);
            // Below API 29 the fallback issues a second request from inside the first, so the
            // nested call's handles are counted as well.
            Haptic::VibratePredefined(Effects::Tick, [] { Haptic::Vibrate(12, 0, ImpactStyle::Medium); });
            Haptic::Temp();
        }
        EXPECT_EQ(JavaBridge::LiveHandles(), c.kept);
        EXPECT_TRUE(JavaBridge::Errors().empty());
        Haptic::Reset();
        EXPECT_EQ(JavaBridge::LiveHandles(), 0);  // the kept ones were exactly Haptic's two
        EXPECT_TRUE(JavaBridge::Errors().empty());
    }
}

TEST_F(HapticTest, FailedInitialisationReleasesItsHandlesAndStartsOverNextTime) {
    // Each entry is something initialisation looks up in Java, so each row makes it fail at a
    // different lookup. Even the Tick id is needed for a plain Vibrate, as all ids are read
    // together with the rest from API 29 on.
    const char* missing[] = {
        "android.os.Build$VERSION",
        JavaBridge::PlayerClass,
        "android.app.Activity.getSystemService",
        "android.os.VibrationEffect",
        "android.os.VibrationEffect.DEFAULT_AMPLITUDE",
        "android.os.VibrationEffect.EFFECT_TICK",
    };
    for (const char* name : missing) {
        SCOPED_TRACE(name);
        Use(std::string("missing=") + name);
        // The log is emptied for each row, or the message of an earlier row would satisfy the
        // check below.
        Log::Clear();
        // Vibrate catches the Java failure: the caller sees no exception, just a log line and one
        // recorded error.
        Haptic::Vibrate(10, 128, ImpactStyle::Light);
        EXPECT_TRUE(Played().empty());
        EXPECT_FALSE(Haptic::Initialized());
        EXPECT_EQ(JavaBridge::LiveHandles(), 0);
        EXPECT_EQ(JavaBridge::Errors().size(), 1u);
        EXPECT_TRUE(Log::Contains("Haptic: Vibrate dropped"));
        // What the failed attempt read is not kept either.
        EXPECT_EQ(Haptic::DefaultAmplitude(), 255);
        EXPECT_EQ(Haptic::PredefinedEffect::EFFECT_CLICK, 0);

        int fallbacks = 0;
        // A failed initialisation does not count as "unsupported", so the fallback stays silent
        // here too. The fallback answers a low API level, not an error.
        Haptic::VibratePredefined(Effects::Click, [&] { fallbacks++; });
        EXPECT_EQ(JavaBridge::Errors().size(), 2u);  // tried again from the start
        EXPECT_EQ(fallbacks, 0);
        EXPECT_EQ(JavaBridge::LiveHandles(), 0);

        // Called directly, the failure reaches the caller.
        EXPECT_THROW(Haptic::Initialize(), Engine::JavaException);
        EXPECT_EQ(JavaBridge::LiveHandles(), 0);
    }
}

TEST_F(HapticTest, InitialisationCompletesOnTheNextRequestOnceTheDeviceAllowsIt) {
    Use("missing=android.os.VibrationEffect.EFFECT_TICK");
    Haptic::Vibrate(10, 128, ImpactStyle::Light);
    EXPECT_FALSE(Haptic::Initialized());
    // Same process, the device is now whole (Haptic's state is not reset).
    SimulatedDevice::Configure(SimulatedDevice::Profile{});
    Haptic::Vibrate(10, 128, ImpactStyle::Light);
    EXPECT_TRUE(Haptic::Initialized());
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_EQ(Played()[0].amplitude, 128);
}

// ---- failures while playing --------------------------------------------------------

TEST_F(HapticTest, FailedPulseReleasesTheEffectAndIsDropped) {
    struct Case {
        const char* device;
        int64_t ms;
        bool predefined;
    };
    // Here initialisation succeeds and the pulse itself fails. The first two rows fail after an
    // effect object has been created, which is where a handle could be left behind. The ms column
    // means nothing for the predefined rows beyond the trace.
    const Case cases[] = {
        {"missing=android.os.Vibrator.vibrate", 10, false},  // vibrate fails after the effect exists
        {"missing=android.os.Vibrator.vibrate", 10, true},
        {"api=30", 0, false},  // createOneShot refuses 0 ms
        {"api=30", -5, false},
        {"missing=android.os.VibrationEffect.createPredefined", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " ms " + std::to_string(c.ms));
        Use(c.device);
        Log::Clear();
        int fallbacks = 0;
        if (c.predefined)
            Haptic::VibratePredefined(Effects::Click, [&] { fallbacks++; });
        else
            Haptic::Vibrate(c.ms, 100, ImpactStyle::Light);
        EXPECT_TRUE(Played().empty());
        // An error while playing a predefined effect drops the pulse and does not switch to the
        // fallback.
        EXPECT_EQ(fallbacks, 0);
        EXPECT_EQ(JavaBridge::Errors().size(), 1u);
        EXPECT_TRUE(
            Log::Contains(c.predefined ? "Haptic: VibratePredefined dropped" : "Haptic: Vibrate dropped"));
        EXPECT_TRUE(Haptic::Initialized());
        // Back to the vibrator and the effect class: the handle of the effect that could not be
        // played has been released.
        EXPECT_EQ(JavaBridge::LiveHandles(), 2);
    }
}

// The Android functions are the layer below Vibrate and VibratePredefined. They neither initialise
// nor catch, so a call made too early throws and leaves no handle.
TEST_F(HapticTest, PlatformCallsPassFailuresOn) {
    // Before initialisation there is no vibrator to call.
    EXPECT_THROW(Haptic::AndroidVibrateLegacy(10), Engine::JavaException);
    EXPECT_THROW(Haptic::AndroidVibrate(10, 100), Engine::JavaException);
    EXPECT_THROW(Haptic::AndroidPredefinedVibrate(Effects::Tick), Engine::JavaException);
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);

    Haptic::Initialize();
    EXPECT_THROW(Haptic::AndroidVibrate(10, 0), Engine::JavaException);  // no amplitude clamping here
    EXPECT_EQ(JavaBridge::LiveHandles(), 2);
    Haptic::AndroidVibrate(10, 7);
    Haptic::AndroidVibrateLegacy(33);
    // The refused call with amplitude 0 left no record, so the first entry is the pulse with
    // amplitude 7.
    ASSERT_EQ(Played().size(), 2u);
    EXPECT_EQ(Played()[0].amplitude, 7);
    EXPECT_EQ(Played()[1].kind, VibrationKind::Legacy);
    EXPECT_EQ(Played()[1].ms, 33);
}

TEST_F(HapticTest, TempAsksForTheHostsOwnVibration) {
    // Temp works without initialisation and releases whatever handles it used.
    Haptic::Temp();
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_EQ(Played()[0].kind, VibrationKind::HostDefault);
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);
}

// ---- HapticAnchor ------------------------------------------------------------------

class HapticAnchorTest : public HapticTest {
protected:
    // Fills the entries through the registry's field setter, which reports success as an empty
    // string. The checks are non-fatal because a fatal assertion cannot be used in a function that
    // returns a value; hence the null test before type is used. The object stays in the world
    // until the fixture resets it.
    static HapticAnchor* Anchor(const Engine::Json& effects) {
        auto* anchor = Engine::World::Get().CreateObject("anchor")->AddComponent<HapticAnchor>();
        const Engine::TypeInfo* type = Engine::Registry::Of<HapticAnchor>();
        EXPECT_NE(type, nullptr);
        if (type) {
            EXPECT_EQ(type->SetField(*anchor, "effects", effects), "");
        }
        return anchor;
    }
};

TEST_F(HapticAnchorTest, EntriesComeFromSceneData) {
    // Enumerations may be given by name or by number: predefinedEffect 1 is DoubleClick and
    // iosFeedback 1 is Medium. Fields left out keep their defaults, which the "tap" entry shows:
    // Tick, 10 ms, amplitude 30 and Light.
    Engine::Json scene = Engine::Json::parse(R"({"objects": [{"id": "pad", "components": [
        {"type": "HapticAnchor", "effects": [
            {"name": "bump", "predefinedEffect": "HeavyClick", "ms": 12.5, "amplitude": 80, "iosFeedback": "Heavy"},
            {"name": "tap"},
            {"predefinedEffect": 1, "iosFeedback": 1}]}]}]})");
    auto built = Engine::SceneData::Build(scene, "haptics.json");
    ASSERT_TRUE(built.ok) << built.error;
    Engine::World::Get().Activate(built.roots[0]);
    auto* anchor = built.roots[0]->GetComponent<HapticAnchor>();
    ASSERT_NE(anchor, nullptr);
    ASSERT_EQ(anchor->effects.size(), 3u);
    const auto& bump = anchor->effects[0];
    EXPECT_EQ(bump.Name(), "bump");
    EXPECT_EQ(bump.PredefinedEffect(), Effects::HeavyClick);
    EXPECT_FLOAT_EQ(bump.MS(), 12.5f);
    EXPECT_EQ(bump.Amplitude(), 80);
    EXPECT_EQ(bump.IosFeedback(), ImpactStyle::Heavy);
    const auto& tap = anchor->effects[1];
    EXPECT_EQ(tap.Name(), "tap");
    EXPECT_EQ(tap.PredefinedEffect(), Effects::Tick);
    EXPECT_FLOAT_EQ(tap.MS(), 10.0f);
    EXPECT_EQ(tap.Amplitude(), 30);
    EXPECT_EQ(tap.IosFeedback(), ImpactStyle::Light);
    EXPECT_EQ(anchor->effects[2].Name(), "");
    EXPECT_EQ(anchor->effects[2].PredefinedEffect(), Effects::DoubleClick);
    EXPECT_EQ(anchor->effects[2].IosFeedback(), ImpactStyle::Medium);

    // An unknown field makes the whole build fail, and the error names the field, so a typing
    // mistake in a scene does not pass silently.
    Engine::Json bad = Engine::Json::parse(
        R"({"objects": [{"id": "pad", "components": [{"type": "HapticAnchor", "effects": [{"strength": 3}]}]}]})");
    auto refused = Engine::SceneData::Build(bad, "bad.json");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("strength"), std::string::npos) << refused.error;
}

TEST_F(HapticAnchorTest, DefaultEntryPlaysByDevice) {
    struct Case {
        const char* device;
        VibrationKind kind;
        int64_t ms;
        int32_t amplitude;
        int32_t effectId;
    };
    // An entry tries its predefined effect first and uses its own duration and amplitude as the
    // fallback. API 27 therefore plays 10 ms at 30, or at 255 without amplitude control, while API
    // 30 plays the Tick id the platform reports. Predefined records show 0 ms and amplitude -1,
    // since they carry neither.
    const Case cases[] = {
        {"api=27", VibrationKind::OneShot, 10, 30, -1},
        {"api=27,amplitude=0", VibrationKind::OneShot, 10, 255, -1},
        {"api=25", VibrationKind::Legacy, 10, -1, -1},
        {"api=30", VibrationKind::Predefined, 0, -1, 2},
        {"api=30,tick=9", VibrationKind::Predefined, 0, -1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Use(c.device);
        // One entry without any fields, so everything played comes from the defaults.
        HapticAnchor* anchor = Anchor(Engine::Json::array({Engine::Json::object()}));
        anchor->ActivateEffect(0);
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_EQ(Played()[0].kind, c.kind);
        EXPECT_EQ(Played()[0].ms, c.ms);
        EXPECT_EQ(Played()[0].amplitude, c.amplitude);
        EXPECT_EQ(Played()[0].effectId, c.effectId);
    }
}

TEST_F(HapticAnchorTest, ReplacementDurationIsTruncatedTowardZero) {
    struct Case {
        const char* device;
        double ms;
        int64_t played;
    };
    // These devices are below API 29 because the duration matters only in the fallback. 12.9
    // becomes 12, and -3.7 becomes -3 rather than -4. Negative durations use API 25, where the
    // legacy call takes them; a one-shot would refuse them and nothing would be played.
    const Case cases[] = {
        {"api=27", 12.9, 12},
        {"api=27", 1.5, 1},
        {"api=25", -3.7, -3},
        // Beyond the 64-bit range the pulse is as long as it can be, not undefined.
        {"api=25", 1e30, std::numeric_limits<int64_t>::max()},
        {"api=25", -1e30, std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms));
        Use(c.device);
        HapticAnchor* anchor = Anchor(Engine::Json::array({{{"ms", c.ms}}}));
        anchor->ActivateEffect(0);
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_EQ(Played()[0].ms, c.played);
    }
}

TEST_F(HapticAnchorTest, IndexOutOfRangeDoesNothing) {
    Use("api=27");
    HapticAnchor* anchor = Anchor(Engine::Json::array({{{"name", "a"}}, {{"name", "b"}}}));
    // With two entries, 2 is the first index past the end. The index is checked before Haptic is
    // asked for anything, so even initialisation does not happen.
    for (int32_t index :
         {-1, 2, 3, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(index);
        anchor->ActivateEffect(index);
        EXPECT_TRUE(Played().empty());
        EXPECT_FALSE(Haptic::Initialized());
    }
    anchor->ActivateEffect(1);
    EXPECT_EQ(Played().size(), 1u);

    HapticAnchor* empty = Anchor(Engine::Json::array());
    empty->ActivateEffect(0);
    // Still the single pulse from index 1; the empty anchor added nothing.
    EXPECT_EQ(Played().size(), 1u);
}

TEST_F(HapticAnchorTest, NamesFindTheFirstExactMatch) {
    Use("api=30");
    HapticAnchor* anchor = Anchor(Engine::Json::parse(R"([
        {"name": "hit", "predefinedEffect": "Click"},
        {"name": "hit", "predefinedEffect": "HeavyClick"},
        {"name": "soft", "predefinedEffect": "DoubleClick"}])"));
    struct Case {
        const char* name;
        int32_t effectId;  // -1: nothing played
    };
    // Two entries are called "hit"; the first wins, giving Click's id 0 and not HeavyClick's 5.
    // Case and trailing spaces count, and an empty name matches none of these entries.
    const Case cases[] = {{"hit", 0}, {"soft", 1}, {"Hit", -1}, {"hit ", -1}, {"", -1}, {"missing", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device and the anchor stay the same for all rows, so the record is emptied by hand
        // before each one.
        SimulatedDevice::ClearVibrations();
        anchor->ActivateEffect(std::string(c.name));
        if (c.effectId < 0) {
            EXPECT_TRUE(Played().empty());
            continue;
        }
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_EQ(Played()[0].effectId, c.effectId);
    }
}

TEST_F(HapticAnchorTest, ScenesBindTheOperations) {
    Use("api=27");
    HapticAnchor* anchor =
        Anchor(Engine::Json::parse(R"([{"name": "a", "ms": 11}, {"name": "b", "ms": 22}])"));
    const Engine::TypeInfo* type = Engine::Registry::Find("HapticAnchor");
    ASSERT_NE(type, nullptr);
    // Scenes reach the two overloads under separate names, by index and by name. An argument of
    // the wrong type makes Call return false and plays nothing, which is why two pulses are
    // expected after three calls.
    EXPECT_TRUE(type->Call(*anchor, "ActivateEffect", 1));
    EXPECT_TRUE(type->Call(*anchor, "ActivateEffectByName", "a"));
    EXPECT_FALSE(type->Call(*anchor, "ActivateEffect", "a"));
    ASSERT_EQ(Played().size(), 2u);
    EXPECT_EQ(Played()[0].ms, 22);
    EXPECT_EQ(Played()[1].ms, 11);
}

TEST_F(HapticAnchorTest, VibrationSwitchedOffSilencesTheAnchor) {
    // With the setting on, this device would play a legacy pulse through the fallback, so silence
    // here comes from the setting.
    Use("api=25");
    HapticAnchor* anchor = Anchor(Engine::Json::array({{{"name", "a"}}}));
    Settings::SetVibration(false);
    anchor->ActivateEffect(0);
    anchor->ActivateEffect(std::string("a"));
    EXPECT_TRUE(Played().empty());
    EXPECT_FALSE(Haptic::Initialized());
}

}  // namespace
}  // namespace Zorvane::GameKit
