// UIDrawList: what the interface looks like this frame, as plain data for the renderer —
// quads for images and glyphs, and mask pushes and pops, in screen pixels and draw order.
//
//   - Order: the scene's panels first (World canvases and free TextMesh labels, the farthest
//     first; see Canvas.h), then screen canvases by sortOrder (equal orders in the order they
//     were made), then tree order inside each: an object's graphics, then its mask push, its children, its
//     pop. Later siblings are drawn over earlier ones.
//   - Left out: hidden objects and everything under them, disabled components, canvases
//     nested in another canvas (they are part of the outer one), and graphics whose
//     colour, after the opacity groups above, is fully transparent. A mask is pushed and
//     popped even when its graphic is not drawn (showMaskGraphic off, or transparent).
//   - A quad is a parallelogram: corners origin, origin + axisX, origin + axisX + axisY,
//     origin + axisY. Layout gives axis-aligned rectangles; an object's Transform scale
//     and z rotation, about its pivot, turn it and everything under it as drawing effects.
//     size is the quad's own width and height, for the shape maths (corner radius).
//     uvMin is the texture coordinate at the origin corner, uvMax at the opposite one
//     (for glyphs: the bitmap's bottom-left and top-right in atlas UVs).
//   - Colours carry the effective opacity (Graphic::DrawColor). Each quad has the stencil
//     reference and comparison of its material (Graphic::MaterialForRendering), and an
//     index into `materials` for the rest.
//   - Masks: PushMask asks the renderer to add one to the stencil inside the mask's shape
//     where the stencil equals depth - 1; PopMask takes it out again. A mask with no
//     rectangle clips nothing, so it covers the whole screen.
//   - Glyph quads sample page `texture` of the atlas the list was built with, coverage in
//     the red channel, multiplied by the quad's colour.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Ref.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextShaper.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"

namespace Engine {

class Canvas;
class TextMesh;
class UIText;

enum class UIQuadKind : uint8_t { Shape, Sprite, Glyph };

struct UIQuad {
    UIQuadKind kind = UIQuadKind::Shape;
    Vec2 origin;
    Vec2 axisX;
    Vec2 axisY;
    Vec2 size;
    Vec2 uvMin{0, 0};
    Vec2 uvMax{1, 1};
    Color color;
    ImageShape shape = ImageShape::Rect;
    float cornerRadius = 0;
    // Glyph: atlas page. Sprite: index into UIDrawList::sprites. Shape: -1.
    int texture = -1;
    int material = 0;
    int stencilRef = 0;
    StencilCompare stencilCompare = StencilCompare::Always;

    // The axis-aligned screen rectangle around the quad.
    ScreenArea Bounds() const;
};

struct UIMaskShape {
    Vec2 origin;
    Vec2 axisX;
    Vec2 axisY;
    Vec2 size;
    ImageShape shape = ImageShape::Rect;
    float cornerRadius = 0;
    // The stencil value inside the shape while the mask is pushed.
    int depth = 1;

    ScreenArea Bounds() const;
};

enum class UIDrawOp : uint8_t { Quads, PushMask, PopMask };

struct UIDrawCommand {
    UIDrawOp op = UIDrawOp::Quads;
    // Quads: the range [first, first + count) of quads. Push and pop: first is the mask.
    int first = 0;
    int count = 0;
};

struct UIDrawList {
    std::vector<UIDrawCommand> commands;
    std::vector<UIQuad> quads;
    std::vector<UIMaskShape> masks;
    std::vector<UIMaterial> materials;  // distinct materials in use
    std::vector<std::string> sprites;   // distinct sprite names in use
    // The atlas generation the glyph quads' UVs belong to.
    unsigned atlasGeneration = 0;

    void Clear();
};

// The flash that stands in for a vibration on a machine that cannot rumble: soft bands along
// the four edges of a `screen`-sized list, on top of everything, their opacity following
// `level` (0..1; nothing is added at 0).
void AddEdgeFlash(UIDrawList& list, float level, Vec2 screen);

// The eye world-anchored panels and 3D texts are placed for this frame. The interface sits
// below the renderer, so the renderer's Camera hands its main camera in through
// UIDrawListBuilder::SetEyeSource; with no eye (no main camera) panels are not placed.
struct WorldEye {
    // A world point to screen pixels (origin bottom-left); z is its distance in front.
    std::function<Vec3(Vec3)> toScreen;
    Vec3 right;  // the eye's right in the world, to measure pixels per world unit
    float nearClip = 0.3f;
};

class UIDrawListBuilder {
public:
    using EyeSource = std::function<std::optional<WorldEye>()>;
    static void SetEyeSource(EyeSource source);

    explicit UIDrawListBuilder(GlyphAtlas& atlas = GlyphAtlas::Shared());

    // Every canvas in play, into `out` (cleared first).
    void Build(UIDrawList& out);
    UIDrawList Build();
    GlyphAtlas& Atlas() const { return atlas; }

    // Shaped labels kept between frames; a label is shaped again when its text, font,
    // size, alignment, rectangle size or the language changes.
    size_t CachedTexts() const { return texts.size(); }
    size_t ShapeCount() const { return shapes; }

    // The builder the renderer uses, over GlyphAtlas::Shared().
    static UIDrawListBuilder& Shared();

private:
    struct Affine {
        // p' = (a * x + c * y + tx, b * x + d * y + ty)
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
        Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
        Affine operator*(const Affine& o) const;
    };
    struct TextEntry {
        Ref<Component> owner;
        std::string text, font, language;
        float fontSize = 0;
        TextAlignment alignment = TextAlignment::MiddleCenter;
        Vec2 box;
        bool fit = true;
        float floor = 0;
        unsigned fontsGeneration = 0;
        ShapedText shaped;
    };
    struct Style {
        Color color;
        int material = 0;
        int stencilRef = 0;
        StencilCompare stencilCompare = StencilCompare::Always;
    };
    struct MaterialEntry {
        Ref<Component> owner;
        int depth = 0;
        std::string material;
        std::map<std::string, int> ints;
        std::map<std::string, Color> colors;
        UIMaterial built;
    };

    // A world panel or a free 3D text, placed for this frame's camera.
    struct Panel {
        Canvas* canvas = nullptr;
        TextMesh* text = nullptr;
        float depth = 0;
        Affine toScreen;  // panel pixels to screen pixels
    };

    bool BuildOnce(UIDrawList& out);
    static void PlacePanel(const WorldEye& eye, const Object& o, float worldScale, Canvas* canvas,
                           TextMesh* text, std::vector<Panel>& out);
    void Walk(const Object& o, const Affine& parent, float alpha, int maskDepth, UIDrawList& out);
    void AddImage(const UIImage& image, const Affine& m, ScreenArea rect, const Style& style,
                  UIDrawList& out);
    void AddText(const UIText& text, const Affine& m, ScreenArea rect, const Style& style, UIDrawList& out);
    static void AddQuad(UIQuad q, const Style& style, UIDrawList& out);
    // Returns the mask's index.
    static int PushMask(const Object& o, const Affine& m, int depth, UIDrawList& out);
    const ShapedText& Shaped(const UIText& text, Vec2 box);
    Style StyleOf(const Graphic& g, Color color, int maskDepth, UIDrawList& out);
    void Prune();

    GlyphAtlas& atlas;
    std::unordered_map<const Component*, TextEntry> texts;
    std::unordered_map<const Component*, MaterialEntry> materials;
    // Where each world panel that keeps clear stepped to last frame (see Canvas.h).
    struct PlacedPanel {
        Ref<Component> owner;
        Vec2 step;
    };
    std::unordered_map<const Component*, PlacedPanel> placed;
    size_t shapes = 0;
};

}  // namespace Engine
