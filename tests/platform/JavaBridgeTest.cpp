/*
 * Drives a simulated Android device through JavaBridge and checks what Java calls would show:
 * which classes and members exist, what calls return and which exception they raise. A settings
 * text sets the device profile, lookups then go against that profile and hand out counted handles,
 * and accepted vibrate calls end in a recorded list and, if the device has the hardware, in a
 * rumble event. Profile, handles, errors and vibrations are shared by the whole process. Switching
 * devices drops the last three, so handles must be fetched again after a switch.
 */
#include "engine/platform/JavaBridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace Engine {
namespace {

// Puts each test on the default device with an empty, silent log. The tests count handles, errors
// and vibrations from zero, which relies on Configure dropping those of the device before.
class JavaBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Clear();
        Log::SetPrinting(false);
        SimulatedDevice::Configure(SimulatedDevice::Profile{});
    }
    void TearDown() override {
        SimulatedDevice::Configure(SimulatedDevice::Profile{});
        // Listeners are objects on a test's stack, and a fatal assertion leaves the test before
        // its own Remove. Clearing here keeps the event from calling a dead listener in a later
        // test.
        SimulatedDevice::Rumble().Clear();
        Log::SetPrinting(true);
    }

    // A refused text is reported as a failure together with its reason. The assertion returns from
    // Use alone, so the calling test runs on with the device that was set before.
    static void Use(const std::string& settings) {
        std::string error;
        ASSERT_TRUE(SimulatedDevice::Configure(settings, error)) << error;
    }

    // The class name of what `call` raises, "" when it returns normally.
    static std::string Raised(const std::function<void()>& call) {
        // Other exception types pass through to the test framework and fail the test, so they
        // can't be taken for a Java error. An expected "" therefore means that the call went
        // through.
        try {
            call();
        } catch (const JavaException& e) {
            return e.ClassName();
        }
        return "";
    }

    // The class handle lives just for the read and goes back even when the field lookup throws, so
    // this can be wrapped in Raised without changing LiveHandles.
    static int32_t StaticInt(const std::string& cls, const std::string& field) {
        ScopedJavaHandle c(JavaBridge::FindClass(cls));
        return JavaBridge::GetStaticIntField(c.Get(), field);
    }

    // The caller owns the returned handle and has to release it, which the tests do by putting it
    // into a ScopedJavaHandle. The service is asked of the activity, so the profile needs both an
    // activity and a vibrator for a usable result.
    static JavaHandle Vibrator() {
        ScopedJavaHandle activity(JavaBridge::CurrentActivity());
        return JavaBridge::CallObjectMethod(activity.Get(), "getSystemService",
                                            {JavaArg::String("vibrator")});
    }
};

// ---- device settings ---------------------------------------------------------------

TEST_F(JavaBridgeTest, EmptySettingsGiveTheDefaultDevice) {
    // A device unlike the default comes first. Without it the test would also pass if an empty
    // text simply left the current profile alone.
    Use("api=21,activity=0");
    Use("");
    const auto& p = SimulatedDevice::Current();
    EXPECT_EQ(p.api, 30);
    EXPECT_TRUE(p.activity);
    EXPECT_TRUE(p.vibrator);
    EXPECT_TRUE(p.hasVibrator);
    EXPECT_TRUE(p.amplitudeControl);
    // Android's own constants.
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "DEFAULT_AMPLITUDE"), -1);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_CLICK"), 0);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_DOUBLE_CLICK"), 1);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_HEAVY_CLICK"), 5);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_TICK"), 2);
}

TEST_F(JavaBridgeTest, SettingsTextSetsTheProfile) {
    // Spaces around keys and values and a comma at the end are accepted, and a switch may be
    // written as 1 and 0 or as true and false.
    Use(" api = 26 , vibrator=1,amplitude=0, activity=true,hasvibrator=false,");
    auto p = SimulatedDevice::Current();
    EXPECT_EQ(p.api, 26);
    EXPECT_TRUE(p.activity);
    EXPECT_TRUE(p.vibrator);
    EXPECT_FALSE(p.hasVibrator);
    EXPECT_FALSE(p.amplitudeControl);

    // None of these numbers is Android's own value, so a lookup that ignored the settings and
    // answered with the built-in constant, such as 0 for EFFECT_CLICK, would fail here.
    Use("api=31,defaultamplitude=128,click=11,doubleclick=12,heavyclick=13,tick=14");
    EXPECT_EQ(StaticInt("android.os.Build$VERSION", "SDK_INT"), 31);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "DEFAULT_AMPLITUDE"), 128);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_CLICK"), 11);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_DOUBLE_CLICK"), 12);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_HEAVY_CLICK"), 13);
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_TICK"), 14);
}

TEST_F(JavaBridgeTest, RefusedSettingsNameTheProblemAndKeepTheDevice) {
    struct Case {
        const char* text;
        // A part that the error text must contain; the wording around it is free to change.
        const char* inError;
    };
    const Case cases[] = {
        {"api=0", "api"},
        {"api=abc", "'abc'"},
        {"api=26x", "'26x'"},
        {"api=", "api"},
        {"vibrator=2", "vibrator"},
        {"volume=3", "unknown device setting 'volume'"},
        {"api", "key=value"},
        {"missing=", "missing"},
        {"missing=android.os.Nothing", "android.os.Nothing"},
        // The effect class does not exist below 26, so it cannot be taken away either.
        {"api=25,missing=android.os.VibrationEffect", "android.os.VibrationEffect"},
    };
    // Differs from the default device in two values, so a refusal that reset the profile would
    // show. It must not apply half a text either: the last case begins with a valid api=25, and 27
    // has to remain.
    Use("api=27,amplitude=0");
    // Taken after Use, because setting a device drops the handles held before it.
    ScopedJavaHandle held(JavaBridge::FindClass("android.os.Vibrator"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(SimulatedDevice::Configure(c.text, error));
        EXPECT_NE(error.find(c.inError), std::string::npos) << error;
        EXPECT_EQ(SimulatedDevice::Current().api, 27);
        EXPECT_FALSE(SimulatedDevice::Current().amplitudeControl);
        EXPECT_EQ(JavaBridge::LiveHandles(), 1);  // a refused text does not switch devices
    }
}

TEST_F(JavaBridgeTest, MissingTakesAwayClassesAndMembers) {
    // The key may be repeated. Its value is a class name, or a class name followed by a dot and a
    // member; in the second form the other members stay, so EFFECT_CLICK still reads 0.
    Use("missing=android.os.VibrationEffect.EFFECT_TICK,missing=android.os.Vibrator.vibrate");
    EXPECT_EQ(StaticInt("android.os.VibrationEffect", "EFFECT_CLICK"), 0);
    EXPECT_EQ(Raised([] { StaticInt("android.os.VibrationEffect", "EFFECT_TICK"); }),
              "java.lang.NoSuchFieldError");
    ScopedJavaHandle vibrator(Vibrator());
    // Every overload goes.
    EXPECT_EQ(Raised([&] { JavaBridge::CallVoidMethod(vibrator.Get(), "vibrate", {JavaArg::Long(5)}); }),
              "java.lang.NoSuchMethodError");
    EXPECT_TRUE(JavaBridge::CallBooleanMethod(vibrator.Get(), "hasVibrator"));

    // This switch also kills the handle in vibrator, so nothing below may call through it.
    Use("missing=android.os.VibrationEffect");
    EXPECT_EQ(Raised([] { JavaBridge::FindClass("android.os.VibrationEffect"); }),
              "java.lang.ClassNotFoundException");
}

// ---- classes and fields ------------------------------------------------------------

TEST_F(JavaBridgeTest, MembersAppearAtTheApiLevelsAndroidAddedThem) {
    struct Case {
        int api;
        bool effectClass;  // VibrationEffect, DEFAULT_AMPLITUDE, createOneShot
        bool predefined;   // EFFECT_*, createPredefined
    };
    // The cases stand on both sides of each step: 25 and 26 for the effect class, 28 and 29 for
    // the predefined effects. Levels 1 and 34 check that nothing changes far away from the steps.
    const Case cases[] = {{1, false, false}, {25, false, false}, {26, true, false},
                          {28, true, false}, {29, true, true},   {34, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("api " + std::to_string(c.api));
        Use("api=" + std::to_string(c.api));
        EXPECT_EQ(StaticInt("android.os.Build$VERSION", "SDK_INT"), c.api);

        // Declared inside the loop so that it is released before the next Use switches the device.
        ScopedJavaHandle vibrator(Vibrator());
        // hasAmplitudeControl came to Android together with VibrationEffect, so it follows the
        // same flag: at 25 the lookup raises NoSuchMethodError, at 26 the call returns and Raised
        // gives "".
        EXPECT_EQ(Raised([&] { JavaBridge::CallBooleanMethod(vibrator.Get(), "hasAmplitudeControl"); }),
                  c.effectClass ? "" : "java.lang.NoSuchMethodError");
        if (!c.effectClass) {
            EXPECT_EQ(Raised([] { JavaBridge::FindClass("android.os.VibrationEffect"); }),
                      "java.lang.ClassNotFoundException");
            // Without the class there is no handle through which its members could be asked for.
            continue;
        }
        ScopedJavaHandle effects(JavaBridge::FindClass("android.os.VibrationEffect"));
        EXPECT_EQ(Raised([&] { JavaBridge::GetStaticIntField(effects.Get(), "DEFAULT_AMPLITUDE"); }), "");
        EXPECT_EQ(Raised([&] { JavaBridge::GetStaticIntField(effects.Get(), "EFFECT_TICK"); }),
                  c.predefined ? "" : "java.lang.NoSuchFieldError");
        EXPECT_EQ(Raised([&] {
                      // 2 is the default value of EFFECT_TICK and so a valid id, which leaves the
                      // missing method as the expected cause of an exception. On levels that have
                      // the method, the scoped handle gives the created effect back.
                      ScopedJavaHandle e(JavaBridge::CallStaticObjectMethod(effects.Get(), "createPredefined",
                                                                            {JavaArg::Int(2)}));
                  }),
                  c.predefined ? "" : "java.lang.NoSuchMethodError");
    }
}

TEST_F(JavaBridgeTest, FieldsAreFoundByNameAndType) {
    ScopedJavaHandle version(JavaBridge::FindClass("android.os.Build$VERSION"));
    ScopedJavaHandle player(JavaBridge::FindClass(JavaBridge::PlayerClass));
    // The type asked for is part of the lookup, as with a JNI signature. SDK_INT exists but is an
    // int, so asking for an object fails just as if there were no such field.
    EXPECT_EQ(Raised([&] { JavaBridge::GetStaticObjectField(version.Get(), "SDK_INT"); }),
              "java.lang.NoSuchFieldError");
    EXPECT_EQ(Raised([&] { JavaBridge::GetStaticIntField(player.Get(), "currentActivity"); }),
              "java.lang.NoSuchFieldError");
    // Names are compared with their case.
    EXPECT_EQ(Raised([&] { JavaBridge::GetStaticIntField(version.Get(), "sdk_int"); }),
              "java.lang.NoSuchFieldError");
    ScopedJavaHandle activity(JavaBridge::CurrentActivity());
    EXPECT_EQ(Raised([&] { JavaBridge::GetObjectField(activity.Get(), "mWindow"); }),
              "java.lang.NoSuchFieldError");
    // Instance fields are read from objects, static ones from classes.
    EXPECT_EQ(Raised([&] { JavaBridge::GetObjectField(player.Get(), "currentActivity"); }),
              "java.lang.IllegalArgumentException");
    // The kind of handle is judged before the field: the activity has no SDK_INT either, yet the
    // error is IllegalArgumentException and not NoSuchFieldError.
    EXPECT_EQ(Raised([&] { JavaBridge::GetStaticIntField(activity.Get(), "SDK_INT"); }),
              "java.lang.IllegalArgumentException");
}

TEST_F(JavaBridgeTest, ActivityAndVibratorServiceFollowTheProfile) {
    struct Case {
        const char* device;
        bool activity;
        bool service;
    };
    const Case cases[] = {{"", true, true}, {"activity=0", false, false}, {"vibrator=0", true, false}};
    // Each text starts from the defaults and not from the device before it. The last case names
    // just the vibrator, and the activity that the case before took away is back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Use(c.device);
        ScopedJavaHandle activity(JavaBridge::CurrentActivity());
        // Fatal, because the calls below would otherwise go through a null handle.
        ASSERT_EQ(static_cast<bool>(activity), c.activity);
        // The player class it was read from is released again.
        EXPECT_EQ(JavaBridge::LiveHandles(), c.activity ? 1 : 0);
        if (!c.activity) continue;
        EXPECT_EQ(JavaBridge::ClassOf(activity.Get()), "android.app.Activity");
        ScopedJavaHandle service(
            JavaBridge::CallObjectMethod(activity.Get(), "getSystemService", {JavaArg::String("vibrator")}));
        EXPECT_EQ(static_cast<bool>(service), c.service);
        if (c.service) {
            EXPECT_EQ(JavaBridge::ClassOf(service.Get()), "android.os.Vibrator");
        }
        // A service the device doesn't offer comes back as a null handle, with no exception, as
        // getSystemService does on Android. Callers have to test the handle before they use it.
        ScopedJavaHandle audio(
            JavaBridge::CallObjectMethod(activity.Get(), "getSystemService", {JavaArg::String("audio")}));
        EXPECT_FALSE(audio);
    }
}

TEST_F(JavaBridgeTest, VibratorAnswersItsAbilities) {
    struct Case {
        const char* device;
        bool hasVibrator;
        bool amplitude;
    };
    // The last case shows that the two answers are independent: amplitude control is reported as
    // the profile says, even on a device whose hasVibrator is false.
    const Case cases[] = {
        {"", true, true}, {"amplitude=0", true, false}, {"hasvibrator=0,amplitude=1", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Use(c.device);
        ScopedJavaHandle vibrator(Vibrator());
        EXPECT_EQ(JavaBridge::CallBooleanMethod(vibrator.Get(), "hasVibrator"), c.hasVibrator);
        EXPECT_EQ(JavaBridge::CallBooleanMethod(vibrator.Get(), "hasAmplitudeControl"), c.amplitude);
    }
}

// ---- failing calls -----------------------------------------------------------------

TEST_F(JavaBridgeTest, WrongCallsFailLikeJavaExceptionsAndLeakNothing) {
    ScopedJavaHandle activity(JavaBridge::CurrentActivity());
    ScopedJavaHandle vibrator(Vibrator());
    ScopedJavaHandle effects(JavaBridge::FindClass("android.os.VibrationEffect"));
    ScopedJavaHandle vibratorClass(JavaBridge::FindClass("android.os.Vibrator"));
    // Plain copies for the lambdas below. The scoped handles keep the ownership and are destroyed
    // after the table, so the copies stay valid in each case.
    JavaHandle v = vibrator.Get(), e = effects.Get();
    // Returns a call to be made later, so that the exception is raised inside Raised and not while
    // the table is built. Scoping the result means that a call which succeeds against expectation
    // doesn't keep a handle.
    auto oneShot = [e](JavaArg ms, JavaArg amplitude) {
        return [e, ms, amplitude] {
            ScopedJavaHandle h(JavaBridge::CallStaticObjectMethod(e, "createOneShot", {ms, amplitude}));
        };
    };
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* raises;
    };
    // The argument types pick the overload first, and the values are checked after that. A
    // duration of Int 10 finds no createOneShot and raises NoSuchMethodError, while Long 0 finds
    // it and raises IllegalArgumentException. An amplitude is 1 to 255, or -1 for the default, so
    // 0, 256 and -2 are the nearest values outside.
    const std::vector<Case> cases = {
        {"int where a long is expected",
         [v] { JavaBridge::CallVoidMethod(v, "vibrate", {JavaArg::Int(10)}); },
         "java.lang.NoSuchMethodError"},
        {"no arguments", [v] { JavaBridge::CallVoidMethod(v, "vibrate"); }, "java.lang.NoSuchMethodError"},
        {"unknown method", [v] { JavaBridge::CallVoidMethod(v, "buzz", {JavaArg::Long(10)}); },
         "java.lang.NoSuchMethodError"},
        {"wrong return type", [v] { JavaBridge::CallBooleanMethod(v, "vibrate", {JavaArg::Long(10)}); },
         "java.lang.NoSuchMethodError"},
        {"object of another class",
         [v, a = activity.Get()] { JavaBridge::CallVoidMethod(v, "vibrate", {JavaArg::Object(a)}); },
         "java.lang.NoSuchMethodError"},
        {"null effect", [v] { JavaBridge::CallVoidMethod(v, "vibrate", {JavaArg::Object(JavaHandle())}); },
         "java.lang.NullPointerException"},
        {"call on null", [] { JavaBridge::CallVoidMethod(JavaHandle(), "vibrate", {JavaArg::Long(10)}); },
         "java.lang.NullPointerException"},
        {"instance call on a class",
         [c = vibratorClass.Get()] { JavaBridge::CallBooleanMethod(c, "hasVibrator"); },
         "java.lang.IllegalArgumentException"},
        {"static call on an object",
         [v] { ScopedJavaHandle h(JavaBridge::CallStaticObjectMethod(v, "createOneShot", {})); },
         "java.lang.IllegalArgumentException"},
        {"static call with int duration", oneShot(JavaArg::Int(10), JavaArg::Int(5)),
         "java.lang.NoSuchMethodError"},
        {"zero duration", oneShot(JavaArg::Long(0), JavaArg::Int(5)), "java.lang.IllegalArgumentException"},
        {"amplitude 0", oneShot(JavaArg::Long(10), JavaArg::Int(0)), "java.lang.IllegalArgumentException"},
        {"amplitude 256", oneShot(JavaArg::Long(10), JavaArg::Int(256)),
         "java.lang.IllegalArgumentException"},
        {"amplitude -2", oneShot(JavaArg::Long(10), JavaArg::Int(-2)), "java.lang.IllegalArgumentException"},
        {"unknown effect id",
         [e] {
             ScopedJavaHandle h(
                 JavaBridge::CallStaticObjectMethod(e, "createPredefined", {JavaArg::Int(99)}));
         },
         "java.lang.IllegalArgumentException"},
        {"waveform of unequal arrays",
         [e] {
             // Two timings but one amplitude: the arrays are read in pairs, so their lengths must
             // agree.
             ScopedJavaHandle h(JavaBridge::CallStaticObjectMethod(
                 e, "createWaveform",
                 {JavaArg::LongArray({10, 20}), JavaArg::IntArray({100}), JavaArg::Int(-1)}));
         },
         "java.lang.IllegalArgumentException"},
        {"waveform repeat past the end",
         [v] {
             // The last argument is an index into the timings, or -1 to play once. With two
             // timings 0 and 1 are valid, and 2 is the first index past the end.
             JavaBridge::CallVoidMethod(v, "vibrate", {JavaArg::LongArray({0, 10}), JavaArg::Int(2)});
         },
         "java.lang.ArrayIndexOutOfBoundsException"},
    };
    // The four scoped handles above are live by now, so each case is held against this count and
    // not against zero.
    const int live = JavaBridge::LiveHandles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The error list grows from case to case and is compared with its size before the call.
        // The log is cleared instead, so its count can be checked as exactly 1.
        size_t errors = JavaBridge::Errors().size();
        Log::Clear();
        EXPECT_EQ(Raised(c.call), c.raises);
        // Fatal, because back() on an empty list is undefined.
        ASSERT_EQ(JavaBridge::Errors().size(), errors + 1);
        EXPECT_EQ(JavaBridge::Errors().back().className, c.raises);
        EXPECT_EQ(Log::ErrorCount(), 1);
        EXPECT_TRUE(Log::Contains(c.raises));
        EXPECT_EQ(JavaBridge::LiveHandles(), live);
    }
    // A refused call has to fail before it reaches the recording. The case with the wrong return
    // type, for one, passes a valid 10 ms and must still leave no pulse.
    EXPECT_TRUE(SimulatedDevice::Vibrations().empty());
}

TEST_F(JavaBridgeTest, UnknownClassIsRecordedAndLogged) {
    EXPECT_EQ(Raised([] { JavaBridge::FindClass("android.os.Nope"); }), "java.lang.ClassNotFoundException");
    ASSERT_EQ(JavaBridge::Errors().size(), 1u);
    // The message is the requested class name alone; the name of the exception is kept apart in
    // className.
    EXPECT_EQ(JavaBridge::Errors()[0].message, "android.os.Nope");
    EXPECT_TRUE(Log::Contains("android.os.Nope"));
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);
}

// ---- handles -----------------------------------------------------------------------

TEST_F(JavaBridgeTest, HandlesAreCountedUntilReleased) {
    JavaHandle a = JavaBridge::FindClass("android.os.Vibrator");
    // A lookup makes a new handle even for a class that already has one, so each result needs its
    // own Release.
    JavaHandle b = JavaBridge::FindClass("android.os.Vibrator");
    EXPECT_NE(a, b);
    EXPECT_EQ(JavaBridge::LiveHandles(), 2);
    JavaBridge::Release(a);
    EXPECT_EQ(JavaBridge::LiveHandles(), 1);
    // Asking a dead handle for its class gives "" and adds no error. The two errors counted below
    // come from the field read and the second release.
    EXPECT_EQ(JavaBridge::ClassOf(a), "");
    EXPECT_EQ(JavaBridge::ClassOf(b), "android.os.Vibrator");

    // A released handle is dead: using it fails, releasing it again is noted but harmless.
    EXPECT_EQ(Raised([a] { JavaBridge::GetStaticIntField(a, "SDK_INT"); }), "InvalidHandle");
    JavaBridge::Release(a);
    EXPECT_EQ(JavaBridge::Errors().back().className, "InvalidHandle");
    EXPECT_EQ(JavaBridge::Errors().size(), 2u);
    EXPECT_EQ(JavaBridge::LiveHandles(), 1);
    // Releasing a null handle adds no error, so code may release without testing for null first.
    JavaBridge::Release(JavaHandle());
    EXPECT_EQ(JavaBridge::Errors().size(), 2u);
    JavaBridge::Release(b);
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);
}

TEST_F(JavaBridgeTest, ScopedHandleReleasesOnEveryPath) {
    // The exception unwinds past cls, whose destructor gives the handle back before Raised returns
    // the name.
    EXPECT_EQ(Raised([] {
                  ScopedJavaHandle cls(JavaBridge::FindClass("android.os.VibrationEffect"));
                  JavaBridge::GetStaticIntField(cls.Get(), "NO_SUCH_FIELD");
              }),
              "java.lang.NoSuchFieldError");
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);

    JavaHandle kept;
    {
        ScopedJavaHandle first(JavaBridge::FindClass("android.os.Vibrator"));
        ScopedJavaHandle second(JavaBridge::FindClass("android.os.Vibrator"));
        first = std::move(second);  // the handle first held goes back
        EXPECT_EQ(JavaBridge::LiveHandles(), 1);
        // Take hands the ownership out, so the end of this scope releases neither handle: second
        // was emptied by the move and first by Take. From here on kept needs an explicit Release.
        kept = first.Take();
    }
    EXPECT_EQ(JavaBridge::LiveHandles(), 1);
    EXPECT_EQ(JavaBridge::ClassOf(kept), "android.os.Vibrator");
    JavaBridge::Release(kept);
    EXPECT_EQ(JavaBridge::Errors().size(), 1u);  // only the missing field: every release found its handle
}

TEST_F(JavaBridgeTest, SwitchingDevicesDropsHandlesWithoutReusingThem) {
    // Held without a scope, as the switch below drops it and leaves nothing to release.
    JavaHandle old = JavaBridge::FindClass("android.os.Build$VERSION");
    Use("api=26");
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);
    EXPECT_EQ(Raised([old] { JavaBridge::GetStaticIntField(old, "SDK_INT"); }), "InvalidHandle");
    JavaHandle fresh = JavaBridge::FindClass("android.os.Build$VERSION");
    // Both are the first handle given out on their device, so numbering that began again with each
    // device would make them equal. The old handle would then quietly reach an object of the new
    // device instead of failing.
    EXPECT_NE(fresh, old);
    EXPECT_EQ(JavaBridge::GetStaticIntField(fresh, "SDK_INT"), 26);
    JavaBridge::Release(fresh);
}

// ---- vibrations --------------------------------------------------------------------

struct RumbleLog {
    std::vector<VibrationRecord> felt;
    // Stores a copy, so the entries don't depend on the record passed in. The event calls this
    // object by its address, so it has to be removed before the object goes out of scope.
    void Felt(const VibrationRecord& r) { felt.push_back(r); }
};

TEST_F(JavaBridgeTest, EveryKindOfPulseIsRecordedAndRumbles) {
    RumbleLog rumble;
    SimulatedDevice::Rumble().Add(&rumble, &RumbleLog::Felt);
    ScopedJavaHandle vibrator(Vibrator());
    ScopedJavaHandle effects(JavaBridge::FindClass("android.os.VibrationEffect"));
    // Makes an effect with the named factory, plays it through the overload of vibrate that takes
    // an object, and releases it on return. The checks below read the records after that, so a
    // record can't depend on the effect's handle.
    auto play = [&](const std::string& create, const std::vector<JavaArg>& args) {
        ScopedJavaHandle effect(JavaBridge::CallStaticObjectMethod(effects.Get(), create, args));
        EXPECT_EQ(JavaBridge::ClassOf(effect.Get()), "android.os.VibrationEffect");
        JavaBridge::CallVoidMethod(vibrator.Get(), "vibrate", {JavaArg::Object(effect.Get())});
    };

    // The eight pulses from here to HostVibrate are recorded in call order, so the first one is
    // got[0] and the host's own is got[7].
    JavaBridge::CallVoidMethod(vibrator.Get(), "vibrate", {JavaArg::Long(40)});
    play("createOneShot", {JavaArg::Long(25), JavaArg::Int(128)});
    play("createOneShot", {JavaArg::Long(12), JavaArg::Int(-1)});
    play("createPredefined", {JavaArg::Int(5)});
    play("createWaveform",
         {JavaArg::LongArray({0, 30, 20, 30}), JavaArg::IntArray({0, 200, 0, 100}), JavaArg::Int(-1)});
    play("createWaveform", {JavaArg::LongArray({10, 15}), JavaArg::Int(0)});
    JavaBridge::CallVoidMethod(vibrator.Get(), "vibrate",
                               {JavaArg::LongArray({0, 50, 25, 50}), JavaArg::Int(-1)});
    JavaBridge::HostVibrate();

    const auto& got = SimulatedDevice::Vibrations();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0].kind, VibrationKind::Legacy);
    EXPECT_EQ(got[0].ms, 40);
    // The overload with just a duration carries no amplitude, and the record then holds -1, the
    // same value as the default amplitude.
    EXPECT_EQ(got[0].amplitude, -1);
    EXPECT_EQ(got[1].kind, VibrationKind::OneShot);
    EXPECT_EQ(got[1].ms, 25);
    EXPECT_EQ(got[1].amplitude, 128);
    EXPECT_EQ(got[2].amplitude, -1);
    EXPECT_EQ(got[3].kind, VibrationKind::Predefined);
    EXPECT_EQ(got[3].effectId, 5);
    EXPECT_EQ(got[4].kind, VibrationKind::Waveform);
    // The sum of all timings with the pauses included: 0 + 30 + 20 + 30 = 80.
    EXPECT_EQ(got[4].ms, 80);
    EXPECT_EQ(got[4].timings, (std::vector<int64_t>{0, 30, 20, 30}));
    EXPECT_EQ(got[4].amplitudes, (std::vector<int32_t>{0, 200, 0, 100}));
    EXPECT_EQ(got[4].repeat, -1);
    EXPECT_EQ(got[5].kind, VibrationKind::Waveform);
    // Repeat 0 starts over from the first timing, yet the call makes a single record. Since no
    // amplitudes were passed, that list stays empty and isn't filled with defaults.
    EXPECT_EQ(got[5].repeat, 0);
    EXPECT_TRUE(got[5].amplitudes.empty());
    EXPECT_EQ(got[6].kind, VibrationKind::Waveform);
    // The old overload that takes timings counts as Waveform, unlike the one with a single
    // duration. Its length is again the sum, 0 + 50 + 25 + 50 = 125.
    EXPECT_EQ(got[6].ms, 125);
    EXPECT_EQ(got[7].kind, VibrationKind::HostDefault);

    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(rumble.felt.size(), got.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(rumble.felt[i].kind, got[i].kind) << i;
        EXPECT_EQ(rumble.felt[i].ms, got[i].ms) << i;
        EXPECT_EQ(rumble.felt[i].amplitude, got[i].amplitude) << i;
    }
    EXPECT_TRUE(JavaBridge::Errors().empty());
    SimulatedDevice::Rumble().Remove(&rumble, &RumbleLog::Felt);
}

TEST_F(JavaBridgeTest, OnlyPlayedEffectsAreRecorded) {
    ScopedJavaHandle effects(JavaBridge::FindClass("android.os.VibrationEffect"));
    ScopedJavaHandle effect(JavaBridge::CallStaticObjectMethod(effects.Get(), "createOneShot",
                                                               {JavaArg::Long(25), JavaArg::Int(9)}));
    EXPECT_TRUE(SimulatedDevice::Vibrations().empty());
}

TEST_F(JavaBridgeTest, WithoutVibratorHardwarePulsesAreReceivedButNotFelt) {
    Use("hasvibrator=0");
    RumbleLog rumble;
    SimulatedDevice::Rumble().Add(&rumble, &RumbleLog::Felt);
    ScopedJavaHandle vibrator(Vibrator());
    JavaBridge::CallVoidMethod(vibrator.Get(), "vibrate", {JavaArg::Long(40)});
    JavaBridge::HostVibrate();
    EXPECT_EQ(SimulatedDevice::Vibrations().size(), 2u);
    EXPECT_TRUE(rumble.felt.empty());

    // Without a vibrator service there is nothing to receive the host's own pulse.
    Use("vibrator=0");
    JavaBridge::HostVibrate();
    // The two pulses from before went with the switch, so an empty list means that this last
    // HostVibrate recorded nothing.
    EXPECT_TRUE(SimulatedDevice::Vibrations().empty());
    EXPECT_TRUE(rumble.felt.empty());
    SimulatedDevice::Rumble().Remove(&rumble, &RumbleLog::Felt);
}

TEST_F(JavaBridgeTest, ALongRunKeepsTheRecentPulsesAndCountsThemAll) {
    ScopedJavaHandle vibrator(Vibrator());
    // More than twenty times the number that must be kept, so the list can't stay within its
    // bounds unless old records are dropped along the way.
    const int pulses = 20 * static_cast<int>(SimulatedDevice::KeptVibrations) + 7;
    for (int i = 1; i <= pulses; i++)
        JavaBridge::CallVoidMethod(vibrator.Get(), "vibrate", {JavaArg::Long(i)});
    const auto& kept = SimulatedDevice::Vibrations();
    EXPECT_EQ(SimulatedDevice::VibrationCount(), static_cast<uint64_t>(pulses));
    // The size isn't fixed: it may be anything from KeptVibrations up to just below twice that.
    // Readers can count on the newest KeptVibrations records, and VibrationCount has the total
    // with the dropped ones included.
    EXPECT_GE(kept.size(), SimulatedDevice::KeptVibrations);
    EXPECT_LT(kept.size(), 2 * SimulatedDevice::KeptVibrations);
    // Pulse number i lasts i ms, so the duration tells which pulse a record is. With 207 pulses
    // and 10 records kept, the first must be 207 - 9 = 198 and the last 207.
    for (size_t i = 0; i < kept.size(); i++)
        ASSERT_EQ(kept[i].ms, pulses - static_cast<int64_t>(kept.size() - 1 - i)) << "the newest, in order";
    // The error list has the same kind of upper bound, so a lookup that keeps failing doesn't make
    // it grow without end.
    for (int i = 0; i < pulses; i++) EXPECT_ANY_THROW(JavaBridge::FindClass("android.os.Nope"));
    EXPECT_LT(JavaBridge::Errors().size(), 2 * JavaBridge::KeptErrors);
    // This resets the running total too, not just the list of records.
    SimulatedDevice::ClearVibrations();
    EXPECT_EQ(SimulatedDevice::VibrationCount(), 0u);
}

TEST_F(JavaBridgeTest, SwitchingDevicesForgetsVibrationsAndErrors) {
    // One pulse and one error are made first, so that both lists have something to lose in the
    // switch.
    JavaBridge::HostVibrate();
    EXPECT_EQ(Raised([] { JavaBridge::FindClass("android.os.Nope"); }), "java.lang.ClassNotFoundException");
    Use("api=29");
    EXPECT_TRUE(SimulatedDevice::Vibrations().empty());
    EXPECT_TRUE(JavaBridge::Errors().empty());
}

}  // namespace
}  // namespace Engine
