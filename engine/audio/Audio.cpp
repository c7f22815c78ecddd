// Audio: voice records, gains, the voice budget, the per-frame step and the backend choice.
// Sections: state · backends · listener and mixer · voices · frame step · snapshot and reset.
#include "engine/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/ClockedBackend.h"
#include "engine/audio/VirtualAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {

// ---- state -------------------------------------------------------------------------

namespace {

// One open voice: its source, its clip and the values last sent to the backend. Records are stored
// by value in a vector, so opening or closing a voice can move them; keep ids, not pointers,
// across such calls.
struct VoiceRecord {
    VoiceId id = 0;
    AudioSource* owner = nullptr;
    // Yields null once the source is gone, so the source is always reached through this reference;
    // Step closes voices whose source has vanished.
    Ref<AudioSource> alive;
    std::shared_ptr<const AudioClip> clip;
    bool oneShot = false;
    float volumeScale = 1;
    uint64_t started = 0;  // order of the last start, for the budget
    // What the backend was last told; `pushed` false forces a full push.
    bool pushed = false;
    // Volume and group gain are kept apart only for the Voices snapshot; the backend receives
    // their product, gain.
    float volume = 0;
    float groupGain = 1;
    float gain = 0;
    float pitch = 1;
    bool loop = false;
    float blend = 0;
    Vec3 position;
};

struct AudioState {
    std::unique_ptr<AudioBackend> backend;
    float listenerVolume = 1;
    std::shared_ptr<AudioMixer> mixer;
    bool mixerChosen = false;     // SetMixer was called: no asset look-up
    int64_t mixerLookFrame = -1;  // the frame of the last failed look for the asset
    std::vector<VoiceRecord> voices;
    std::set<std::string> reportedGroups;
    size_t maxVoices = 0;
    uint64_t starts = 0;
};

// Never destroyed: sources that outlive static destruction (the world's objects) still find it.
AudioState& S() {
    static AudioState* s = new AudioState();
    return *s;
}

// Id 0 stands for no voice. The returned pointer is good only until the voice list next changes.
VoiceRecord* Find(VoiceId id) {
    if (id == 0) return nullptr;
    for (VoiceRecord& r : S().voices)
        if (r.id == id) return &r;
    return nullptr;
}

// Infinity takes the fallback too, so a source with infinite volume is silent rather than clamped
// to full volume.
float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

void OpenFresh(AudioState& s, std::unique_ptr<AudioBackend> backend) {
    std::string error;
    if (backend && backend->Name() != "virtual")
        backend = std::make_unique<ClockedBackend>(std::move(backend));
    if (backend && !backend->Open(error)) {
        Log::Error("Audio: the " + backend->Name() + " backend could not open (" + error +
                   "); sound is off for this run");
        backend.reset();
    }
    if (!backend) {
        backend = std::make_unique<VirtualAudioBackend>();
        backend->Open(error);
    }
    s.backend = std::move(backend);
    s.backend->SetListenerGain(s.listenerVolume);
}

// Built here rather than by a static registration so that it exists whatever the order of
// static initialisation.
std::map<std::string, AudioBackends::Factory, std::less<>>& Factories() {
    static std::map<std::string, AudioBackends::Factory, std::less<>> f{
        {"virtual", [] { return std::unique_ptr<AudioBackend>(std::make_unique<VirtualAudioBackend>()); }}};
    return f;
}

}  // namespace

// ---- backends ----------------------------------------------------------------------

void AudioBackends::Register(std::string name, Factory factory) {
    // Registering a name again replaces its earlier factory, including the built-in "virtual".
    Factories()[std::move(name)] = std::move(factory);
}

std::unique_ptr<AudioBackend> AudioBackends::Create(std::string_view name) {
    auto it = Factories().find(name);
    // An unknown name and an empty factory both give null; calling an empty std::function would
    // throw.
    return it == Factories().end() || !it->second ? nullptr : it->second();
}

std::vector<std::string> AudioBackends::Names() {
    std::vector<std::string> out;
    for (const auto& [name, factory] : Factories()) out.push_back(name);
    return out;
}

AudioBackend& Audio::Backend() {
    AudioState& s = S();
    if (!s.backend) OpenFresh(s, nullptr);
    return *s.backend;
}

AudioBackend& Audio::Device() {
    AudioBackend& b = Backend();
    auto* clocked = dynamic_cast<ClockedBackend*>(&b);
    return clocked ? clocked->Device() : b;
}

// Voices belong to the backend that created them, so they are destroyed there before it closes.
// Every record is then dropped, and playback does not carry over to the new backend.
void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
    AudioState& s = S();
    if (s.backend) {
        for (const VoiceRecord& r : s.voices) s.backend->DestroyVoice(r.id);
        s.backend->Close();
    }
    // The sources' ids go stale; each makes a new voice on its next play.
    for (VoiceRecord& r : s.voices)
        if (AudioSource* owner = r.alive.Get()) {
            // Ids held by the sources must be cleared while the records still exist, because the
            // records are the only link from a voice to its source.
            std::erase(owner->oneShots, r.id);
            if (owner->main == r.id) owner->main = 0;
        }
    s.voices.clear();
    OpenFresh(s, std::move(backend));
}

// Returns whether the named backend is really the one running, not merely whether it was found.
bool Audio::UseBackend(std::string_view name) {
    auto backend = AudioBackends::Create(name);
    if (!backend) {
        Log::Error("Audio: no backend named '" + std::string(name) + "'; sound is off for this run");
        SetBackend(nullptr);
        // The null passed above installed the virtual backend, so the request is met only if that
        // was the name asked for.
        return name == "virtual";
    }
    SetBackend(std::move(backend));
    // If the backend failed to open, OpenFresh has put the virtual one in its place and the names
    // differ.
    return Backend().Name() == name;
}

// ---- listener and mixer ------------------------------------------------------------

void Audio::SetListenerVolume(float volume) {
    // std::clamp would let not-a-number through, so it is refused first. Infinite values are
    // simply clamped to 0 or 1.
    if (std::isnan(volume)) {
        Log::Error("Audio: SetListenerVolume with a value that is not a number is ignored");
        return;
    }
    AudioState& s = S();
    s.listenerVolume = std::clamp(volume, 0.0f, 1.0f);
    Backend().SetListenerGain(s.listenerVolume);
}

float Audio::ListenerVolume() {
    return S().listenerVolume;
}

// Returns the mixer given to SetMixer, even if that was null, and otherwise the asset at
// MixerPath, which is kept once it loads.
std::shared_ptr<AudioMixer> Audio::Mixer() {
    AudioState& s = S();
    if (s.mixer || s.mixerChosen) return s.mixer;
    // The asset is looked for at most once a frame: voices ask for it on every sync.
    int64_t frame = Time::FrameCount();
    if (s.mixerLookFrame == frame) return nullptr;
    s.mixer = AudioMixer::Load(MixerPath);
    // Only a failure is remembered, so a missing asset is looked for again on a later frame.
    if (!s.mixer) s.mixerLookFrame = frame;
    return s.mixer;
}

void Audio::SetMixer(std::shared_ptr<AudioMixer> mixer) {
    AudioState& s = S();
    s.mixer = std::move(mixer);
    s.mixerChosen = true;
    // A group missing from the old mixer may be reported once more against the new one.
    s.reportedGroups.clear();
    // Sends the new gains to open voices now instead of waiting for the next Step.
    MixChanged();
}

// An unknown group or a missing mixer gives gain 1, so the sound stays audible. The problem is
// logged once per group name until SetMixer or Reset clears the list.
float Audio::GroupGain(const std::string& group) {
    if (group.empty()) return 1.0f;
    auto mixer = Mixer();
    std::optional<float> gain = mixer ? mixer->GroupGain(group) : std::nullopt;
    if (gain) return *gain;
    if (S().reportedGroups.insert(group).second) {
        Log::Error(mixer ? "Audio: the mixer '" + mixer->Name() + "' has no group '" + group +
                               "'; voices routed to it are heard unrouted"
                         : "Audio: there is no mixer for the group '" + group +
                               "'; voices routed to it are heard unrouted");
    }
    return 1.0f;
}

void Audio::SetMaxVoices(size_t count) {
    S().maxVoices = count;
}

// Takes the smaller of the two limits, where 0 on either side means unlimited: 16 chosen with 32
// on the device gives 16, 16 with 0 gives 16, and 0 with 32 gives 32.
size_t Audio::MaxVoices() {
    AudioState& s = S();
    size_t device = Backend().MaxVoices();
    if (s.maxVoices == 0) return device;
    return device == 0 ? s.maxVoices : std::min(s.maxVoices, device);
}

// ---- voices ------------------------------------------------------------------------

VoiceId Audio::OpenVoice(AudioSource& owner, std::shared_ptr<const AudioClip> clip, bool oneShot,
                         float volumeScale) {
    EnsureStepping();
    AudioBackend& backend = Backend();
    VoiceId id = backend.CreateVoice();
    // The backend could not provide a voice. Nothing has been recorded yet, so there is nothing to
    // undo.
    if (id == 0) return 0;
    VoiceRecord r;
    r.id = id;
    r.owner = &owner;
    r.alive.Reset(&owner);
    r.clip = clip;
    r.oneShot = oneShot;
    // Negative scales become 0, but there is no upper cap, so a one-shot may go above its source's
    // volume.
    r.volumeScale = std::max(0.0f, Finite(volumeScale, 1.0f));
    // The record has to be in the list before SyncVoice, which finds it by id.
    S().voices.push_back(std::move(r));
    backend.SetClip(id, std::move(clip));
    SyncVoice(id);
    return id;
}

// Clears the id from the source, then the record, then the backend voice. Erasing moves the later
// records, so VoiceRecord pointers held by a caller are stale afterwards.
void Audio::CloseVoice(VoiceId voice) {
    AudioState& s = S();
    auto it = std::find_if(s.voices.begin(), s.voices.end(),
                           [voice](const VoiceRecord& r) { return r.id == voice; });
    if (it == s.voices.end()) return;
    if (AudioSource* owner = it->alive.Get()) {
        std::erase(owner->oneShots, voice);
        if (owner->main == voice) owner->main = 0;
    }
    s.voices.erase(it);
    Backend().DestroyVoice(voice);
}

bool Audio::HasVoice(VoiceId voice) {
    return Find(voice) != nullptr;
}

void Audio::SetVoiceClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) {
    VoiceRecord* r = Find(voice);
    if (!r) return;
    r->clip = clip;
    Backend().SetClip(voice, std::move(clip));
}

std::shared_ptr<const AudioClip> Audio::VoiceClip(VoiceId voice) {
    VoiceRecord* r = Find(voice);
    return r ? r->clip : nullptr;
}

// Recomputes a voice's settings from its source and sends the backend only what changed. Volume
// 0.5 with scale 1 in a group of gain 0.5 sends 0.25; the listener volume is not included, because
// the backend gets it separately.
void Audio::SyncVoice(VoiceId voice) {
    VoiceRecord* r = Find(voice);
    if (!r) return;
    AudioSource* owner = r->alive.Get();
    if (!owner) return;
    AudioBackend& backend = Backend();
    // Fields may have been written directly (scene data, game code): make them safe here.
    float volume = std::clamp(Finite(owner->volume, 0.0f), 0.0f, 1.0f) * r->volumeScale;
    float groupGain = GroupGain(owner->mixerGroup);
    float gain = volume * groupGain;
    float pitch = std::clamp(Finite(owner->pitch, 1.0f), AudioSource::MinPitch, AudioSource::MaxPitch);
    // One-shots never loop, since Step closes them only when the backend reports them stopped.
    bool loop = !r->oneShot && owner->loop;
    float blend = std::clamp(Finite(owner->spatialBlend, 0.0f), 0.0f, 1.0f);
    Vec3 position = owner->GetTransform().Position();
    // On the first sync everything is sent: a value may equal the record's default although the
    // backend was never told it.
    bool all = !r->pushed;
    r->volume = volume;
    r->groupGain = groupGain;
    if (all || gain != r->gain) backend.SetGain(voice, r->gain = gain);
    if (all || pitch != r->pitch) backend.SetPitch(voice, r->pitch = pitch);
    if (all || loop != r->loop) backend.SetLoop(voice, r->loop = loop);
    if (all || blend != r->blend || !(position == r->position)) {
        r->blend = blend;
        r->position = position;
        backend.SetSpatial(voice, blend, position);
    }
    r->pushed = true;
}

// Starts a voice, making room within the voice limit first. Returns false if the voice is unknown,
// if the voices already sounding matter more, or if the backend leaves it stopped.
bool Audio::StartVoice(VoiceId voice) {
    EnsureStepping();
    AudioState& s = S();
    VoiceRecord* r = Find(voice);
    if (!r) return false;
    AudioBackend& backend = Backend();
    // A larger number means less important. A voice whose source is gone counts as least
    // important, so it is among the first to give way.
    auto priorityOf = [](const VoiceRecord& v) {
        AudioSource* owner = v.alive.Get();
        return owner ? std::clamp(owner->priority, AudioSource::HighestPriority, AudioSource::LowestPriority)
                     : AudioSource::LowestPriority;
    };
    const int priority = priorityOf(*r);
    const size_t limit = MaxVoices();
    // Each pass silences one voice, so this ends within one pass per voice.
    for (size_t pass = 0; limit > 0 && pass <= s.voices.size(); pass++) {
        size_t sounding = 0;
        VoiceRecord* victim = nullptr;
        int victimPriority = 0;
        for (VoiceRecord& other : s.voices) {
            // The voice being started is not counted, so restarting one that already sounds
            // doesn't take up a second place.
            if (other.id == voice || backend.State(other.id) == VoiceState::Stopped) continue;
            sounding++;
            int p = priorityOf(other);
            // Picks the least important voice, and among equals the one started longest ago.
            if (!victim || p > victimPriority || (p == victimPriority && other.started < victim->started)) {
                victim = &other;
                victimPriority = p;
            }
        }
        if (sounding < limit || !victim) break;
        // Only a strictly more important victim blocks the start; at equal priority the new voice
        // replaces the oldest.
        if (victimPriority < priority) return false;
        // A one-shot is closed for good, while a source's main voice is only stopped and keeps its
        // id, so the source can play it again.
        if (victim->oneShot) {
            CloseVoice(victim->id);
            r = Find(voice);  // the records moved
        } else {
            backend.SetState(victim->id, VoiceState::Stopped);
        }
    }
    backend.SetState(voice, VoiceState::Playing);
    // The counter is a start order, not a time, so two voices started in the same frame still rank
    // first and second.
    r->started = ++s.starts;
    return backend.State(voice) != VoiceState::Stopped;
}

// ---- frame step --------------------------------------------------------------------

namespace {
void StepThisFrame() {
    Audio::Step(Time::UnscaledDeltaTime());
}
}  // namespace

void Audio::EnsureStepping() {
    auto& hooks = World::Get().frameStartHooks;
    if (!hooks.Contains(&StepThisFrame)) hooks.Add(&StepThisFrame);
}

// Runs on unscaled time, so slowing or pausing the game doesn't slow the sound.
void Audio::Step(float unscaledDelta) {
    AudioState& s = S();
    AudioBackend& backend = Backend();
    if (AudioListener* listener = AudioListener::Current()) {
        const Transform& t = listener->GetTransform();
        backend.SetListener(t.Position(), t.Forward(), t.Up());
    }
    // Closing a voice changes the list, so the loops go over a copy of the ids and look each
    // record up again.
    std::vector<VoiceId> ids;
    ids.reserve(s.voices.size());
    for (const VoiceRecord& r : s.voices) ids.push_back(r.id);
    for (VoiceId id : ids) {
        VoiceRecord* r = Find(id);
        if (!r) continue;
        if (!r->alive)
            CloseVoice(id);
        else
            SyncVoice(id);
    }
    // Runs after the sync, so the backend advances with this frame's positions and gains.
    backend.Step(unscaledDelta);
    for (VoiceId id : ids) {
        VoiceRecord* r = Find(id);
        // Finished one-shots are closed after the backend step, so one that ends during this step
        // is removed in the same frame.
        if (r && r->oneShot && backend.State(id) == VoiceState::Stopped) CloseVoice(id);
    }
}

void Audio::MixChanged() {
    AudioState& s = S();
    std::vector<VoiceId> ids;
    for (const VoiceRecord& r : s.voices) ids.push_back(r.id);
    for (VoiceId id : ids) SyncVoice(id);
}

// ---- snapshot and reset ------------------------------------------------------------

std::vector<VoiceInfo> Audio::Voices() {
    // Describes voices by the values last synced: a source field changed since then shows up only
    // after the next sync. State and time are asked from the backend directly.
    AudioState& s = S();
    AudioBackend& backend = Backend();
    std::vector<VoiceInfo> out;
    out.reserve(s.voices.size());
    for (const VoiceRecord& r : s.voices) {
        VoiceInfo v;
        v.id = r.id;
        // A voice whose source is gone keeps the default name, group and priority until Step
        // closes it.
        if (AudioSource* owner = r.alive.Get()) {
            v.object = owner->GetObject().Name();
            v.group = owner->mixerGroup;
            v.priority = owner->priority;
        }
        v.clip = r.clip ? r.clip->Name() : std::string();
        v.oneShot = r.oneShot;
        v.state = backend.State(r.id);
        v.loop = r.loop;
        v.time = static_cast<float>(backend.Time(r.id));
        v.volume = r.volume;
        v.groupGain = r.groupGain;
        // The audible gain includes the listener volume, which the stored gain leaves out.
        v.gain = r.gain * s.listenerVolume;
        v.pitch = r.pitch;
        v.spatialBlend = r.blend;
        v.position = r.position;
        out.push_back(std::move(v));
    }
    return out;
}

// Returns the audio state to its starting values. The frame hook and its token are left alone,
// because the link in the world's hook may still be in place.
void Audio::Reset() {
    AudioState& s = S();
    // Set before SetBackend, which passes the listener volume on to the new backend.
    s.listenerVolume = 1;
    // Drops every voice, so none is left to be compared with the restarted start counter or to
    // hold a clip when the caches are cleared below.
    SetBackend(nullptr);
    s.mixer.reset();
    s.mixerChosen = false;
    // Allows the mixer asset to be looked for again in this same frame.
    s.mixerLookFrame = -1;
    s.reportedGroups.clear();
    s.maxVoices = 0;
    s.starts = 0;
    AudioClips::Clear();
    AudioMixer::ClearCache();
}

}  // namespace Engine
