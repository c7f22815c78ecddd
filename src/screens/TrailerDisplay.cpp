#include "src/screens/TrailerDisplay.h"

#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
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
    t.Field("showSeconds", &TrailerDisplay::showSeconds);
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
    if (open && !windowEnabled) {
        shownLeft = showSeconds;
        if (playLimitSound) playLimitSound();
    }
    if (!open) shownLeft = 0;
    windowEnabled = open;
    ShowWindow();
}

void TrailerDisplay::OnFrame() {
    if (shownLeft <= 0) return;
    shownLeft -= Engine::Time::DeltaTime();
    if (shownLeft <= 0) {
        shownLeft = 0;
        ShowWindow();
    }
}

void TrailerDisplay::ShowWindow() {
    const bool shown = windowEnabled && (showSeconds <= 0 || shownLeft > 0);
    if (Engine::Object* w = window.Get()) w->SetShown(shown);
}

}  // namespace Verdalith
