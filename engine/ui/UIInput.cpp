// UIInput: pointer state per id, the raycast over canvases, and event delivery.
//   - Raycast: canvases, tree walk, topmost hit
//   - Delivery: nearest handler object, calls through weak references
//   - Pointer events: down, move (drag), up (click, drag end)
#include "engine/ui/UIInput.h"

#include <algorithm>
#include <map>

#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace Engine {

namespace {

struct Pointer {
    bool down = false;
    bool dragging = false;
    Vec2 pressPosition;
    Vec2 lastPosition;
    Ref<Object> upTarget;
    Ref<Object> clickTarget;
    Ref<Object> dragTarget;
};

struct InputState {
    std::map<int, Pointer> pointers;
    float threshold = UIInput::DefaultDragThreshold;
};

InputState& S() {
    static InputState s;
    return s;
}

Pointer* Find(int id) {
    auto& p = S().pointers;
    auto it = p.find(id);
    return it == p.end() || !it->second.down ? nullptr : &it->second;
}

// ---- raycast -----------------------------------------------------------------------

bool HasCanvasAbove(const Object& o) {
    for (const Object* p = o.Parent(); p; p = p->Parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

bool LetsPointerThrough(const Object& o) {
    for (OpacityGroup* g : o.GetComponents<OpacityGroup>())
        if (g->Active() && !g->blocksPointer) return true;
    return false;
}

// Appends, in draw order (bottom first), every element of the tree under `o` that the pointer hits.
void CollectHits(const Object& o, Vec2 p, std::vector<Graphic*>& out) {
    if (!o.Shown() || LetsPointerThrough(o)) return;
    for (Graphic* g : o.GetComponents<Graphic>())
        if (g->CatchesPointer(p)) out.push_back(g);
    for (const Object* c : o.Children()) CollectHits(*c, p, out);
}

std::vector<Graphic*> HitsBottomFirst(Vec2 p) {
    std::vector<Canvas*> roots;
    for (Canvas* c : World::Get().FindComponents<Canvas>())
        if (c->Active() && !c->IsWorld() && !HasCanvasAbove(c->GetObject())) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    std::vector<Graphic*> hits;
    for (Canvas* c : roots) CollectHits(c->GetObject(), p, hits);
    return hits;
}

// The object that receives a press at `p`: null when nothing is hit or a group above the hit
// element is not interactable (it swallows the pointer).
Object* PressedObject(Vec2 p) {
    Graphic* g = UIInput::Raycast(p);
    if (!g || !OpacityGroup::EffectiveInteractable(g->GetObject())) return nullptr;
    return &g->GetObject();
}

// ---- delivery ----------------------------------------------------------------------

template <typename... I>
bool Handles(const Component& c) {
    return c.Active() && ((dynamic_cast<const I*>(&c) != nullptr) || ...);
}

template <typename... I>
Object* HandlerObject(Object* start) {
    for (Object* o = start; o; o = o->Parent())
        for (const auto& c : o->Components())
            if (Handles<I...>(*c)) return o;
    return nullptr;
}

template <typename I, typename F>
void Send(Object* target, F&& call) {
    if (!target) return;
    std::vector<Ref<Component>> receivers;
    for (const auto& c : target->Components())
        if (Handles<I>(*c)) receivers.emplace_back(c.get());
    // An earlier receiver may disable, hide or destroy a later one.
    for (const auto& r : receivers)
        if (Component* c = r.Get(); c && c->Active()) call(*dynamic_cast<I*>(c));
}

}  // namespace

Graphic* UIInput::Raycast(Vec2 position) {
    std::vector<Graphic*> hits = HitsBottomFirst(position);
    return hits.empty() ? nullptr : hits.back();
}

std::vector<Graphic*> UIInput::RaycastAll(Vec2 position) {
    std::vector<Graphic*> hits = HitsBottomFirst(position);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

// ---- pointer events ----------------------------------------------------------------

void UIInput::PointerDown(int pointerId, Vec2 position) {
    if (Pointer* earlier = Find(pointerId)) PointerUp(pointerId, earlier->lastPosition);

    Pointer fresh;
    fresh.down = true;
    fresh.pressPosition = position;
    fresh.lastPosition = position;
    Object* hit = PressedObject(position);
    Object* downTarget = nullptr;
    if (hit) {
        downTarget = HandlerObject<IPointerDownHandler>(hit);
        fresh.upTarget.Reset(HandlerObject<IPointerUpHandler>(hit));
        fresh.clickTarget.Reset(HandlerObject<IPointerClickHandler>(hit));
        fresh.dragTarget.Reset(HandlerObject<IBeginDragHandler, IDragHandler, IEndDragHandler>(hit));
    }
    // Recorded before the handlers run, so they see the pointer as down.
    S().pointers[pointerId] = fresh;
    PointerEvent e{pointerId, position, {}, position, false};
    Send<IPointerDownHandler>(downTarget, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
}

void UIInput::PointerMove(int pointerId, Vec2 position) {
    Pointer* p = Find(pointerId);
    if (!p || position == p->lastPosition) return;
    Vec2 delta = position - p->lastPosition;
    p->lastPosition = position;
    bool begins = false;
    if (!p->dragging && p->dragTarget.WasSet() && (position - p->pressPosition).Magnitude() > S().threshold) {
        p->dragging = true;
        begins = true;
    }
    if (!p->dragging) return;
    PointerEvent e{pointerId, position, delta, p->pressPosition, true};
    if (begins) {
        Send<IBeginDragHandler>(p->dragTarget.Get(), [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
        p = Find(pointerId);  // a handler may have lifted or reset the pointer
        if (!p || !p->dragging) return;
    }
    Send<IDragHandler>(p->dragTarget.Get(), [&](IDragHandler& h) { h.OnDrag(e); });
}

void UIInput::PointerUp(int pointerId, Vec2 position) {
    Pointer* p = Find(pointerId);
    if (!p) return;
    if (!(position == p->lastPosition)) {
        PointerMove(pointerId, position);
        p = Find(pointerId);
        if (!p) return;
    }
    Pointer done = *p;
    S().pointers.erase(pointerId);

    // What is under the pointer now decides the click, before any handler changes the screen.
    Object* clickNow = nullptr;
    if (!done.dragging && done.clickTarget.Alive())
        if (Object* hit = PressedObject(position)) clickNow = HandlerObject<IPointerClickHandler>(hit);

    PointerEvent e{pointerId, position, {}, done.pressPosition, done.dragging};
    Send<IPointerUpHandler>(done.upTarget.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    if (clickNow && clickNow == done.clickTarget.Get())
        Send<IPointerClickHandler>(clickNow, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    if (done.dragging)
        Send<IEndDragHandler>(done.dragTarget.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
}

float UIInput::DragThreshold() {
    return S().threshold;
}
void UIInput::SetDragThreshold(float pixels) {
    S().threshold = std::max(0.0f, pixels);
}

bool UIInput::IsPointerDown(int pointerId) {
    return Find(pointerId) != nullptr;
}

bool UIInput::IsDragging(int pointerId) {
    Pointer* p = Find(pointerId);
    return p && p->dragging;
}

void UIInput::Reset() {
    S() = InputState{};
}

}  // namespace Engine
