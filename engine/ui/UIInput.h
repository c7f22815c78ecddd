// UIInput: routes pointer events (mouse, touch, a pointer script) to interface elements.
//
//   - The platform calls PointerDown / PointerMove / PointerUp with a pointer id and a screen
//     position (pixels, origin bottom-left, y up; see Screen.h). Each pointer is tracked on
//     its own, so two fingers can hold two controls.
//   - A pointer goes down on the topmost element under it that catches the pointer
//     (Graphic.h): canvases in sortOrder, then tree order, later siblings on top. Hidden
//     objects never catch it, groups may let it through, masks clip it; a group that is not
//     interactable swallows the pointer without telling anyone.
//   - Each kind of event goes to the nearest object, from the element hit up through its
//     parents, that has an active component handling that kind; every such component on
//     that object gets it. So a label's click reaches the button it sits on.
//   - Up goes to the up handler found when the pointer went down, wherever the pointer is
//     now. A drag begins when the pointer, while down, moves more than DragThreshold()
//     pixels from where it went down, and only if a drag handler was found then; begin,
//     moves and end all go to that handler even when the pointer leaves it.
//   - A click is a down and an up over the same click handler with no drag in between; it
//     comes after the up and before the drag's end.
//   - Handlers may hide, show or destroy anything, themselves included: targets are held
//     as weak references and only active components are called.
#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace Engine {

class Graphic;

struct PointerEvent {
    int pointerId = 0;
    Vec2 position;       // where the pointer is now
    Vec2 delta;          // since the pointer's previous event
    Vec2 pressPosition;  // where it went down
    bool dragging = false;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEvent& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEvent& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEvent& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEvent& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEvent& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEvent& e) = 0;
};

class UIInput {
public:
    static constexpr float DefaultDragThreshold = 10.0f;

    // A down for a pointer that is already down first ends the earlier press (up, then the
    // drag's end, as if it had been lifted where it last was).
    static void PointerDown(int pointerId, Vec2 position);
    // Ignored for a pointer that is not down (no hover events).
    static void PointerMove(int pointerId, Vec2 position);
    // An up away from the last position moves the pointer there first. Ignored for a
    // pointer that is not down.
    static void PointerUp(int pointerId, Vec2 position);

    static float DragThreshold();
    // Negative values are taken as 0 (every move drags).
    static void SetDragThreshold(float pixels);

    // The element that would catch a pointer at `position`, or null.
    static Graphic* Raycast(Vec2 position);
    // Every element under `position` that catches the pointer, topmost first.
    static std::vector<Graphic*> RaycastAll(Vec2 position);

    static bool IsPointerDown(int pointerId);
    static bool IsDragging(int pointerId);
    // Forgets every pointer without telling the handlers, and restores the threshold: a
    // fresh start for tests.
    static void Reset();
};

}  // namespace Engine
