// Composition grids: framing guides drawn over the game view while lining up a screenshot —
// rule of thirds, golden ratio, centre cross (Balance), a 4 x 4 grid and a one-point
// perspective guide. Each kind is a data asset found by its asset name ("Thirds", "GoldenRatio",
// "Balance", "Grid", "KubrickPerspective"); each draws itself as 3-pixel lines into a frame
// given in interface pixels (x right, y down), through a GuiPainter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/desktop/DevDraw.h"

namespace Zorvane {

class CompositionGrid {
public:
    virtual ~CompositionGrid() = default;

    // The grid asset of that name, or null.
    static const CompositionGrid* Find(std::string_view assetName);
    static std::vector<std::string> AssetNames();

    // A bar `width` thick from pointA along pointB - pointA, drawn as the 1 x 1 line texture
    // under a scale, rotation and translation; the painter's matrix and colour are restored.
    static void DrawLine(Engine::GuiPainter& painter, Engine::Vec2 pointA, Engine::Vec2 pointB, float width,
                         Engine::Color color);
    // The one texture every line uses (1 x 1, opaque white), made on first use.
    static const std::vector<uint8_t>& LineTex();

    virtual void DrawGUI(Engine::GuiPainter& painter, int32_t left, int32_t right, int32_t top,
                         int32_t bottom, Engine::Color color) const = 0;
    virtual const char* AssetName() const = 0;
    // Where designers make one: "Zorvane/Shotframe/Grids/...".
    virtual const char* MenuPath() const = 0;

protected:
    static constexpr float LineWidth = 3;
    static void Vertical(Engine::GuiPainter& p, int32_t x, int32_t top, int32_t bottom, Engine::Color c);
    static void Horizontal(Engine::GuiPainter& p, int32_t y, int32_t left, int32_t right, Engine::Color c);
    // Nearest integer, halves to the even neighbour.
    static int32_t Nearest(double x);
};

class Balance final : public CompositionGrid {
public:
    void DrawGUI(Engine::GuiPainter&, int32_t, int32_t, int32_t, int32_t, Engine::Color) const override;
    const char* AssetName() const override { return "Balance"; }
    const char* MenuPath() const override { return "Zorvane/Shotframe/Grids/Balance"; }
};

class GoldenRatio final : public CompositionGrid {
public:
    void DrawGUI(Engine::GuiPainter&, int32_t, int32_t, int32_t, int32_t, Engine::Color) const override;
    const char* AssetName() const override { return "GoldenRatio"; }
    const char* MenuPath() const override { return "Zorvane/Shotframe/Grids/Golden Ratio"; }
};

class GridTiles final : public CompositionGrid {
public:
    void DrawGUI(Engine::GuiPainter&, int32_t, int32_t, int32_t, int32_t, Engine::Color) const override;
    const char* AssetName() const override { return "Grid"; }
    const char* MenuPath() const override { return "Zorvane/Shotframe/Grids/Grid"; }
};

class KubrickPerspective final : public CompositionGrid {
public:
    void DrawGUI(Engine::GuiPainter&, int32_t, int32_t, int32_t, int32_t, Engine::Color) const override;
    const char* AssetName() const override { return "KubrickPerspective"; }
    const char* MenuPath() const override { return "Zorvane/Shotframe/Grids/Kubrick's Perspective"; }
};

class Thirds final : public CompositionGrid {
public:
    void DrawGUI(Engine::GuiPainter&, int32_t, int32_t, int32_t, int32_t, Engine::Color) const override;
    const char* AssetName() const override { return "Thirds"; }
    const char* MenuPath() const override { return "Zorvane/Shotframe/Grids/Thirds"; }
};

}  // namespace Zorvane
