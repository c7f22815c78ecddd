#include "src/mowing/Joy.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "engine/ui/UIRect.h"

namespace Zorvane::GameKit {

namespace {

Engine::Registration<Joy> joyType("Joy", [](auto& t) {
    t.Field("maxDist", &Joy::maxDist);
    t.Field("smoothing", &Joy::smoothing);
    t.Field("constrained", &Joy::constrained);
    t.Field("continuous", &Joy::continuous);
    t.Field("movable", &Joy::movable);
    t.Field("background", &Joy::background);
    t.Field("canvasGroup", &Joy::canvasGroup);
    t.Field("alphaFadeSpeed", &Joy::alphaFadeSpeed);
    t.Op("ResetInput", &Joy::ResetInput);
});

// Interface elements live in screen pixels; reading the rectangle rather than the Transform
// keeps that true even when a panel above the stick is scaled by a bump.
Vec3 ScreenPlace(const Engine::Transform& t) {
    Vec3 world = t.Position();
    if (auto* rect = t.GetObject().GetComponent<Engine::UIRect>()) {
        Vec2 p = rect->ScreenPosition();
        return {p.x, p.y, world.z};
    }
    return world;
}

void Place(Engine::Transform& t, Vec3 p) {
    if (auto* rect = t.GetObject().GetComponent<Engine::UIRect>()) {
        rect->SetScreenPosition({p.x, p.y});
        return;
    }
    t.SetPosition(p);
}

float SignedSquare(float v) {
    return v * v * (v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f));
}

}  // namespace

float Joy::Radius() const {
    return maxDist > 0.0f ? maxDist : 0.0f;
}

Vec3 Joy::KnobPosition() const {
    if (Engine::Transform* knob = movable.Get()) return ScreenPlace(*knob);
    return virtualKnob;
}

void Joy::PlaceKnob(Vec3 p) {
    virtualKnob = p;
    if (Engine::Transform* knob = movable.Get()) Place(*knob, p);
}

void Joy::PlaceBackground() {
    if (Engine::Transform* base = background.Get()) Place(*base, startPos);
}

void Joy::BeforeFirstFrame() {
    if (!movable.Get())
        Engine::Log::Error("Joy '" + Name() + "' has no knob (movable); the stick is invisible");
    if (continuous && Radius() <= 0.0f)
        Engine::Log::Error("Joy '" + Name() + "': maxDist must be greater than 0, got " +
                           std::to_string(maxDist) + "; the stick stays centred");
    startPos = KnobPosition();
    virtualKnob = startPos;
    originTaken = true;
    PlaceBackground();
    oldPos = startPos;
}

void Joy::OnPointerDown(Engine::PointerEvent&) {
    pressing = true;
}

void Joy::OnPointerUp(Engine::PointerEvent&) {
    pressing = false;
}

void Joy::OnBeginDrag(Engine::PointerEvent& e) {
    if (!constrained) {
        startPos = {e.position.x, e.position.y, 0.0f};
        oldPos = startPos;
    }
    onDragStart.Invoke();
}

void Joy::OnDrag(Engine::PointerEvent& e) {
    dragging = true;
    Vec3 s{e.position.x, e.position.y, startPos.z};
    float d = Vec3::Distance(startPos, s);
    if (continuous) d = Engine::Clamp(d, 0.0f, Radius());
    Vec3 u = Vec3(s.x - startPos.x, s.y - startPos.y, 0.0f).Normalized();
    PlaceKnob(startPos + u * d);
    PlaceBackground();
}

void Joy::OnEndDrag(Engine::PointerEvent&) {
    dragging = false;
    pressing = false;
    PlaceKnob(startPos);
    // The knob is back at the origin, so that is where the next drag's movement counts from;
    // the last knob position of the previous drag would show up as a jump.
    oldPos = startPos;
    value = {};
    onDragEnd.Invoke();
}

void Joy::OnFrame() {
    float dt = Engine::Time::DeltaTime();
    if (dragging) {
        Vec3 p = KnobPosition();
        if (continuous) {
            float r = Radius();
            if (r > 0.0f) {
                // Clamped so that a knob moved by someone else still gives a value in range.
                Vec2 v{Engine::Clamp((p.x - startPos.x) / r, -1.0f, 1.0f),
                       Engine::Clamp((p.y - startPos.y) / r, -1.0f, 1.0f)};
                value = {SignedSquare(v.x), SignedSquare(v.y)};
            } else {
                value = {};
            }
        } else {
            value = {p.x - oldPos.x, p.y - oldPos.y};
            oldPos = p;
        }
    }
    if (Engine::OpacityGroup* group = canvasGroup.Get())
        group->SetAlpha(Engine::Lerp(group->Alpha(), dragging ? 1.0f : 0.0f, dt * alphaFadeSpeed));
    valueSmoothed += (value - valueSmoothed) * Engine::Clamp01(dt * smoothing);
}

void Joy::ResetInput() {
    value = {};
    valueSmoothed = {};
    dragging = false;
    pressing = false;
    // Before the first frame the origin is not known yet: moving the knob to a zero origin
    // would make the corner of the screen the joystick's home from then on.
    if (originTaken) {
        PlaceKnob(startPos);
        oldPos = startPos;
    }
}

void Joy::OnDisabled() {
    ResetInput();
}

}  // namespace Zorvane::GameKit
