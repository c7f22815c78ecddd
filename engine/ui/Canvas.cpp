#include "engine/ui/Canvas.h"

#include "engine/animation/AnimatedProperty.h"

#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Engine {

static Registration<Canvas> canvasType("Canvas", [](auto& t) {
    t.Field("sortOrder", &Canvas::sortOrder);
    t.Field("mode", &Canvas::mode);
    t.Field("worldScale", &Canvas::worldScale);
});

Canvas* Canvas::RootOf(const Object& object) {
    Canvas* root = nullptr;
    for (const Object* o = &object; o; o = o->Parent())
        if (auto* c = o->GetComponent<Canvas>()) root = c;
    return root;
}

static Registration<OpacityGroup> opacityGroupType("OpacityGroup", [](auto& t) {
    t.Field("alpha", &OpacityGroup::alpha);
    t.Field("interactable", &OpacityGroup::interactable);
    t.Field("blocksPointer", &OpacityGroup::blocksPointer);
});

void OpacityGroup::SetAlpha(float a) {
    alpha = Clamp01(a);
}

namespace {
template <typename F>
void ForGroupsAbove(const Object& object, F&& f) {
    for (const Object* o = &object; o; o = o->Parent())
        for (OpacityGroup* g : o->GetComponents<OpacityGroup>())
            if (g->Active()) f(*g);
}
}  // namespace

float OpacityGroup::EffectiveAlpha(const Object& object) {
    float a = 1.0f;
    ForGroupsAbove(object, [&](const OpacityGroup& g) { a *= Clamp01(g.alpha); });
    return a;
}

bool OpacityGroup::EffectiveInteractable(const Object& object) {
    bool on = true;
    ForGroupsAbove(object, [&](const OpacityGroup& g) { on = on && g.interactable; });
    return on;
}

bool OpacityGroup::EffectiveBlocksPointer(const Object& object) {
    bool on = true;
    ForGroupsAbove(object, [&](const OpacityGroup& g) { on = on && g.blocksPointer; });
    return on;
}

}  // namespace Engine

namespace Engine {
namespace {
// Lets animator clips fade a group (the screens' full-screen fade).
struct RegisterAlpha {
    RegisterAlpha() {
        AnimatedProperties::Register("OpacityGroup", "alpha", &OpacityGroup::SetAlpha, &OpacityGroup::Alpha);
    }
} registerAlpha;
}  // namespace
}  // namespace Engine
