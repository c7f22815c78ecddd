#include "engine/ui/UIRect.h"

#include <memory>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace Engine {

static Registration<UIRect> uiRectType("UIRect", [](auto& t) {
    t.Field("anchorMin", &UIRect::anchorMin);
    t.Field("anchorMax", &UIRect::anchorMax);
    t.Field("pivot", &UIRect::pivot);
    t.Field("anchoredPosition", &UIRect::anchoredPosition);
    t.Field("sizeDelta", &UIRect::sizeDelta);
});

ScreenArea ScreenArea::FullScreen() {
    return {{0.0f, 0.0f}, {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())}};
}

namespace {

struct Placing {
    std::vector<Ref<UIRect>> queue;
};
Placing& Pl() {
    static Placing p;
    return p;
}

// Elements that came into play since the last frame are placed at the start of the next one,
// before any first-frame hook reads a Transform (a joystick takes its knob's position as the
// origin then). Run from the world's frame-start hooks like the other layers, and added again
// when someone cleared that list.
void PlaceQueued() {
    std::vector<Ref<UIRect>> due = std::move(Pl().queue);
    Pl().queue.clear();
    for (const auto& r : due)
        if (UIRect* rect = r.Get()) rect->ScreenRect();
}

void EnsurePlacing() {
    auto& hooks = World::Get().frameStartHooks;
    if (!hooks.Contains(&PlaceQueued)) hooks.Add(&PlaceQueued);
}

}  // namespace

void UIRect::OnEnabled() {
    Compute();
    Pl().queue.emplace_back(this);
    EnsurePlacing();
}

UIRect* UIRect::ParentRect() const {
    for (Object* o = GetObject().Parent(); o; o = o->Parent())
        if (auto* r = o->GetComponent<UIRect>()) return r;
    return nullptr;
}

bool UIRect::IsCanvasRoot() const {
    if (!GetComponent<Canvas>()) return false;
    for (Object* o = GetObject().Parent(); o; o = o->Parent())
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

void UIRect::SetScreenPosition(Vec2 point) {
    if (IsCanvasRoot()) return;
    anchoredPosition += point - ScreenPosition();
    Compute();
}

UIRect::Layout UIRect::Compute() const {
    UIRect* parentRect = ParentRect();
    Layout parent;
    if (parentRect) {
        parent = parentRect->Compute();
    } else if (const Canvas* c = Canvas::RootOf(GetObject()); c && c->IsWorld()) {
        // Under a world panel whose root has no rectangle: the panel's pixels around its origin.
        parent.rect = {{0.0f, 0.0f}, {0.0f, 0.0f}};
        parent.pivotPoint = {0.0f, 0.0f};
    } else {
        parent.rect = ScreenArea::FullScreen();
        parent.pivotPoint = {0.0f, 0.0f};
    }

    // The local position is measured from the transform parent's origin: its pivot when it is
    // the element above, else its own position.
    Transform& t = GetTransform();
    Vec2 origin;
    if (Transform* tp = t.Parent()) {
        if (parentRect && &tp->GetObject() == &parentRect->GetObject()) {
            origin = parent.pivotPoint;
        } else {
            Vec3 p = tp->Position();
            origin = {p.x, p.y};
        }
    }

    Layout out;
    bool root = IsCanvasRoot();
    const Canvas* canvas = root ? GetComponent<Canvas>() : nullptr;
    if (canvas && canvas->IsWorld()) {
        // A panel in the scene: its own pixels around its pivot, and its Transform belongs to
        // the world (it is where the panel hangs), so the layout never writes it.
        out.pivotPoint = {0.0f, 0.0f};
        out.rect.min = {-sizeDelta.x * pivot.x, -sizeDelta.y * pivot.y};
        out.rect.max = out.rect.min + sizeDelta;
        return out;
    }
    Vec2 size = parent.rect.Size();
    auto place = [&] {
        if (root) {
            out.rect = ScreenArea::FullScreen();
            out.pivotPoint = out.rect.min + Vec2(out.rect.Width() * pivot.x, out.rect.Height() * pivot.y);
            return;
        }
        Vec2 a0 = parent.rect.min + Vec2(size.x * anchorMin.x, size.y * anchorMin.y);
        Vec2 a1 = parent.rect.min + Vec2(size.x * anchorMax.x, size.y * anchorMax.y);
        Vec2 span = a1 - a0;
        Vec2 own = span + sizeDelta;
        out.pivotPoint = a0 + Vec2(span.x * pivot.x, span.y * pivot.y) + anchoredPosition;
        out.rect.min = out.pivotPoint - Vec2(own.x * pivot.x, own.y * pivot.y);
        out.rect.max = out.rect.min + own;
    };
    place();

    Vec3 local = t.LocalPosition();
    if (placed && !root && !(local == placedLocal)) {
        // Someone moved the Transform since we last wrote it: the element follows.
        Vec2 wanted = origin + Vec2(local.x, local.y);
        const_cast<UIRect*>(this)->anchoredPosition += wanted - out.pivotPoint;
        place();
    }
    Vec3 written{out.pivotPoint.x - origin.x, out.pivotPoint.y - origin.y, local.z};
    if (!(written == local)) t.SetLocalPosition(written);
    placedLocal = t.LocalPosition();
    placed = true;
    return out;
}

}  // namespace Engine
