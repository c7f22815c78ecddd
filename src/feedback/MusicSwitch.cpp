#include "src/feedback/MusicSwitch.h"

#include "engine/audio/AudioSource.h"
#include "engine/scene/Registry.h"
#include "src/feedback/MusicManager.h"

namespace Zorvane::GameKit {

namespace {
bool MusicPaused() {
    MusicManager* m = MusicManager::Instance();
    Engine::AudioSource* s = m ? m->source.Get() : nullptr;
    return s && s->IsPaused();
}

Engine::Registration<MusicSwitch> musicSwitchType("MusicSwitch", [](auto& t) {
    t.Field("toggle", &MusicSwitch::toggle);
    t.Op("Pause", &MusicSwitch::Pause);
});
}  // namespace

void MusicSwitch::BeforeFirstFrame() {
    // A music paused in an earlier level stays paused; the new level's toggle says so.
    if (Engine::Toggle* t = toggle.Get()) t->SetIsOnWithoutNotify(MusicPaused());
}

void MusicSwitch::Pause() {
    if (!MusicManager::Instance()) return;
    MusicManager::Pause();
    // Pause toggles whatever the voice is doing; the toggle follows the voice, not the tap, so
    // the two never disagree (a manager with no track playing has nothing to pause).
    if (Engine::Toggle* t = toggle.Get()) t->SetIsOnWithoutNotify(MusicPaused());
}

}  // namespace Zorvane::GameKit
