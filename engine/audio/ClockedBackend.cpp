#include "engine/audio/ClockedBackend.h"

namespace Engine {

ClockedBackend::ClockedBackend(std::unique_ptr<AudioBackend> d) : device(std::move(d)) {}

bool ClockedBackend::Open(std::string& error) {
    if (!device->Open(error)) return false;
    return clock.Open(error);
}

void ClockedBackend::Close() {
    device->Close();
    clock.Close();
    twins.clear();
}

VoiceId ClockedBackend::Twin(VoiceId voice) const {
    auto it = twins.find(voice);
    return it == twins.end() ? 0 : it->second;
}

VoiceId ClockedBackend::CreateVoice() {
    VoiceId id = device->CreateVoice();
    if (id != 0) twins[id] = clock.CreateVoice();
    return id;
}

void ClockedBackend::DestroyVoice(VoiceId voice) {
    device->DestroyVoice(voice);
    clock.DestroyVoice(Twin(voice));
    twins.erase(voice);
}

void ClockedBackend::SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) {
    device->SetClip(voice, clip);
    clock.SetClip(Twin(voice), std::move(clip));
}

void ClockedBackend::SetGain(VoiceId voice, float gain) {
    device->SetGain(voice, gain);
    clock.SetGain(Twin(voice), gain);
}

void ClockedBackend::SetPitch(VoiceId voice, float pitch) {
    device->SetPitch(voice, pitch);
    clock.SetPitch(Twin(voice), pitch);
}

void ClockedBackend::SetLoop(VoiceId voice, bool loop) {
    device->SetLoop(voice, loop);
    clock.SetLoop(Twin(voice), loop);
}

void ClockedBackend::SetSpatial(VoiceId voice, float blend, Vec3 position) {
    device->SetSpatial(voice, blend, position);
    clock.SetSpatial(Twin(voice), blend, position);
}

void ClockedBackend::SetState(VoiceId voice, VoiceState state) {
    device->SetState(voice, state);
    clock.SetState(Twin(voice), state);
}

void ClockedBackend::SetTime(VoiceId voice, double seconds) {
    device->SetTime(voice, seconds);
    clock.SetTime(Twin(voice), seconds);
}

double ClockedBackend::Time(VoiceId voice) const {
    return clock.Time(Twin(voice));
}

VoiceState ClockedBackend::State(VoiceId voice) const {
    return clock.State(Twin(voice));
}

void ClockedBackend::SetListenerGain(float gain) {
    device->SetListenerGain(gain);
    clock.SetListenerGain(gain);
}

void ClockedBackend::SetListener(Vec3 position, Vec3 forward, Vec3 up) {
    device->SetListener(position, forward, up);
    clock.SetListener(position, forward, up);
}

void ClockedBackend::Step(float unscaledDelta) {
    device->Step(unscaledDelta);
    clock.Step(unscaledDelta);
    // A voice the twin has run to its end is over for the game: stop the device's too, so it never
    // sounds past the moment the game moved on (a device a little behind the frame clock).
    for (const auto& [id, twin] : twins)
        if (clock.State(twin) == VoiceState::Stopped && device->State(id) != VoiceState::Stopped)
            device->SetState(id, VoiceState::Stopped);
}

}  // namespace Engine
