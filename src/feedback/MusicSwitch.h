// MusicSwitch: the level interface's handle on the music that the loader keeps playing across
// scene loads. A level's scene events cannot name the loader's manager, so its music button
// calls this switch, which calls MusicManager::Pause and shows on its toggle whether the music
// is paused (the toggle's graphic, a cross, shows while it is).
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Toggle.h"

namespace Zorvane::GameKit {

class MusicSwitch : public Engine::Component {
public:
    Engine::Ref<Engine::Toggle> toggle;

    // Bound to the toggle's onValueChanged: the player's tap pauses or resumes the music.
    void Pause();

    void BeforeFirstFrame() override;
};

}  // namespace Zorvane::GameKit
