/*
 * Keeps each voice as a plain record in a map and moves its play position by arithmetic, with no
 * device or thread behind it. The setters store what they are given, and only Step lets time pass,
 * so positions stay put between calls. Calls with an unknown id do nothing or report a stopped
 * voice at time 0.
 */
#include "engine/audio/VirtualAudioBackend.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"

namespace Engine {

namespace {
// A voice without a clip counts as length 0, which SetState refuses to play, SetTime clamps to 0
// and Step stops.
double LengthOf(const VirtualAudioBackend::Voice& v) {
    return v.clip ? v.clip->LengthSeconds() : 0.0;
}
}  // namespace

bool VirtualAudioBackend::Open(std::string& error) {
    error.clear();
    return true;
}

void VirtualAudioBackend::Close() {
    voices.clear();
}

VoiceId VirtualAudioBackend::CreateVoice() {
    // Ids are not reused, even after Close, so a stale id cannot reach a newer voice.
    VoiceId id = next++;
    voices[id] = Voice{};
    return id;
}

void VirtualAudioBackend::DestroyVoice(VoiceId voice) {
    voices.erase(voice);
}

VirtualAudioBackend::Voice* VirtualAudioBackend::Get(VoiceId voice) {
    auto it = voices.find(voice);
    return it == voices.end() ? nullptr : &it->second;
}

const VirtualAudioBackend::Voice* VirtualAudioBackend::Find(VoiceId voice) const {
    auto it = voices.find(voice);
    return it == voices.end() ? nullptr : &it->second;
}

void VirtualAudioBackend::SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) {
    if (Voice* v = Get(voice)) {
        v->clip = std::move(clip);
        // The old position may lie beyond the new clip's end, so the voice stops and rewinds;
        // gain, pitch and loop stay.
        v->state = VoiceState::Stopped;
        v->time = 0;
    }
}

void VirtualAudioBackend::SetGain(VoiceId voice, float gain) {
    if (Voice* v = Get(voice)) v->gain = gain;
}

void VirtualAudioBackend::SetPitch(VoiceId voice, float pitch) {
    if (Voice* v = Get(voice)) v->pitch = pitch;
}

void VirtualAudioBackend::SetLoop(VoiceId voice, bool loop) {
    if (Voice* v = Get(voice)) v->loop = loop;
}

void VirtualAudioBackend::SetSpatial(VoiceId voice, float blend, Vec3 position) {
    if (Voice* v = Get(voice)) {
        v->blend = blend;
        v->position = position;
    }
}

void VirtualAudioBackend::SetState(VoiceId voice, VoiceState state) {
    Voice* v = Get(voice);
    if (!v) return;
    switch (state) {
        case VoiceState::Stopped:
            v->state = VoiceState::Stopped;
            v->time = 0;
            break;
        case VoiceState::Paused:
            if (v->state == VoiceState::Playing) v->state = VoiceState::Paused;
            break;
        case VoiceState::Playing:
            if (LengthOf(*v) <= 0) return;
            // A stopped backward voice at 0 would run out on its first Step, so it starts from the
            // end: a 2 s clip starts at 2. A position set earlier through SetTime is kept.
            if (v->state == VoiceState::Stopped && v->pitch < 0 && v->time <= 0) v->time = LengthOf(*v);
            v->state = VoiceState::Playing;
            break;
    }
}

void VirtualAudioBackend::SetTime(VoiceId voice, double seconds) {
    Voice* v = Get(voice);
    if (!v) return;
    // NaN is caught first because clamp would pass it through.
    v->time = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, LengthOf(*v));
}

double VirtualAudioBackend::Time(VoiceId voice) const {
    const Voice* v = Find(voice);
    return v ? v->time : 0.0;
}

VoiceState VirtualAudioBackend::State(VoiceId voice) const {
    const Voice* v = Find(voice);
    return v ? v->state : VoiceState::Stopped;
}

void VirtualAudioBackend::SetListener(Vec3 position, Vec3 forward, Vec3) {
    listenerPosition = position;
    listenerForward = forward;
}

void VirtualAudioBackend::Step(float unscaledDelta) {
    // Written as a negation so that NaN is turned away along with zero and negative deltas.
    if (!(unscaledDelta > 0)) return;
    for (auto& [id, v] : voices) {
        if (v.state != VoiceState::Playing) continue;
        double length = LengthOf(v);
        if (length <= 0) {
            v.state = VoiceState::Stopped;
            v.time = 0;
            continue;
        }
        v.time += static_cast<double>(unscaledDelta) * v.pitch;
        // Pitch 0 counts as forward: the voice holds its place and stays Playing unless it is
        // already at the end.
        bool ranOut = v.pitch >= 0 ? v.time >= length : v.time <= 0;
        if (!ranOut) continue;
        if (v.loop) {
            // fmod copes with steps longer than the clip and keeps the sign, hence the correction
            // below. With length 2, 4.5 becomes 0.5, and -0.5 becomes 1.5.
            v.time = std::fmod(v.time, length);
            if (v.time < 0) v.time += length;
        } else {
            v.state = VoiceState::Stopped;
            v.time = 0;
        }
    }
}

}  // namespace Engine
