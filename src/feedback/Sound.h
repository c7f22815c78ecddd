// Sound: short sound effects on audio voices. SoundContainer is a bank of named sounds sharing one
// voice, where a request may cut in only with an equal or higher priority and each sound has a
// cool-down of its own; SoundEmitter restarts its voice with a random variant and pitch on request.
// Clips are asset paths ("Sounds/click"), loaded on first play; neither looks at the sound setting,
// which the mixer applies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Registry.h"
#include "src/shared/Types.h"

namespace Engine {
class AudioClip;
}

namespace Zorvane::GameKit {

class SoundContainer : public Engine::Component {
public:
    // One named sound of the bank. Designers keep priority in 0..128, volume in 0..1, pitch in -2..2
    // and pitchRange in 0..1; these are taken as they are.
    class Sound {
    public:
        std::string id;
        int32_t priority = 0;
        float volume = 1;
        float pitch = 1;
        float pitchRange = 0;
        float delay = 0;                 // seconds of cool-down after each start
        std::vector<std::string> clips;  // interchangeable variants, asset paths
        float cooldown = 0;              // counts down at run time; above 0 the sound cannot start

        const std::string& ID() const { return id; }
        int32_t Priority() const { return priority; }
        float Volume() const { return volume; }
        const std::vector<std::string>& Clips() const { return clips; }
        // `pitch` with a fresh random spread of +-pitchRange (both ends included) on every read.
        float Pitch() const;

        // The sound's own gate: none while cooling down; otherwise the cool-down starts and one of
        // the clips is drawn. None as well when the drawn slot names no clip that loads, though the
        // cool-down has started all the same.
        std::shared_ptr<const Engine::AudioClip> Play();

        static void Fields(Engine::RecordFields<Sound>& f);
    };

    std::vector<Sound> sounds;
    Engine::Ref<Engine::AudioSource> source;
    int32_t lastPriority = 0;  // of the sound last started; kept after it ends

    // Raised with the id of each sound that starts on the voice (developer tools, tests).
    Engine::Event<const std::string&> started;

    std::vector<Sound>& Sounds() { return sounds; }
    const std::vector<Sound>& Sounds() const { return sounds; }

    // At the sound's volume and with its pitch spread.
    void PlaySound(const std::string& id);
    // At exactly `pitch`, no spread.
    void PlaySound(const std::string& id, float pitch);
    // Pitch comes before volume.
    void PlaySound(const std::string& id, float pitch, float volume);

    // Whether a request for `id` may go ahead: the id is known, no louder-priority sound is still
    // audible on the voice, and the sound has a clip. `index` gets the first matching entry, -1 if none.
    bool Check(const std::string& id, int32_t& index) const;
    // Starts sound `index` on the voice unless it is cooling down; an index outside the bank does nothing.
    void Play(int32_t index, float volume, float pitch);
    bool IsPlaying() const;
    // lastPriority stays as it is.
    void StopSound();

    void OnCreate() override;
    void OnFrame() override;
};

class SoundEmitter : public Engine::Component {
public:
    Engine::Ref<Engine::AudioSource> source;
    Vec2 pitchRange{1, 1};  // lowest, highest
    std::vector<std::string> clips;
    bool playOnAwake = false;

    // Restarts the voice with a random clip at a random pitch. With no clip to play it leaves the
    // voice alone, as the bank does.
    void Play();

    void OnCreate() override;
};

}  // namespace Zorvane::GameKit
