#include "src/screens/TrailerDisplay.h"

#include "engine/scene/Registry.h"
#include "src/mowing/Lawnmower.h"
#include "src/screens/GameUI.h"

namespace Verdalith {

namespace {

Engine::Registration<TrailerDisplay> trailerDisplayType("TrailerDisplay", [](auto& t) {
    t.Field("window", &TrailerDisplay::window);
    t.Field("grassLimit", &TrailerDisplay::grassLimit);
    t.Field("eggsLimit", &TrailerDisplay::eggsLimit);
    t.Field("meatLimit", &TrailerDisplay::meatLimit);
    t.Field("windowEnabled", &TrailerDisplay::windowEnabled);
});

// Shows the marker and tells whether it is now shown; a missing marker counts as not shown.
bool Mark(const Engine::Ref<Engine::Object>& marker, bool on) {
    Engine::Object* o = marker.Get();
    if (!o) return false;
    o->SetShown(on);
    return on;
}

}  // namespace

void TrailerDisplay::PlayLimitSoundOnScreens() {
    if (auto* screens = Zorvane::GameKit::GameUI::Instance()) screens->LimitSound();
}

void TrailerDisplay::OnEnabled() {
    Lawnmower::onResourcesChanged.Add(this, &TrailerDisplay::OnResourcesChanged);
    Lawnmower* player = Lawnmower::Player();
    OnResourcesChanged(player ? player->PlayerResources() : ResourceTriple{}, ResourceTriple{});
}

void TrailerDisplay::OnDisabled() {
    Lawnmower::onResourcesChanged.Remove(this, &TrailerDisplay::OnResourcesChanged);
}

void TrailerDisplay::OnResourcesChanged(ResourceTriple /*resources*/, ResourceTriple /*diff*/) {
    // With no mower in the scene (yet) nothing can be full.
    const Lawnmower* player = Lawnmower::Player();
    bool grass = Mark(grassLimit, player && player->GrassLimit());
    bool eggs = Mark(eggsLimit, player && player->EggsLimit());
    bool meat = Mark(meatLimit, player && player->MeatLimit());

    bool open = grass || eggs || meat;
    if (Engine::Object* w = window.Get()) w->SetShown(open);
    if (open && !windowEnabled && playLimitSound) playLimitSound();
    windowEnabled = open;
}

}  // namespace Verdalith
