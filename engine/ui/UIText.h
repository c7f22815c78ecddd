// UIText: a text label on the interface (registered "Text"). Localisation writes the
// "text" field directly through the registry, so nothing may rely on SetText being the
// only way the text changes: whoever draws it reads `text` as it stands.
//   - Labels do not catch the pointer unless raycastTarget is switched on, so a label over
//     a button never swallows the button's clicks.
//   - font: a font name for the text renderer; empty uses the default face.
//   - Fitting: a text that does not fit its rectangle at fontSize is drawn smaller, first on
//     the lines it has (no wrapping) down to minFontSize, then wrapped inside the rectangle at
//     the largest size that fits, and at minFontSize wrapped when nothing fits. So a longer
//     translation stays inside its button instead of spilling out. minFontSize 0 means 60% of
//     fontSize; fit false keeps the size and wraps only.
//   - Outline and shadow, for text over the scene that must read on grass and fences alike:
//     outlineWidth > 0 draws every glyph in outlineColor around itself that many pixels out, and
//     a shadowOffset other than (0, 0) draws it once more in shadowColor that far off (y up),
//     all of it under the text's own glyphs and faded with them.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Registry.h"
#include "engine/ui/Graphic.h"

namespace Engine {

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

template <>
struct EnumNames<TextAlignment> {
    static const std::vector<std::pair<TextAlignment, std::string>>& Get() {
        using A = TextAlignment;
        static const std::vector<std::pair<A, std::string>> names{
            {A::UpperLeft, "UpperLeft"},   {A::UpperCenter, "UpperCenter"},   {A::UpperRight, "UpperRight"},
            {A::MiddleLeft, "MiddleLeft"}, {A::MiddleCenter, "MiddleCenter"}, {A::MiddleRight, "MiddleRight"},
            {A::LowerLeft, "LowerLeft"},   {A::LowerCenter, "LowerCenter"},   {A::LowerRight, "LowerRight"}};
        return names;
    }
};

class UIText : public Graphic {
public:
    UIText() { raycastTarget = false; }

    std::string text;
    std::string font;
    float fontSize = 32.0f;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    bool fit = true;
    float minFontSize = 0.0f;
    float outlineWidth = 0.0f;
    Color outlineColor{0, 0, 0, 1};
    Vec2 shadowOffset{0, 0};
    Color shadowColor{0, 0, 0, 0.5f};

    bool HasOutline() const { return outlineWidth > 0 && outlineColor.a > 0; }
    bool HasShadow() const { return (shadowOffset.x != 0 || shadowOffset.y != 0) && shadowColor.a > 0; }

    // The smallest size fitting may use.
    float FloorSize() const { return minFontSize > 0 ? std::min(minFontSize, fontSize) : fontSize * 0.6f; }

    const std::string& Text() const { return text; }
    void SetText(std::string t) { text = std::move(t); }
};

}  // namespace Engine
