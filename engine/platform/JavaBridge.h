// The bridge to the mobile OS's Java side, shaped like a Java VM's native interface: classes and
// objects are reached through handles that the caller releases, fields and methods by name, and
// arguments carry their Java types. A call that would raise a Java exception throws JavaException
// instead; the failure is also recorded and logged, and the bridge stays usable.
// On desktop the Java side is a simulated Android device (SimulatedDevice, below) whose vibrator
// records the pulses it receives (the recent ones, and a count of all) and raises them as
// rumble notices for a gamepad layer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace Engine {

// A reference to a Java class or object. The null handle (Java's null) needs no release;
// every other handle returned by the bridge is the caller's until JavaBridge::Release.
class JavaHandle {
public:
    constexpr JavaHandle() = default;
    constexpr explicit JavaHandle(uint64_t id) : id(id) {}
    constexpr uint64_t Id() const { return id; }
    constexpr bool IsNull() const { return id == 0; }
    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(JavaHandle, JavaHandle) = default;

private:
    uint64_t id = 0;
};

// One typed argument of a Java call. The type takes part in finding the method, as the
// signature does on the Java side: an int where a long is expected finds no method.
struct JavaArg {
    enum class Kind { Long, Int, LongArray, IntArray, Object, String };

    Kind kind = Kind::Int;
    int64_t longValue = 0;
    int32_t intValue = 0;
    std::vector<int64_t> longs;
    std::vector<int32_t> ints;
    JavaHandle object;
    std::string text;

    static JavaArg Long(int64_t v);
    static JavaArg Int(int32_t v);
    static JavaArg LongArray(std::vector<int64_t> v);
    static JavaArg IntArray(std::vector<int32_t> v);
    static JavaArg Object(JavaHandle v);
    static JavaArg String(std::string v);
};

// What the Java side raised: the exception's class ("java.lang.NoSuchMethodError") and message.
// "InvalidHandle" stands for a released or unknown handle, which a real VM would not survive.
struct JavaError {
    std::string className;
    std::string message;
};

class JavaException : public std::runtime_error {
public:
    explicit JavaException(JavaError error);
    const std::string& ClassName() const { return error.className; }
    const std::string& Message() const { return error.message; }

private:
    JavaError error;
};

class JavaBridge {
public:
    JavaBridge() = delete;

    // The host's own class through which it exposes the running activity (static field
    // "currentActivity").
    static constexpr const char* PlayerClass = "org.verdalith.engine.HostPlayer";

    static JavaHandle FindClass(const std::string& name);
    static int32_t GetStaticIntField(JavaHandle cls, const std::string& name);
    static JavaHandle GetStaticObjectField(JavaHandle cls, const std::string& name);
    static JavaHandle GetObjectField(JavaHandle object, const std::string& name);
    // The running activity (a new handle) or null: the player class's "currentActivity".
    static JavaHandle CurrentActivity();

    static void CallVoidMethod(JavaHandle object, const std::string& name,
                               const std::vector<JavaArg>& args = {});
    static bool CallBooleanMethod(JavaHandle object, const std::string& name,
                                  const std::vector<JavaArg>& args = {});
    static JavaHandle CallObjectMethod(JavaHandle object, const std::string& name,
                                       const std::vector<JavaArg>& args = {});
    static JavaHandle CallStaticObjectMethod(JavaHandle cls, const std::string& name,
                                             const std::vector<JavaArg>& args = {});

    // Releasing null does nothing; releasing a handle twice never throws (it is called from
    // clean-up paths) but is recorded and logged like any other failure.
    static void Release(JavaHandle handle);
    // Handles returned and not yet released.
    static int LiveHandles();
    // The Java class name of what a handle refers to, "" for null or a dead handle.
    static std::string ClassOf(JavaHandle handle);

    // The host's own default vibration, outside the Java calls.
    static void HostVibrate();

    // Every failure since the device was configured, oldest first.
    // The most recent failures (at least KeptErrors of them, at most twice that).
    static constexpr size_t KeptErrors = 256;
    static const std::vector<JavaError>& Errors();
    static void ClearErrors();
};

// Owns one handle and releases it when it goes out of scope, also when a call throws.
class ScopedJavaHandle {
public:
    explicit ScopedJavaHandle(JavaHandle handle = {}) : handle(handle) {}
    ScopedJavaHandle(const ScopedJavaHandle&) = delete;
    ScopedJavaHandle& operator=(const ScopedJavaHandle&) = delete;
    ScopedJavaHandle(ScopedJavaHandle&& other) noexcept : handle(other.Take()) {}
    ScopedJavaHandle& operator=(ScopedJavaHandle&& other) noexcept;
    ~ScopedJavaHandle() { JavaBridge::Release(handle); }

    JavaHandle Get() const { return handle; }
    explicit operator bool() const { return static_cast<bool>(handle); }
    // Gives the handle up without releasing it.
    JavaHandle Take();

private:
    JavaHandle handle;
};

// One call the simulated vibrator received.
enum class VibrationKind {
    Legacy,       // vibrate(long): duration only
    OneShot,      // vibrate(VibrationEffect.createOneShot(ms, amplitude))
    Predefined,   // vibrate(VibrationEffect.createPredefined(id))
    Waveform,     // vibrate(long[], int) or a VibrationEffect.createWaveform effect
    HostDefault,  // the host's own default vibration
};

struct VibrationRecord {
    VibrationKind kind = VibrationKind::Legacy;
    // Milliseconds: the duration, or the whole length of a waveform; 0 where the device
    // chooses the length itself (predefined effects, the host's default).
    int64_t ms = 0;
    // 1..255, or -1 for the device's own strength (duration-only calls, predefined effects,
    // the host's default, or a one-shot asking for DEFAULT_AMPLITUDE).
    int32_t amplitude = -1;
    int32_t effectId = -1;            // predefined effects only
    std::vector<int64_t> timings;     // waveforms only
    std::vector<int32_t> amplitudes;  // waveforms with amplitudes only
    int32_t repeat = -1;              // waveforms only
};

// The desktop's Android device. Its profile comes from a settings text such as
// "api=26,vibrator=1,amplitude=0,activity=1" (the app's --device values):
//   api=N               SDK_INT (at least 1)
//   activity=0|1        whether the host has a running activity
//   vibrator=0|1        whether getSystemService("vibrator") finds a service
//   hasvibrator=0|1     what the service answers to hasVibrator()
//   amplitude=0|1       what it answers to hasAmplitudeControl()
//   defaultamplitude=N  VibrationEffect.DEFAULT_AMPLITUDE
//   click=N doubleclick=N heavyclick=N tick=N   the EFFECT_* ids
//   missing=NAME        removes a class ("android.os.VibrationEffect") or a member
//                       ("android.os.VibrationEffect.EFFECT_TICK"), as on a damaged system
//                       image; may be given more than once
// Members appear at the API levels Android added them: VibrationEffect, DEFAULT_AMPLITUDE,
// createOneShot, createWaveform, vibrate(VibrationEffect) and hasAmplitudeControl at 26;
// createPredefined and the EFFECT_* ids at 29.
class SimulatedDevice {
public:
    SimulatedDevice() = delete;

    struct Profile {
        int32_t api = 30;
        bool activity = true;
        bool vibrator = true;
        bool hasVibrator = true;
        bool amplitudeControl = true;
        int32_t defaultAmplitude = -1;  // Android's value
        int32_t effectClick = 0;
        int32_t effectDoubleClick = 1;
        int32_t effectHeavyClick = 5;
        int32_t effectTick = 2;
        std::vector<std::string> missing;
    };

    // Parses `settings` over the default profile and switches to that device. False with a
    // one-line error (and the current device unchanged) when a key or value is not understood.
    static bool Configure(const std::string& settings, std::string& error);
    // Switches to a device: every handle of the previous one is dropped (later use of them
    // fails as an invalid handle), and its vibrations and errors are forgotten. Rumble
    // listeners stay.
    static void Configure(const Profile& profile);
    static const Profile& Current();

    // The most recent pulses, oldest first: at least the last KeptVibrations (fewer only
    // when fewer came), never more than twice that, however long the run.
    static constexpr size_t KeptVibrations = 512;
    static const std::vector<VibrationRecord>& Vibrations();
    // Every pulse since the device was configured or its record cleared.
    static uint64_t VibrationCount();
    static void ClearVibrations();
    // Raised for every pulse a device with vibrator hardware would play (hasVibrator true),
    // after it was recorded.
    static Event<const VibrationRecord&>& Rumble();
};

}  // namespace Engine
