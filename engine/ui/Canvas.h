// Canvas and OpacityGroup: the roots of the interface and the groups that fade or block it.
//
//   - Only elements under a Canvas take part in pointer routing (and, later, drawing).
//     Canvases are drawn in sortOrder, lowest first; equal orders keep the order in which
//     their objects were made. Inside a canvas the tree order is the draw order: a parent
//     before its children, later siblings over earlier ones. A Canvas under another Canvas
//     is an ordinary part of the outer one.
//   - OpacityGroup fades everything below it: the alpha an element is drawn with is its
//     colour's alpha times the alpha of every group above it. Alpha never affects pointers,
//     so a joystick faded to 0 while idle still takes the finger that wakes it.
//   - interactable false: the elements below still catch the pointer (nothing under them
//     reacts) but receive no pointer events, and their buttons and toggles do not react.
//   - blocksPointer false: the elements below are transparent to the pointer; whatever lies
//     beneath them receives it.
//   Groups that are disabled, or on hidden objects, have no effect.
//
// A World canvas is a panel that hangs in the scene (a price board over a building): its
// root element is laid out in panel pixels around its pivot, and the whole panel is drawn
// facing the screen at the projection of the root object's world position, one panel pixel
// covering `worldScale` world units at that distance. World panels are drawn under every
// screen canvas, the farthest first, and never take the pointer: a board over a building
// must not swallow the drag that steers the player.
//
// World panels also keep off the screen's own interface: a shown screen element with a
// KeepClear takes the panels that come near it out of the picture — a panel fades as what it
// draws comes within `margin` pixels of the element's rectangle (of the lines of its text, for
// a label: a short title in a wide box keeps only itself clear) and is gone once they touch —
// so a price board never reads as part of the HUD. A panel allowed to step (keepClearShift)
// first moves the shortest way — down, up or aside — that leaves it clear of every such
// element and inside the screen's edges, and fades only when no way within its reach does. It
// keeps to the side it stepped to while that is not much the longer way, so it does not flick
// from side to side as the mower drives by.
// A KeepClear on a scene object off any canvas, with worldExtents set, keeps clear the screen
// rectangle around that box (the player's mower); covering it fades a panel only to fadeTo,
// so a board never hides the mower nor vanishes for it. A panel partly past a side, top or
// bottom edge slides back inside by edgeMargin pixels. minPixelScale and maxPixelScale bound
// the panel's size on screen (screen pixels per panel pixel; 0: no bound), so a board stays
// readable as the camera pulls back or closes in.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Registry.h"
#include "engine/ui/UIRect.h"

namespace Engine {

enum class CanvasMode { Screen, World };

template <>
struct EnumNames<CanvasMode> {
    static const std::vector<std::pair<CanvasMode, std::string>>& Get() {
        static const std::vector<std::pair<CanvasMode, std::string>> names{{CanvasMode::Screen, "Screen"},
                                                                           {CanvasMode::World, "World"}};
        return names;
    }
};

class Canvas : public Component {
public:
    int sortOrder = 0;
    CanvasMode mode = CanvasMode::Screen;
    float worldScale = 0.01f;  // world units per panel pixel (World mode)
    float minPixelScale = 0.0f;
    float maxPixelScale = 0.0f;
    // World mode: fade near KeepClear elements (see above).
    bool keepClear = true;
    // World mode: how many screen pixels a panel may step, in any direction, to stay clear of
    // KeepClear elements before it fades instead (0: it only fades).
    float keepClearShift = 0.0f;
    // World mode, with keepClear: a panel reaching past an edge of the screen slides back to
    // this many pixels inside it (negative: it may be cut off).
    float edgeMargin = 6.0f;

    bool IsWorld() const { return mode == CanvasMode::World; }
    // The outermost canvas at or above `object`, or null when it is on no canvas.
    static Canvas* RootOf(const Object& object);
};

class KeepClear : public Component {
public:
    float margin = 16.0f;
    // On a scene object off any canvas: the half size of the world box, around the object's
    // position, whose screen rectangle panels keep off (all 0: none).
    Vec3 worldExtents;
    // How much of a panel still shows while it covers this area.
    float fadeTo = 0.0f;

    bool InWorld() const { return worldExtents.x > 0 || worldExtents.y > 0 || worldExtents.z > 0; }

    // The screen rectangles world panels keep off this frame, each with its margin: shown
    // elements of screen canvases only (the world boxes need the eye; see UIDrawList).
    struct Area {
        ScreenArea rect;
        float margin = 0;
        const Object* object = nullptr;
        float fadeTo = 0;
    };
    static std::vector<Area> Areas();
    // How much of a panel drawn over `bounds` shows near `areas`: 1 out of every margin, the
    // area's fadeTo where it overlaps a rectangle, linear in between by the distance of the two
    // rectangles; the least of the areas.
    static float Visibility(const ScreenArea& bounds, const std::vector<Area>& areas);
};

class OpacityGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksPointer = true;

    float Alpha() const { return alpha; }
    void SetAlpha(float a);

    // The product of the alphas of the groups on `object` and above it.
    static float EffectiveAlpha(const Object& object);
    // False when a group on `object` or above it is not interactable.
    static bool EffectiveInteractable(const Object& object);
    // False when a group on `object` or above it lets the pointer through.
    static bool EffectiveBlocksPointer(const Object& object);
};

}  // namespace Engine
