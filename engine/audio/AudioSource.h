// AudioSource: a component that plays one clip at a time on its object, plus any number of
// one-shots over it; AudioListener: the component whose object the scene is heard from.
//
//   - Fields are set from scene data ("clip" is an asset path such as "Sounds/zoomOut", loaded on
//     first use); code uses the setters, which take effect at once. A field written directly is
//     picked up at the start of the next frame.
//   - Play restarts the clip from its start (or from a time set while stopped); Stop rewinds and
//     ends the one-shots; Pause and Resume hold and continue both.
//   - playOnCreate plays each time the source becomes active: when created and whenever its object
//     is shown again or it is enabled again. Hiding, disabling or destroying stops its voices.
//   - Play on a hidden or disabled source is refused (logged); a source without a clip plays nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/scene/Component.h"

namespace Engine {

class AudioClip;

class AudioSource : public Component {
public:
    static constexpr int HighestPriority = 0;
    static constexpr int LowestPriority = 256;
    static constexpr float MinPitch = -3.0f;
    static constexpr float MaxPitch = 3.0f;

    std::string clip;  // asset path of the clip
    float volume = 1;  // 0..1
    float pitch = 1;   // -3..3; 1 normal, negative plays backwards
    bool loop = false;
    float spatialBlend = 0;  // 0 plain, 1 fully positional
    bool playOnCreate = false;
    std::string mixerGroup;  // group of the routing mixer; empty: straight to the listener
    int priority = 128;      // 0 most important .. 256 least

    ~AudioSource() override;

    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

    void Play();
    void Stop();
    void Pause();
    void Resume();
    void UnPause() { Resume(); }
    // Plays `oneShot` once over whatever the source plays, at volume x volumeScale, with the
    // source's pitch and routing; it ends by itself.
    void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1);
    // The main clip is playing (not paused, not stopped). One-shots do not count.
    bool IsPlaying() const;
    bool IsPaused() const;
    int OneShotCount() const;

    // Play position of the main clip in seconds; settable, clamped to the clip.
    float Time() const;
    void SetTime(float seconds);

    // The clip: the one set in code, else the one at the `clip` path (loaded now). Null for none.
    std::shared_ptr<const AudioClip> Clip();
    // Stops the main clip and puts `newClip` in its place; `clip` becomes its asset path.
    void SetClip(std::shared_ptr<const AudioClip> newClip);
    float Volume() const { return volume; }
    void SetVolume(float v);
    float Pitch() const { return pitch; }
    void SetPitch(float p);
    float SpatialBlend() const { return spatialBlend; }
    void SetSpatialBlend(float blend);
    bool Loop() const { return loop; }
    void SetLoop(bool on);
    const std::string& MixerGroup() const { return mixerGroup; }
    void SetMixerGroup(std::string group);
    int Priority() const { return priority; }
    void SetPriority(int p);

private:
    friend class Audio;
    // The main voice, made on first need.
    VoiceId MainVoice();
    void EndOneShots();
    void Sync();

    VoiceId main = 0;
    std::vector<VoiceId> oneShots;
    std::shared_ptr<const AudioClip> clipObject;  // the clip that `clipObjectPath` named
    std::string clipObjectPath;
};

// The ear of the scene: voices are placed relative to this object. With none, the listener stays
// at the origin facing +z. Several at once: the first one enabled is used.
class AudioListener : public Component {
public:
    ~AudioListener() override;
    void OnEnabled() override;
    void OnDisabled() override;
    static AudioListener* Current();
};

}  // namespace Engine
