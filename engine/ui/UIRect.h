// UIRect: where an interface element sits on screen, laid out from its parent element's
// rectangle (or the screen's) so that one layout fits portrait and landscape alike.
//
//   - Coordinates are screen pixels, origin bottom-left, y up (see Screen.h).
//   - anchorMin / anchorMax are fractions (0..1) of the parent rectangle. Equal anchors pin
//     the element to a point of the parent and sizeDelta is its size; apart, the element
//     stretches with the parent and sizeDelta is added to the stretched size.
//   - pivot is the fraction of the element's own rectangle that anchoredPosition places,
//     measured from the anchors' reference point (the pivot-weighted point between them).
//   - The root element of a Canvas always covers the whole screen, except on a World canvas:
//     there it is sizeDelta around its pivot at (0, 0) of the panel's own pixels, and its
//     Transform stays the panel's place in the world (see Canvas.h).
//   - The element's Transform follows its pivot: its local position is the pivot's offset
//     from the transform parent's pivot (or from the parent's position when the parent is
//     not an interface element; a root's local position is the pivot's screen position).
//     Code that moves the Transform moves the element: the move is taken into
//     anchoredPosition the next time the rectangle is computed. So a joystick knob placed
//     with Transform::SetPosition(screen point) shows at that point. A position given in
//     scene data is replaced by the layout when the element first comes into play.
//   - When the Transform is brought up to date: as the element comes into play, again at the
//     start of the next frame (before any first-frame hook, so layout fields set in code just
//     after AddComponent count), and on every query of the rectangle. After changing layout
//     fields of a live element in code, query it (ScreenRect) before reading its Transform.
//   - Layout ignores Transform scale and rotation: they are drawing effects (a bump that
//     scales a panel) and do not change the rectangle that pointers hit.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace Engine {

// An axis-aligned screen rectangle; min is the bottom-left corner.
struct ScreenArea {
    Vec2 min;
    Vec2 max;

    float Width() const { return max.x - min.x; }
    float Height() const { return max.y - min.y; }
    Vec2 Size() const { return max - min; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    // Edges count as inside, so a point on a shared border hits the element drawn on top.
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool operator==(const ScreenArea& o) const { return min == o.min && max == o.max; }
    static ScreenArea FullScreen();
};

class UIRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100.0f, 100.0f};

    void OnEnabled() override;

    ScreenArea ScreenRect() const { return Compute().rect; }
    // The pivot's screen position.
    Vec2 ScreenPosition() const { return Compute().pivotPoint; }
    // Moves the element so that its pivot lands on `point`, whatever its anchors.
    void SetScreenPosition(Vec2 point);
    Vec2 Size() const { return ScreenRect().Size(); }
    bool Contains(Vec2 screenPoint) const { return ScreenRect().Contains(screenPoint); }

    // The nearest interface element above this one, or null when it lays out on the screen.
    UIRect* ParentRect() const;
    // The root element of a Canvas: fixed to the screen.
    bool IsCanvasRoot() const;

private:
    struct Layout {
        ScreenArea rect;
        Vec2 pivotPoint;
    };
    // Lays the element out, first taking in any move made through its Transform, then
    // bringing the Transform up to date.
    Layout Compute() const;

    mutable bool placed = false;  // the Transform has been written at least once
    mutable Vec3 placedLocal;     // what was written, to tell a move made by someone else
};

}  // namespace Engine
