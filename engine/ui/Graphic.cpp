/*
 * Decides how a graphic is drawn and whether it takes the pointer, given the masks and opacity
 * groups around it. Both sides walk the parent chain: drawing counts active masks for the stencil
 * test, hit testing asks each one whether it contains the point. A mask in turn uses the shape of
 * the graphic beside it.
 */
#include "engine/ui/Graphic.h"

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIRect.h"

namespace Engine {

static Registration<Mask> maskType("Mask",
                                   [](auto& t) { t.Field("showMaskGraphic", &Mask::showMaskGraphic); });

int UIMaterial::Int(const std::string& property, int fallback) const {
    auto it = ints.find(property);
    return it == ints.end() ? fallback : it->second;
}

UIRect* Graphic::Rect() const {
    return GetComponent<UIRect>();
}

bool Graphic::ShapeContains(Vec2 screenPoint) const {
    UIRect* r = Rect();
    return r && r->Contains(screenPoint);
}

// The walk starts at the parent, so a mask on the graphic's own object does not limit it.
bool Graphic::CatchesPointer(Vec2 screenPoint) const {
    if (!raycastTarget || !Active() || !Rect() || !ShapeContains(screenPoint)) return false;
    for (Object* o = GetObject().Parent(); o; o = o->Parent())
        for (Mask* m : o->GetComponents<Mask>())
            if (m->Active() && !m->Contains(screenPoint)) return false;
    return true;
}

Color Graphic::DrawColor() const {
    Color c = color;
    c.a *= OpacityGroup::EffectiveAlpha(GetObject());
    return c;
}

UIMaterial Graphic::MaterialForRendering() const {
    UIMaterial m;
    if (!material.empty()) m.name = material;
    int depth = Mask::DepthAbove(GetObject());
    m.ints["_Stencil"] = depth;
    m.ints["_StencilComp"] = static_cast<int>(depth > 0 ? StencilCompare::Equal : StencilCompare::Always);
    // Applied last, so the graphic's own values override the stencil defaults. Under two active
    // masks those are _Stencil 2 with Equal.
    for (const auto& [k, v] : materialInts) m.ints[k] = v;
    for (const auto& [k, v] : materialColors) m.colors[k] = v;
    return m;
}

bool Mask::Contains(Vec2 screenPoint) const {
    auto* r = GetComponent<UIRect>();
    // Without a rectangle the mask restricts nothing.
    if (!r) return true;
    if (auto* g = GetComponent<Graphic>()) return g->ShapeContains(screenPoint);
    return r->Contains(screenPoint);
}

int Mask::DepthAbove(const Object& object) {
    int depth = 0;
    for (const Object* o = object.Parent(); o; o = o->Parent())
        for (Mask* m : o->GetComponents<Mask>())
            if (m->Active()) depth++;
    return depth;
}

}  // namespace Engine
