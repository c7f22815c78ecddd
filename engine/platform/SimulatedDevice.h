// SimulatedDevice: the desktop's Android device on the far side of the Java bridge. Its
// vibrator records the pulses it receives (the recent ones, and a count of all) and raises
// them as rumble notices for a gamepad layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace Engine {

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
