// The audio backend: whatever turns voices into sound. Audio (Audio.h) owns the voices, works out
// each one's gain from its volume and the mixer, and tells the backend only plain numbers; the
// backend plays clips and reports play positions and states back.
//
//   - The virtual backend (VirtualAudioBackend.h) makes no sound: its play positions advance with
//     the frame clock, so tests and headless runs see exact, repeatable positions. It is the one
//     used when nothing else is chosen.
//   - The OpenAL Soft backend (a file of its own in engine/audio, still to be written) implements
//     this same interface and registers itself as "openal" with an AudioBackendRegistration;
//     the app then picks it with Audio::UseBackend("openal"). Its Open fails on a machine
//     without a sound device, and Audio falls back to the virtual backend, silent, logged once.
//     It will need to map two cases OpenAL lacks: a pitch of 0 (hold the position: pause the
//     source) and a negative pitch (play backwards: a reversed copy of the buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

class AudioClip;

// 0 is no voice. Ids are never reused within a run, so a stale id is simply unknown.
using VoiceId = uint32_t;

enum class VoiceState { Stopped, Playing, Paused };

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual std::string Name() const = 0;
    // Opens the output before any voice exists; false, with the reason, when it cannot.
    virtual bool Open(std::string& error) = 0;
    virtual void Close() = 0;
    // Voices that can sound at once; 0 for no limit.
    virtual size_t MaxVoices() const = 0;

    // 0 when the backend has no voice left to give.
    virtual VoiceId CreateVoice() = 0;
    virtual void DestroyVoice(VoiceId voice) = 0;
    // A new clip stops the voice and rewinds it.
    virtual void SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) = 0;
    // The voice's gain before the listener's: its volume times the gain of its mixer group chain.
    virtual void SetGain(VoiceId voice, float gain) = 0;
    // Playback speed: 1 normal, 0 holds the position, negative plays backwards.
    virtual void SetPitch(VoiceId voice, float pitch) = 0;
    virtual void SetLoop(VoiceId voice, bool loop) = 0;
    // Where the voice is and how far it is heard from there (0 plain, 1 fully positional).
    virtual void SetSpatial(VoiceId voice, float blend, Vec3 position) = 0;
    // Playing starts from the play position (a backward voice at 0 starts from the clip's end);
    // Paused holds it; Stopped rewinds to 0. A voice without a clip stays stopped.
    virtual void SetState(VoiceId voice, VoiceState state) = 0;
    // Play position in seconds, clamped to the clip.
    virtual void SetTime(VoiceId voice, double seconds) = 0;
    virtual double Time(VoiceId voice) const = 0;
    // A voice that ran off the end of its clip (not looping) reports Stopped at position 0.
    virtual VoiceState State(VoiceId voice) const = 0;

    virtual void SetListenerGain(float gain) = 0;
    virtual void SetListener(Vec3 position, Vec3 forward, Vec3 up) = 0;
    // Once per frame, with the frame's unscaled time: the game's time scale does not slow sound.
    virtual void Step(float unscaledDelta) = 0;
};

// Backends by name, for the app to choose from. "virtual" is always there.
class AudioBackends {
public:
    using Factory = std::function<std::unique_ptr<AudioBackend>()>;
    static void Register(std::string name, Factory factory);
    // Null for a name nobody registered.
    static std::unique_ptr<AudioBackend> Create(std::string_view name);
    static std::vector<std::string> Names();
};

struct AudioBackendRegistration {
    AudioBackendRegistration(std::string name, AudioBackends::Factory factory) {
        AudioBackends::Register(std::move(name), std::move(factory));
    }
};

}  // namespace Engine
