// Joy: the on-screen joystick. The player drags a knob within a radius around an origin and
// the drag becomes a two-axis value; the whole stick fades in while it is held. The mower reads
// the raw Value and Pressing; the screens reset it when a level ends.
//
//   - Put it on (or above) the interface element that takes the finger; the knob, the base and
//     the origin are screen pixels, so a knob with a UIRect is placed through its rectangle.
//   - Continuous: Value is the knob's deflection, squared per axis so the centre is gentle.
//     Not continuous: Value is the knob's movement since the previous frame, in pixels.
#pragma once

#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIInput.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

class Joy : public Engine::Component,
            public Engine::IPointerDownHandler,
            public Engine::IPointerUpHandler,
            public Engine::IBeginDragHandler,
            public Engine::IDragHandler,
            public Engine::IEndDragHandler {
public:
    using OnDragStart = Engine::Event<>;
    using OnDragEnd = Engine::Event<>;

    float maxDist = 64.0f;
    float smoothing = 10.0f;
    bool constrained = true;
    bool continuous = true;
    Engine::Ref<Engine::Transform> movable;
    Engine::Ref<Engine::Transform> background;
    Engine::Ref<Engine::OpacityGroup> canvasGroup;
    float alphaFadeSpeed = 10.0f;
    Vec2 value;
    Vec2 valueSmoothed;
    bool dragging = false;
    bool pressing = false;
    OnDragStart onDragStart;
    OnDragEnd onDragEnd;
    Vec3 startPos;
    Vec3 oldPos;

    Vec2 Value() const { return value; }
    Vec2 ValueSmoothed() const { return valueSmoothed; }
    void SetValueSmoothed(Vec2 v) { valueSmoothed = v; }
    bool Dragging() const { return dragging; }
    void SetDragging(bool on) { dragging = on; }
    bool Pressing() const { return pressing; }
    void SetPressing(bool on) { pressing = on; }

    void ResetInput();

    void OnPointerDown(Engine::PointerEvent& e) override;
    void OnPointerUp(Engine::PointerEvent& e) override;
    void OnBeginDrag(Engine::PointerEvent& e) override;
    void OnDrag(Engine::PointerEvent& e) override;
    void OnEndDrag(Engine::PointerEvent& e) override;

    void BeforeFirstFrame() override;
    void OnFrame() override;
    void OnDisabled() override;

private:
    // The radius to work with: a radius that is not positive cannot scale a deflection, so
    // the stick then stays at its origin instead of producing infinities.
    float Radius() const;
    Vec3 KnobPosition() const;
    void PlaceKnob(Vec3 p);
    void PlaceBackground();

    // Where the knob is when there is no knob to show, so the value still follows the finger.
    Vec3 virtualKnob;
    bool originTaken = false;
};

}  // namespace Zorvane::GameKit
