#include "engine/ui/Canvas.h"

#include "engine/animation/AnimatedProperty.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"

namespace Engine {

static Registration<Canvas> canvasType("Canvas", [](auto& t) {
    t.Field("sortOrder", &Canvas::sortOrder);
    t.Field("mode", &Canvas::mode);
    t.Field("worldScale", &Canvas::worldScale);
    t.Field("minPixelScale", &Canvas::minPixelScale);
    t.Field("maxPixelScale", &Canvas::maxPixelScale);
    t.Field("keepClear", &Canvas::keepClear);
    t.Field("keepClearShift", &Canvas::keepClearShift);
    t.Field("edgeMargin", &Canvas::edgeMargin);
});

static Registration<KeepClear> keepClearType("KeepClear", [](auto& t) {
    t.Field("margin", &KeepClear::margin);
    t.Field("worldExtents", &KeepClear::worldExtents);
    t.Field("fadeTo", &KeepClear::fadeTo);
});

std::vector<KeepClear::Area> KeepClear::Areas() {
    std::vector<Area> out;
    for (KeepClear* k : World::Get().FindComponents<KeepClear>()) {
        if (!k->Active() || !k->GetObject().ShownInScene()) continue;
        Canvas* root = Canvas::RootOf(k->GetObject());
        UIRect* rect = k->GetObject().GetComponent<UIRect>();
        if (!root || root->IsWorld() || !rect) continue;
        out.push_back({rect->ScreenRect(), std::max(0.0f, k->margin), &k->GetObject(), Clamp01(k->fadeTo)});
    }
    return out;
}

float KeepClear::Visibility(const ScreenArea& b, const std::vector<Area>& areas) {
    float v = 1.0f;
    for (const Area& a : areas) {
        // The gap between the two rectangles along each axis (0 where they overlap on it).
        float dx = std::max({0.0f, a.rect.min.x - b.max.x, b.min.x - a.rect.max.x});
        float dy = std::max({0.0f, a.rect.min.y - b.max.y, b.min.y - a.rect.max.y});
        float gap = std::sqrt(dx * dx + dy * dy);
        // Edges that only touch leave the panel clear: a panel stepped to an area's edge shows.
        constexpr float Slack = 0.01f;
        const bool overlap = b.min.x < a.rect.max.x - Slack && b.max.x > a.rect.min.x + Slack &&
                             b.min.y < a.rect.max.y - Slack && b.max.y > a.rect.min.y + Slack;
        float near = overlap ? 0.0f : a.margin > 0 ? Clamp01(gap / a.margin) : 1.0f;
        v = std::min(v, a.fadeTo + (1.0f - a.fadeTo) * near);
    }
    return v;
}

Canvas* Canvas::RootOf(const Object& object) {
    // The walk does not stop at the first canvas: each one found higher up replaces the last.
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
    // Clamped here too, because alpha is a public field that can be set without going through
    // SetAlpha.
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
    // Going through SetAlpha keeps a clip whose curve overshoots within 0..1.
    RegisterAlpha() {
        AnimatedProperties::Register("OpacityGroup", "alpha", &OpacityGroup::SetAlpha, &OpacityGroup::Alpha);
    }
} registerAlpha;
}  // namespace
}  // namespace Engine
