// Audio: the voices in play, the master listener volume, the routing mixer and the backend.
// Voices belong to AudioSource components (AudioSource.h); this is where their gain is worked out
// and where the backend is driven once per frame.
//
//   - What is heard from a voice: its volume (times a one-shot's scale) x the gain of its mixer
//     group chain (AudioMixer.h; 1 for a voice routed nowhere) x the listener volume.
//   - Group names are looked up in the routing mixer: Audio::Mixer(), the shipped asset "Mixer"
//     unless SetMixer chose another. A group it lacks is reported once and heard unrouted.
//   - Per frame: Step runs at the start of every world frame, before any component, with the
//     frame's unscaled time (a time scale of 0 does not stop sound), from World::frameStartHooks
//     in turn with the other layers there; when someone clears that list, the next voice to
//     start adds it again.
//   - With a voice budget (the backend's, or SetMaxVoices), a voice that starts when all are in use
//     takes the place of the least important one (highest priority number, then the one started
//     first), unless every sounding voice matters more than it; then it stays silent.
//   - Voices() is a snapshot of the mix (what each voice is heard at, where it is, whether it
//     plays), for tests and developer tools.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace Engine {

class AudioClip;
class AudioMixer;
class AudioSource;

struct VoiceInfo {
    VoiceId id = 0;
    std::string object;  // the owning object's name
    std::string clip;    // the clip's name; empty without a clip
    std::string group;   // mixer group; empty when routed nowhere
    bool oneShot = false;
    VoiceState state = VoiceState::Stopped;
    bool loop = false;
    float time = 0;       // play position, seconds
    float volume = 0;     // the voice's own volume, a one-shot's scale included
    float groupGain = 1;  // gain of the mixer group chain
    float gain = 0;       // what is heard: volume x groupGain x listener volume
    float pitch = 1;
    float spatialBlend = 0;
    Vec3 position;
    int priority = 128;
    bool Playing() const { return state == VoiceState::Playing; }
};

class Audio {
public:
    static constexpr const char* MixerPath = "Mixer";

    // The master volume of the listener, in [0, 1]; other values are clamped, not-a-number ignored.
    static void SetListenerVolume(float volume);
    static float ListenerVolume();

    // Picks a registered backend by name; an unknown name or one that cannot open leaves the
    // virtual backend in place (logged). True when the named backend is in use afterwards.
    static bool UseBackend(std::string_view name);
    // Replaces the backend (null: a fresh virtual one). Voices in play end: set this at start-up.
    static void SetBackend(std::unique_ptr<AudioBackend> backend);
    // What the game talks to: a real device comes wrapped in a ClockedBackend, whose positions and
    // states follow the frame clock (ClockedBackend.h).
    static AudioBackend& Backend();
    // The backend that makes the sound: the device inside the wrapper, else Backend() itself.
    static AudioBackend& Device();

    // The mixer that routes voices to groups; null when there is none. A missing asset is looked
    // for again on a later frame (not on every call: voices ask on every sync).
    static std::shared_ptr<AudioMixer> Mixer();
    static void SetMixer(std::shared_ptr<AudioMixer> mixer);
    // The gain of a group chain in the routing mixer; 1 for "" and for groups it lacks.
    static float GroupGain(const std::string& group);

    // Voices that may sound (play or pause) at once; 0 means the backend's own limit.
    static void SetMaxVoices(size_t count);
    static size_t MaxVoices();

    static std::vector<VoiceInfo> Voices();
    // One frame of sound; the world's frame start calls it. Call it yourself only when driving
    // audio without the world.
    static void Step(float unscaledDelta);
    // Mixer values changed: recompute and push every voice's gain now.
    static void MixChanged();
    // Ends every voice, forgets the mixer, the clip and mixer caches and the budget, and puts back
    // a fresh virtual backend at listener volume 1 (tests).
    static void Reset();

private:
    friend class AudioSource;

    // The voices of AudioSource: made, changed and ended only through these, so the record of
    // the mix stays true.
    static VoiceId OpenVoice(AudioSource& owner, std::shared_ptr<const AudioClip> clip, bool oneShot,
                             float volumeScale);
    static void CloseVoice(VoiceId voice);
    static bool HasVoice(VoiceId voice);
    static void SetVoiceClip(VoiceId voice, std::shared_ptr<const AudioClip> clip);
    static std::shared_ptr<const AudioClip> VoiceClip(VoiceId voice);
    // Pushes the owner's volume, pitch, loop, routing and place to the backend where they changed.
    static void SyncVoice(VoiceId voice);
    // Applies the budget; false when the voice had to stay silent.
    static bool StartVoice(VoiceId voice);
    static void EnsureStepping();
};

}  // namespace Engine
