// UIText: a text label on the interface (registered "Text"). Localisation writes the
// "text" field directly through the registry, so nothing may rely on SetText being the
// only way the text changes: whoever draws it reads `text` as it stands.
//   - Labels do not catch the pointer unless raycastTarget is switched on, so a label over
//     a button never swallows the button's clicks.
//   - font: a font name for the text renderer; empty uses the default face.
#pragma once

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

    const std::string& Text() const { return text; }
    void SetText(std::string t) { text = std::move(t); }
};

}  // namespace Engine
