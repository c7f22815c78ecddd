// What developer tools draw with, free of any GUI library so that tests can record it:
//
//   - GuiPainter: immediate-mode drawing in interface pixels (x right, y down, origin at the
//     top-left of the window), with a current 2D matrix and colour that drawing code saves and
//     restores. DrawTexture fills the 1 x 1 white texture's rectangle under the matrix; Line and
//     Circle draw in plain pixels. The overlay's painter draws through Dear ImGui's draw lists.
//   - DevDrawers: what the overlay calls each of its frames (grids, spline gizmos, tool windows).
//   - DevInput: keys pressed since the last overlay frame, by SDL key name ("Return", "F12",
//     "PrintScreen"), and the "Submit" button (Enter or keypad Enter).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

// x' = a x + c y + tx, y' = b x + d y + ty.
struct GuiMatrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this after `first`: (this * first)(p) = this(first(p)).
    GuiMatrix operator*(const GuiMatrix& first) const;
    bool operator==(const GuiMatrix& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
    static GuiMatrix Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    // Turns +x towards +y (clockwise on screen, since y points down).
    static GuiMatrix Rotate(float degrees);
    static GuiMatrix Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
};

struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
};

class GuiPainter {
public:
    virtual ~GuiPainter() = default;

    GuiMatrix matrix;
    Color color = Color::White();

    // Operations about the origin, applied after what the matrix already does.
    void ScaleAroundOrigin(Vec2 s) { matrix = GuiMatrix::Scale(s) * matrix; }
    void RotateAroundOrigin(float degrees) { matrix = GuiMatrix::Rotate(degrees) * matrix; }
    void TranslateBy(Vec2 t) { matrix = GuiMatrix::Translate(t) * matrix; }

    // The drawing surface's size in interface pixels.
    virtual Vec2 Size() const = 0;
    // The rectangle under the matrix, filled with `color` (a quad, any shape the matrix makes).
    virtual void DrawTexture(GuiRect rect) = 0;
    virtual void Line(Vec2 a, Vec2 b, float thickness, Color c) = 0;
    virtual void Circle(Vec2 center, float radius, Color c) = 0;
};

class DevDrawers {
public:
    using Drawer = std::function<void(GuiPainter&)>;
    // Returns a handle for Remove.
    static int Add(Drawer drawer);
    static void Remove(int handle);
    // Calls every drawer in the order of adding; a drawer may add or remove others meanwhile.
    static void DrawAll(GuiPainter& painter);
    static size_t Count();
};

class DevInput {
public:
    static void NoteKeyDown(std::string_view keyName);
    // Pressed since the last Clear (case does not matter). Unknown and empty names are never down.
    static bool KeyDown(std::string_view keyName);
    // A named button of the input settings: "Submit" is Enter or keypad Enter; others none.
    static bool ButtonDown(std::string_view button);
    static void Clear();
};

}  // namespace Engine
