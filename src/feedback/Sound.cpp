#include "src/feedback/Sound.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Random.h"
#include "engine/scene/Object.h"
#include "engine/time/Time.h"
#include "src/shared/Utils.h"

namespace Zorvane::GameKit {

namespace {

Engine::Registration<SoundContainer> soundContainerType("SoundContainer", [](auto& t) {
    t.Field("sounds", &SoundContainer::sounds);
    t.Field("source", &SoundContainer::source);
    t.Field("lastPriority", &SoundContainer::lastPriority);
    // The cast picks the one-argument overload out of the three, since a bare member name would be
    // ambiguous here.
    t.Op("PlaySound", static_cast<void (SoundContainer::*)(const std::string&)>(&SoundContainer::PlaySound));
    t.Op("StopSound", &SoundContainer::StopSound);
});

Engine::Registration<SoundEmitter> soundEmitterType("SoundEmitter", [](auto& t) {
    t.Field("source", &SoundEmitter::source);
    t.Field("pitchRange", &SoundEmitter::pitchRange);
    t.Field("clips", &SoundEmitter::clips);
    t.Field("playOnAwake", &SoundEmitter::playOnAwake);
    t.Op("Play", &SoundEmitter::Play);
});

// Both components need a voice on their own object. Data that names none gets the object's own
// voice, or a new one: a bank without a voice would swallow every request.
void TakeOwnVoice(Engine::Component& c, Engine::Ref<Engine::AudioSource>& source) {
    if (source.WasSet()) return;
    Engine::AudioSource* own = c.GetComponent<Engine::AudioSource>();
    if (!own) own = c.GetObject().AddComponent<Engine::AudioSource>();
    source.Reset(own);
}

std::shared_ptr<const Engine::AudioClip> LoadClip(const std::string* path) {
    if (!path || path->empty()) return nullptr;
    return Engine::AudioClips::Load(*path);
}

}  // namespace

// ---- Sound -------------------------------------------------------------------------

void SoundContainer::Sound::Fields(Engine::RecordFields<Sound>& f) {
    // The cool-down is run-time state only.
    f.Field("id", &Sound::id);
    f.Field("priority", &Sound::priority);
    f.Field("volume", &Sound::volume);
    f.Field("pitch", &Sound::pitch);
    f.Field("pitchRange", &Sound::pitchRange);
    f.Field("delay", &Sound::delay);
    f.Field("clips", &Sound::clips);
}

float SoundContainer::Sound::Pitch() const {
    // With pitch 1 and pitchRange 0.2 the result lies between 0.8 and 1.2.
    return pitch + Engine::Random::Range(-pitchRange, pitchRange);
}

std::shared_ptr<const Engine::AudioClip> SoundContainer::Sound::Play() {
    if (cooldown > 0) return nullptr;
    // A delay of 0 leaves cooldown at 0, so the next request passes the test above at once.
    cooldown = delay;
    return LoadClip(Utils::RandomElement(clips));
}

// ---- SoundContainer ----------------------------------------------------------------

void SoundContainer::PlaySound(const std::string& id) {
    int32_t index = -1;
    if (!Check(id, index)) return;
    // The index is in range here because Check returned true.
    const Sound& s = sounds[static_cast<size_t>(index)];
    Play(index, s.volume, s.Pitch());
}

void SoundContainer::PlaySound(const std::string& id, float pitch) {
    int32_t index = -1;
    if (!Check(id, index)) return;
    Play(index, sounds[static_cast<size_t>(index)].volume, pitch);
}

void SoundContainer::PlaySound(const std::string& id, float pitch, float volume) {
    int32_t index = -1;
    if (!Check(id, index)) return;
    Play(index, volume, pitch);
}

bool SoundContainer::Check(const std::string& id, int32_t& index) const {
    index = -1;
    for (size_t i = 0; i < sounds.size(); i++)
        if (sounds[i].id == id) {
            index = static_cast<int32_t>(i);
            break;
        }
    if (index < 0) return false;
    // With lastPriority 5 still audible, a priority of 5 cuts in and 4 is refused.
    const Sound& s = sounds[static_cast<size_t>(index)];
    // Only a sound still audible is protected: once the voice falls silent any priority may start.
    if (IsPlaying() && s.priority < lastPriority) return false;
    return !s.clips.empty();
}

void SoundContainer::Play(int32_t index, float volume, float pitch) {
    // A direct caller skips Check, so the priority rule is not applied here, only the range and
    // the cool-down.
    if (index < 0 || static_cast<size_t>(index) >= sounds.size()) return;
    Engine::AudioSource* voice = source.Get();
    // Without a voice nothing is heard, so no cool-down is spent either.
    if (!voice) return;
    Sound& s = sounds[static_cast<size_t>(index)];
    // The clip is fetched before the voice is touched: a sound that is cooling down or does not
    // load leaves the current one playing and lastPriority unchanged.
    std::shared_ptr<const Engine::AudioClip> clip = s.Play();
    if (!clip) return;
    lastPriority = s.priority;
    voice->Stop();
    voice->SetVolume(volume);
    voice->SetPitch(pitch);
    voice->SetClip(std::move(clip));
    voice->Play();
    started.Invoke(s.id);
}

bool SoundContainer::IsPlaying() const {
    const Engine::AudioSource* voice = source.Get();
    return voice && voice->IsPlaying();
}

void SoundContainer::StopSound() {
    if (Engine::AudioSource* voice = source.Get()) voice->Stop();
}

void SoundContainer::OnCreate() {
    TakeOwnVoice(*this, source);
}

void SoundContainer::OnFrame() {
    const float dt = Engine::Time::DeltaTime();
    // The count may end below 0, as 0.01 less a 0.02 frame gives -0.01; Sound::Play tests only for
    // above 0, so that counts as ready.
    for (Sound& s : sounds)
        if (s.cooldown > 0) s.cooldown -= dt;
}

// ---- SoundEmitter ------------------------------------------------------------------

void SoundEmitter::Play() {
    Engine::AudioSource* voice = source.Get();
    if (!voice || clips.empty()) return;
    if (voice->IsPlaying()) voice->Stop();
    voice->SetPitch(Utils::RandomRange(pitchRange));
    voice->SetClip(LoadClip(Utils::RandomElement(clips)));
    voice->Play();
}

void SoundEmitter::OnCreate() {
    TakeOwnVoice(*this, source);
    // Play returns early without a voice, so the voice has to be taken first.
    if (playOnAwake) Play();
}

}  // namespace Zorvane::GameKit
