// The virtual audio backend: voices that make no sound but keep exact play positions, advanced by
// each frame's unscaled time times their pitch. A voice that is not looping stops at its clip's end
// (or, backwards, at its start); a looping one wraps around. Used by tests and headless runs, and
// whenever no real backend is chosen or a real one cannot open.
#pragma once

#include <map>

#include "engine/audio/AudioBackend.h"

namespace Engine {

class VirtualAudioBackend : public AudioBackend {
public:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        float gain = 1;
        float pitch = 1;
        bool loop = false;
        float blend = 0;
        Vec3 position;
        VoiceState state = VoiceState::Stopped;
        double time = 0;
    };

    // `maxVoices` 0 is no limit; a limit lets tests play out what a real device's runs into.
    explicit VirtualAudioBackend(size_t maxVoices = 0) : limit(maxVoices) {}

    std::string Name() const override { return "virtual"; }
    bool Open(std::string& error) override;
    void Close() override;
    size_t MaxVoices() const override { return limit; }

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
    void SetListenerGain(float gain) override { listenerGain = gain; }
    void SetListener(Vec3 position, Vec3 forward, Vec3 up) override;
    void Step(float unscaledDelta) override;

    // What the backend was told, for tests. Null for an unknown voice.
    const Voice* Find(VoiceId voice) const;
    size_t VoiceCount() const { return voices.size(); }
    float ListenerGain() const { return listenerGain; }
    Vec3 ListenerPosition() const { return listenerPosition; }
    Vec3 ListenerForward() const { return listenerForward; }

private:
    Voice* Get(VoiceId voice);

    size_t limit;
    std::map<VoiceId, Voice> voices;
    VoiceId next = 1;
    float listenerGain = 1;
    Vec3 listenerPosition;
    Vec3 listenerForward{0, 0, 1};
};

}  // namespace Engine
