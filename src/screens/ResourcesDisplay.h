// ResourcesDisplay: a panel with one row each for grass bundles, eggs and meat. It shows plain
// amounts (the player's load, a building's price) or current/target pairs (a building's store
// against its price), hides what has nothing to show, and bumps when the numbers change.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "engine/ui/UIText.h"
#include "src/feedback/Tween.h"
#include "src/shared/GameTypes.h"

namespace Verdalith {

class ResourcesDisplay : public Engine::Component {
public:
    Engine::Ref<Zorvane::GameKit::Tween> tween;
    Engine::Ref<Engine::Object> mainWindow;
    Engine::Ref<Engine::Object> grassHolder;
    Engine::Ref<Engine::Object> eggsHolder;
    Engine::Ref<Engine::Object> meatHolder;
    Engine::Ref<Engine::UIText> grassValue;
    Engine::Ref<Engine::UIText> eggsValue;
    Engine::Ref<Engine::UIText> meatValue;
    bool hide = true;

    // Plain amounts: rows with nothing are always hidden; `hide` governs only the panel.
    void Set(ResourceTriple resources, ResourceTriple diff) { SetLoad(resources, diff, false); }
    // The same, where `looseGrass` says grass short of a whole bundle is held too: the grass row
    // shows even at 0 (the player's load: the trailer visibly holds it, so the display stays).
    void SetLoad(ResourceTriple resources, ResourceTriple diff, bool looseGrass);
    // "current/target" per row; with `hide` a row shows only while something is missing.
    void Set(ResourceTriple current, ResourceTriple target, ResourceTriple diff);

private:
    void Bump(ResourceTriple diff);
};

}  // namespace Verdalith
