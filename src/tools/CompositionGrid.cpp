#include "src/tools/CompositionGrid.h"
#include "engine/core/Trig.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Zorvane {

using Engine::Color;
using Engine::GuiPainter;
using Engine::Vec2;

namespace {

Vec2 P(int32_t x, int32_t y) {
    return {static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace

// The grids are built on the first call and live until the program ends, so callers may keep the
// pointer and must not free it. The match is exact, case included: "Grid" finds GridTiles, "grid"
// finds nothing.
const CompositionGrid* CompositionGrid::Find(std::string_view assetName) {
    static const Balance balance;
    static const GoldenRatio golden;
    static const GridTiles tiles;
    static const KubrickPerspective kubrick;
    static const Thirds thirds;
    for (const CompositionGrid* g :
         std::initializer_list<const CompositionGrid*>{&balance, &golden, &tiles, &kubrick, &thirds})
        if (assetName == g->AssetName()) return g;
    return nullptr;
}

// Keep in step with the names Find knows: the settings window makes a button per entry and stores
// its text for Find.
std::vector<std::string> CompositionGrid::AssetNames() {
    return {"Balance", "GoldenRatio", "Grid", "KubrickPerspective", "Thirds"};
}

const std::vector<uint8_t>& CompositionGrid::LineTex() {
    static const std::vector<uint8_t> texture{255, 255, 255, 255};
    return texture;
}

void CompositionGrid::DrawLine(GuiPainter& painter, Vec2 pointA, Vec2 pointB, float width, Color color) {
    (void)LineTex();
    const Engine::GuiMatrix savedMatrix = painter.matrix;
    const Color savedColor = painter.color;
    painter.color = color;

    Vec2 d = pointB - pointA;
    float length = d.Magnitude();
    float angle = 0;
    if (length > 0) {
        float cosine = std::clamp(d.x / length, -1.0f, 1.0f);
        angle = Engine::Trig::Acos(cosine) * Engine::Rad2Deg;
        if (d.y < 0) angle = -angle;
    }
    // The bar's own transform, then whatever transform the caller draws under.
    painter.matrix = Engine::GuiMatrix{};
    painter.ScaleAroundOrigin({length, width});
    painter.RotateAroundOrigin(angle);
    painter.TranslateBy(pointA);
    painter.matrix = savedMatrix * painter.matrix;
    painter.DrawTexture({0, 0, 1, 1});

    painter.matrix = savedMatrix;
    painter.color = savedColor;
}

void CompositionGrid::Vertical(GuiPainter& p, int32_t x, int32_t top, int32_t bottom, Color c) {
    DrawLine(p, P(x, top), P(x, bottom), LineWidth, c);
}

void CompositionGrid::Horizontal(GuiPainter& p, int32_t y, int32_t left, int32_t right, Color c) {
    DrawLine(p, P(left, y), P(right, y), LineWidth, c);
}

int32_t CompositionGrid::Nearest(double x) {
    return static_cast<int32_t>(std::nearbyint(x));  // the default rounding mode: halves to even
}

void Balance::DrawGUI(GuiPainter& p, int32_t left, int32_t right, int32_t top, int32_t bottom,
                      Color c) const {
    Vertical(p, (left + right) / 2, top, bottom, c);
    Horizontal(p, (top + bottom) / 2, left, right, c);
}

void GoldenRatio::DrawGUI(GuiPainter& p, int32_t left, int32_t right, int32_t top, int32_t bottom,
                          Color c) const {
    const int32_t w = right - left, h = bottom - top;
    // In a 1920 wide frame a is 1187 (from 1186.56), so the verticals stand 1187 and 733 pixels
    // from the left edge.
    const int32_t a = Nearest(w * 0.618), b = Nearest(h * 0.618);
    Vertical(p, left + a, top, bottom, c);
    Vertical(p, right - a, top, bottom, c);
    Horizontal(p, top + b, left, right, c);
    Horizontal(p, bottom - b, left, right, c);
}

void GridTiles::DrawGUI(GuiPainter& p, int32_t left, int32_t right, int32_t top, int32_t bottom,
                        Color c) const {
    // Whole-pixel division leaves the remainder to the last column and row: a width of 1922 gives
    // steps of 480 and a last column of 482.
    const int32_t a = (right - left) / 4, b = (bottom - top) / 4;
    for (int32_t i = 1; i <= 3; i++) Vertical(p, left + i * a, top, bottom, c);
    for (int32_t i = 1; i <= 3; i++) Horizontal(p, top + i * b, left, right, c);
}

void KubrickPerspective::DrawGUI(GuiPainter& p, int32_t left, int32_t right, int32_t top, int32_t bottom,
                                 Color c) const {
    const int32_t w = right - left, h = bottom - top;
    DrawLine(p, P(left, top), P(right, bottom), LineWidth, c);
    DrawLine(p, P(left, bottom), P(right, top), LineWidth, c);
    Vertical(p, (left + right) / 2, top, bottom, c);
    Horizontal(p, (top + bottom) / 2, left, right, c);
    for (double share : {0.113, 0.282}) {
        // Insets for two nested rectangles: in a 1920 x 1080 frame they are 217 and 122 pixels,
        // then 541 and 305.
        const int32_t a = Nearest(w * share), b = Nearest(h * share);
        const int32_t l = left + a, r = right - a, t = top + b, bt = bottom - b;
        Horizontal(p, t, l, r, c);
        Vertical(p, r, t, bt, c);
        Horizontal(p, bt, l, r, c);
        Vertical(p, l, t, bt, c);
    }
}

void Thirds::DrawGUI(GuiPainter& p, int32_t left, int32_t right, int32_t top, int32_t bottom, Color c) const {
    const int32_t a = (right - left) / 3, b = (bottom - top) / 3;
    Vertical(p, left + a, top, bottom, c);
    Vertical(p, left + 2 * a, top, bottom, c);
    Horizontal(p, top + b, left, right, c);
    Horizontal(p, top + 2 * b, left, right, c);
}

}  // namespace Zorvane
