/*
 * Shows one list of objects and hides the other according to a single flag, which an explicit call
 * or the first frame that finds the building bought turns on.
 */
#include "src/farm/BoardLook.h"

#include "engine/scene/Registry.h"

namespace Verdalith {

namespace {
Engine::Registration<BoardLook> boardLookType("BoardLook", [](auto& t) {
    t.Field("buyable", &BoardLook::buyable);
    t.Field("priceLook", &BoardLook::priceLook);
    t.Field("feedLook", &BoardLook::feedLook);
    t.Op("ShowFeedLook", &BoardLook::ShowFeedLook);
});
}  // namespace

void BoardLook::ShowFeedLook() {
    feeding = true;
    Apply();
}

void BoardLook::BeforeFirstFrame() {
    Apply();
}

void BoardLook::OnFrame() {
    if (!feeding)
        if (Buyable* b = buyable.Get(); b && b->Bought()) ShowFeedLook();
}

// Objects already in the right state are left alone; one listed in both ends up following
// feedLook, which runs last.
void BoardLook::Apply() {
    for (auto& r : priceLook)
        if (Engine::Object* o = r.Get(); o && o->Shown() == feeding) o->SetShown(!feeding);
    for (auto& r : feedLook)
        if (Engine::Object* o = r.Get(); o && o->Shown() != feeding) o->SetShown(feeding);
}

}  // namespace Verdalith
