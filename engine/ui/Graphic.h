// Graphic: the base of interface elements that draw something (images, text) and may catch
// the pointer; Mask clips the elements below it to its own shape.
//
//   - An element catches the pointer when it is active, raycastTarget is on, it has a
//     UIRect, the point lies in its shape, and every Mask above it contains the point.
//   - What the renderer draws with comes from MaterialForRendering(): a material name and
//     named integer and colour properties. The render layer maps the name to its own
//     material; subclasses override the call to change how they are drawn (an image that
//     shows everywhere except inside its mask flips the stencil comparison).
//   - Under a Mask the base material tests the stencil: "_Stencil" is the number of masks
//     above and "_StencilComp" is Equal; elsewhere "_StencilComp" is Always.
#pragma once

#include <map>
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace Engine {

class UIRect;

// Comparison numbers as graphics APIs count them, for "_StencilComp".
enum class StencilCompare { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct UIMaterial {
    static constexpr const char* DefaultName = "UI/Default";

    std::string name = DefaultName;
    std::map<std::string, int> ints;
    std::map<std::string, Color> colors;

    int Int(const std::string& property, int fallback = 0) const;
};

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    // Empty: the default interface material.
    std::string material;
    // Properties set from code on top of the material's own.
    std::map<std::string, int> materialInts;
    std::map<std::string, Color> materialColors;

    UIRect* Rect() const;
    // Whether `screenPoint` lies in what this element draws; its rectangle unless a
    // subclass knows its shape better.
    virtual bool ShapeContains(Vec2 screenPoint) const;
    // Whether a pointer at `screenPoint` is caught by this element (see the header).
    bool CatchesPointer(Vec2 screenPoint) const;
    // The colour with the alpha of the opacity groups above applied.
    Color DrawColor() const;
    virtual UIMaterial MaterialForRendering() const;
};

class Mask : public Component {
public:
    bool showMaskGraphic = true;

    // Whether `screenPoint` lies in the mask's shape: its graphic's, else its rectangle;
    // a mask without a rectangle clips nothing.
    bool Contains(Vec2 screenPoint) const;
    // Active masks on the objects above `object` (not on `object` itself).
    static int DepthAbove(const Object& object);
};

}  // namespace Engine
