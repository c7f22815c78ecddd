// MusicManager: background music, a list of tracks on one audio voice, drawn at random without
// a track following itself, each cut 0.1 s before its end so the next starts at once.
//
//   - One per run: the first manager becomes Instance and keeps its object across scene loads; a
//     manager arriving with a later scene removes its own object on creation, so the music
//     carries on uninterrupted. Instance is never cleared.
//   - The first track starts `delay` seconds after the manager's first frame.
//   - Pause toggles the voice (pause / resume) without touching `playing`; a paused voice's
//     position stands still, so no track change happens meanwhile. The app going to the
//     background pauses the music and coming back resumes it, unless the player had paused it.
//   - With no tracks nothing plays; with one it repeats. The sound setting mutes the voice
//     through the mixer group it is routed to ("Music" in the shipped loader).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"

namespace Zorvane::GameKit {

class MusicManager : public Engine::Component {
public:
    static constexpr float EndMargin = 0.1f;  // seconds cut off the end of each track

    float delay = 0.1f;
    Engine::Ref<Engine::AudioSource> source;
    std::vector<std::string> music;  // clip asset paths
    int32_t ind = 0;
    int32_t prevInd = -1;
    bool playing = false;

    static MusicManager* Instance() { return instance.Get(); }
    static void Play();
    static void Play(int32_t index);
    static void Pause();

    void Shuffle();
    void Shuffle(int32_t index);

    void OnCreate() override;
    void BeforeFirstFrame() override;
    void OnFrame() override;
    void OnAppPause(bool paused) override;

private:
    Engine::Sequence Begin();
    void Start(int32_t k);
    // Scene-data forms of the static operations.
    void PlayOp() { Play(); }
    void PlayIndexOp(int32_t index) { Play(index); }
    void PauseOp() { Pause(); }

    bool pausedByApp = false;
    float clipLength = 0;

    static inline Engine::Ref<MusicManager> instance;
    friend struct MusicManagerRegistration;
};

}  // namespace Zorvane::GameKit
