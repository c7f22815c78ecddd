// UIImage: a coloured shape or sprite on the interface (registered "Image").
//   - shape: "rect", "rounded" (corners of cornerRadius pixels) or "circle" (the ellipse that
//     fills the rectangle). The pointer hits the shape, not the corners around it.
//   - sprite: the name of a sprite asset; empty draws the plain shape in `color`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Registry.h"
#include "engine/ui/Graphic.h"

namespace Engine {

enum class ImageShape { Rect, Rounded, Circle };

template <>
struct EnumNames<ImageShape> {
    static const std::vector<std::pair<ImageShape, std::string>>& Get() {
        static const std::vector<std::pair<ImageShape, std::string>> names{
            {ImageShape::Rect, "rect"}, {ImageShape::Rounded, "rounded"}, {ImageShape::Circle, "circle"}};
        return names;
    }
};

class UIImage : public Graphic {
public:
    std::string sprite;
    ImageShape shape = ImageShape::Rect;
    float cornerRadius = 16.0f;

    bool ShapeContains(Vec2 screenPoint) const override;
};

}  // namespace Engine
