/*
 * Turns play, pause and setter calls on a source into calls on voices held by id, and keeps the
 * list of enabled listeners. A source reuses one main voice, opened on first need, and opens a
 * further voice for each one-shot. An id can outlive its voice, so the main one is tested with
 * HasVoice before the backend is asked about it. Setters change the field first and then sync the
 * open voices from it.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Engine {

static Registration<AudioSource> audioSourceType("AudioSource", [](auto& t) {
    t.Field("clip", &AudioSource::clip);
    t.Field("volume", &AudioSource::volume);
    t.Field("pitch", &AudioSource::pitch);
    t.Field("loop", &AudioSource::loop);
    t.Field("spatialBlend", &AudioSource::spatialBlend);
    t.Field("playOnCreate", &AudioSource::playOnCreate);
    t.Field("mixerGroup", &AudioSource::mixerGroup);
    t.Field("priority", &AudioSource::priority);
    t.Op("Play", &AudioSource::Play);
    t.Op("Stop", &AudioSource::Stop);
    t.Op("Pause", &AudioSource::Pause);
    t.Op("Resume", &AudioSource::Resume);
    t.Op("UnPause", &AudioSource::UnPause);
});

static Registration<AudioListener> audioListenerType("AudioListener", [](auto&) {});

AudioSource::~AudioSource() {
    // Normally OnDestroyed has ended them; a source freed without it (a never-shown template) too.
    EndOneShots();
    if (main) Audio::CloseVoice(main);
}

void AudioSource::OnEnabled() {
    if (playOnCreate) Play();
}

void AudioSource::OnDisabled() {
    Stop();
}

void AudioSource::OnDestroyed() {
    EndOneShots();
    if (main) Audio::CloseVoice(main);
    // Zeroed so that the destructor, which runs later, does not close the same voice again.
    main = 0;
}

// Loads again when the path has changed or the last load gave nothing, so a failed path is retried
// on each call. A clip set in code with an empty path is kept, because both paths are then empty
// and equal.
std::shared_ptr<const AudioClip> AudioSource::Clip() {
    if (clip != clipObjectPath || (!clipObject && !clip.empty())) {
        clipObjectPath = clip;
        clipObject = clip.empty() ? nullptr : AudioClips::Load(clip);
    }
    return clipObject;
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> newClip) {
    clip = newClip ? newClip->Path() : std::string();
    // Marks the path as already resolved; otherwise Clip() would load by path and replace the
    // object given here.
    clipObjectPath = clip;
    clipObject = std::move(newClip);
    if (main && Audio::HasVoice(main)) Audio::SetVoiceClip(main, clipObject);
}

VoiceId AudioSource::MainVoice() {
    if (main && Audio::HasVoice(main)) return main;
    main = Audio::OpenVoice(*this, Clip(), false, 1.0f);
    return main;
}

void AudioSource::EndOneShots() {
    // CloseVoice takes each id out of the list.
    while (!oneShots.empty()) {
        VoiceId id = oneShots.back();
        Audio::CloseVoice(id);
        // Guarantees progress: if the id were still listed after CloseVoice, the loop would never
        // end.
        if (!oneShots.empty() && oneShots.back() == id) oneShots.pop_back();
    }
}

void AudioSource::Sync() {
    if (main) Audio::SyncVoice(main);
    for (VoiceId id : oneShots) Audio::SyncVoice(id);
}

void AudioSource::Play() {
    if (!Active()) {
        Log::Info("AudioSource '" + GetObject().Name() + "': Play on a hidden or disabled source is ignored");
        return;
    }
    auto c = Clip();
    if (!c) {
        Log::Info("AudioSource '" + GetObject().Name() + "': Play without a clip" +
                  (clip.empty() ? std::string() : " ('" + clip + "' did not load)"));
        return;
    }
    VoiceId v = MainVoice();
    if (!v) return;
    // An existing voice may still hold the clip of an earlier path. It is changed only when
    // different, since changing a clip puts the OpenAL voice back to 0 and would lose a time set
    // before Play.
    if (Audio::VoiceClip(v) != c) Audio::SetVoiceClip(v, c);
    AudioBackend& backend = Audio::Backend();
    // Play restarts; a stopped voice keeps a time set while it was stopped.
    if (backend.State(v) != VoiceState::Stopped) backend.SetState(v, VoiceState::Stopped);
    // Pitch has to be on the voice before it starts: at a negative pitch the OpenAL backend starts
    // a stopped voice at 0 from the clip's end.
    Audio::SyncVoice(v);
    Audio::StartVoice(v);
}

void AudioSource::Stop() {
    if (main && Audio::HasVoice(main)) Audio::Backend().SetState(main, VoiceState::Stopped);
    EndOneShots();
}

void AudioSource::Pause() {
    AudioBackend& backend = Audio::Backend();
    if (main && Audio::HasVoice(main)) backend.SetState(main, VoiceState::Paused);
    for (VoiceId id : oneShots) backend.SetState(id, VoiceState::Paused);
}

void AudioSource::Resume() {
    AudioBackend& backend = Audio::Backend();
    // Only a paused voice is continued; setting Playing on a stopped one would start it.
    if (main && Audio::HasVoice(main) && backend.State(main) == VoiceState::Paused)
        backend.SetState(main, VoiceState::Playing);
    for (VoiceId id : oneShots)
        if (backend.State(id) == VoiceState::Paused) backend.SetState(id, VoiceState::Playing);
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
    if (!Active()) {
        Log::Info("AudioSource '" + GetObject().Name() +
                  "': PlayOneShot on a hidden or disabled source is ignored");
        return;
    }
    if (!oneShot) {
        Log::Info("AudioSource '" + GetObject().Name() + "': PlayOneShot without a clip");
        return;
    }
    VoiceId id = Audio::OpenVoice(*this, std::move(oneShot), true, volumeScale);
    if (!id) return;
    // Listed before starting, so that CloseVoice finds the id to take out if the start fails.
    oneShots.push_back(id);
    if (!Audio::StartVoice(id)) Audio::CloseVoice(id);
}

bool AudioSource::IsPlaying() const {
    return main && Audio::HasVoice(main) && Audio::Backend().State(main) == VoiceState::Playing;
}

bool AudioSource::IsPaused() const {
    return main && Audio::HasVoice(main) && Audio::Backend().State(main) == VoiceState::Paused;
}

int AudioSource::OneShotCount() const {
    return static_cast<int>(oneShots.size());
}

float AudioSource::Time() const {
    return main && Audio::HasVoice(main) ? static_cast<float>(Audio::Backend().Time(main)) : 0.0f;
}

// Opens the main voice if needed, so a time set before the first Play is kept. The clip goes in
// before the time, which the OpenAL backend clamps to its length: 12 on a 10 second clip gives 10.
void AudioSource::SetTime(float seconds) {
    if (std::isnan(seconds)) return;
    auto c = Clip();
    if (!c) return;
    VoiceId v = MainVoice();
    if (!v) return;
    if (Audio::VoiceClip(v) != c) Audio::SetVoiceClip(v, c);
    Audio::Backend().SetTime(v, seconds);
}

void AudioSource::SetVolume(float v) {
    // std::clamp would let NaN through, as every comparison with it is false.
    if (std::isnan(v)) return;
    volume = std::clamp(v, 0.0f, 1.0f);
    Sync();
}

void AudioSource::SetPitch(float p) {
    if (std::isnan(p)) return;
    pitch = std::clamp(p, MinPitch, MaxPitch);
    Sync();
}

void AudioSource::SetSpatialBlend(float blend) {
    if (std::isnan(blend)) return;
    spatialBlend = std::clamp(blend, 0.0f, 1.0f);
    Sync();
}

void AudioSource::SetLoop(bool on) {
    loop = on;
    Sync();
}

void AudioSource::SetMixerGroup(std::string group) {
    mixerGroup = std::move(group);
    Sync();
}

void AudioSource::SetPriority(int p) {
    // The most important priority is the smallest number, hence the lower bound: 300 becomes 256.
    priority = std::clamp(p, HighestPriority, LowestPriority);
}

// ---- listener ----------------------------------------------------------------------

namespace {
std::vector<AudioListener*>& Listeners() {
    static std::vector<AudioListener*> list;
    return list;
}
}  // namespace

AudioListener::~AudioListener() {
    // Covers a listener freed while still enabled, which would leave a dangling pointer; erasing
    // an absent one does nothing.
    std::erase(Listeners(), this);
}

void AudioListener::OnEnabled() {
    // Joins at the back: if A and B are enabled and A is disabled and enabled again, B stays
    // current.
    Listeners().push_back(this);
}

void AudioListener::OnDisabled() {
    std::erase(Listeners(), this);
}

AudioListener* AudioListener::Current() {
    return Listeners().empty() ? nullptr : Listeners().front();
}

}  // namespace Engine
