#include "src/feedback/MusicManager.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "src/shared/ApplicationWide.h"

namespace Zorvane::GameKit {

struct MusicManagerRegistration {
    static void Fields(Engine::TypeBuilder<MusicManager>& t) {
        t.Field("delay", &MusicManager::delay);
        t.Field("source", &MusicManager::source);
        t.Field("music", &MusicManager::music);
        t.Field("ind", &MusicManager::ind);
        t.Field("prevInd", &MusicManager::prevInd);
        t.Field("playing", &MusicManager::playing);
        t.Op("Play", &MusicManager::PlayOp);
        t.Op("PlayIndex", &MusicManager::PlayIndexOp);
        t.Op("Pause", &MusicManager::PauseOp);
    }
};

namespace {
Engine::Registration<MusicManager> musicManagerType("MusicManager",
                                                    [](auto& t) { MusicManagerRegistration::Fields(t); });
}  // namespace

void MusicManager::Play() {
    if (MusicManager* m = Instance()) m->Shuffle();
}

void MusicManager::Play(int32_t index) {
    if (MusicManager* m = Instance()) m->Shuffle(index);
}

void MusicManager::Pause() {
    MusicManager* m = Instance();
    Engine::AudioSource* s = m ? m->source.Get() : nullptr;
    if (!s) return;
    if (s->IsPlaying())
        s->Pause();
    else
        s->Resume();
}

void MusicManager::Shuffle() {
    const int32_t count = static_cast<int32_t>(music.size());
    if (count == 0) return;
    int32_t k = 0;
    // A single track can only follow itself; the draw below would never end.
    if (count > 1) {
        do {
            k = Engine::Random::Range(0, count);
        } while (k == prevInd);
    }
    ind = k;
    prevInd = k;
    Start(k);
}

void MusicManager::Shuffle(int32_t index) {
    // A track that is not there changes nothing: the music playing now carries on and advances.
    if (index < 0 || index >= static_cast<int32_t>(music.size())) {
        Engine::Log::Error("MusicManager: no track " + std::to_string(index) + " (" +
                           std::to_string(music.size()) + " tracks)");
        return;
    }
    playing = false;
    ind = index;
    prevInd = index;
    Start(index);
}

void MusicManager::Start(int32_t k) {
    Engine::AudioSource* s = source.Get();
    if (!s) return;
    auto clip = Engine::AudioClips::Load(music[static_cast<size_t>(k)]);
    s->Stop();
    s->SetClip(clip);
    clipLength = clip ? clip->Length() : 0;
    s->Play();
    // A track that does not load plays nothing; without `playing` it is not watched for its end,
    // which would otherwise skip through the list once a frame.
    playing = clip != nullptr;
}

void MusicManager::OnCreate() {
    if (!ClaimApplicationWide(instance, this)) return;
    if (!source.Get()) {
        Engine::AudioSource* own = GetComponent<Engine::AudioSource>();
        if (!own) {
            own = GetObject().AddComponent<Engine::AudioSource>();
            own->SetMixerGroup("Music");
        }
        source.Reset(own);
    }
}

void MusicManager::BeforeFirstFrame() {
    StartSequence(Begin());
}

Engine::Sequence MusicManager::Begin() {
    co_await Engine::WaitSeconds(delay);
    Shuffle();
}

void MusicManager::OnFrame() {
    if (!playing) return;
    Engine::AudioSource* s = source.Get();
    // Held by Pause: the track waits where it is, even inside its last 0.1 s.
    if (!s || s->IsPaused()) return;
    if (s->Time() >= clipLength - EndMargin) {
        playing = false;
        Shuffle();
    }
}

void MusicManager::OnAppPause(bool paused) {
    Engine::AudioSource* s = source.Get();
    if (!s || Instance() != this) return;
    if (paused && s->IsPlaying()) {
        pausedByApp = true;
        Pause();
    } else if (!paused && pausedByApp) {
        pausedByApp = false;
        if (s->IsPaused()) Pause();
    }
}

}  // namespace Zorvane::GameKit
