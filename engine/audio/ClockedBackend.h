// A sound device's voices as the frame clock sees them: every command goes to the device, which
// makes the sound, and to a virtual twin, whose play positions and states are what the game reads.
//
//   - A device plays in real time while the game steps frames of its own length, so a position read
//     from the device depends on how fast the machine ran. Read from the twin, it depends only on
//     the frame times, which a recording keeps: a windowed run replays headless to the same run
//     (the music's track changes, one-shots ending) however loaded the machine was.
//   - The two drift apart only across a stall longer than the frame clock's cap; the twin then
//     lags and a track ends on the device a moment before the game moves on.
//   - Audio wraps every real backend in one; tests that need the device itself use Device().
#pragma once

#include <map>
#include <memory>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/VirtualAudioBackend.h"

namespace Engine {

class ClockedBackend : public AudioBackend {
public:
    explicit ClockedBackend(std::unique_ptr<AudioBackend> device);

    AudioBackend& Device() { return *device; }

    std::string Name() const override { return device->Name(); }
    bool Open(std::string& error) override;
    void Close() override;
    size_t MaxVoices() const override { return device->MaxVoices(); }

    VoiceId CreateVoice() override;
    void DestroyVoice(VoiceId voice) override;
    void SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) override;
    void SetGain(VoiceId voice, float gain) override;
    void SetPitch(VoiceId voice, float pitch) override;
    void SetLoop(VoiceId voice, bool loop) override;
    void SetSpatial(VoiceId voice, float blend, Vec3 position) override;
    void SetState(VoiceId voice, VoiceState state) override;
    void SetTime(VoiceId voice, double seconds) override;
    double Time(VoiceId voice) const override;
    VoiceState State(VoiceId voice) const override;
    void SetListenerGain(float gain) override;
    void SetListener(Vec3 position, Vec3 forward, Vec3 up) override;
    void Step(float unscaledDelta) override;

private:
    // The twin's voice for a device voice; 0 for one the device never gave.
    VoiceId Twin(VoiceId voice) const;

    std::unique_ptr<AudioBackend> device;
    VirtualAudioBackend clock;
    std::map<VoiceId, VoiceId> twins;
};

}  // namespace Engine
