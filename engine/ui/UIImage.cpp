/*
 * Registers the image's fields by name and tests whether a screen point is on the shape: the
 * bounding rectangle rejects first, then circle and rounded shapes refine the answer using the
 * offset from its centre.
 */
#include "engine/ui/UIImage.h"

#include <algorithm>

#include "engine/ui/UIRect.h"

namespace Engine {

static Registration<UIImage> imageType("Image", [](auto& t) {
    t.Field("color", &UIImage::color);
    t.Field("raycastTarget", &UIImage::raycastTarget);
    t.Field("material", &UIImage::material);
    t.Field("sprite", &UIImage::sprite);
    t.Field("shape", &UIImage::shape);
    t.Field("cornerRadius", &UIImage::cornerRadius);
});

bool UIImage::ShapeContains(Vec2 p) const {
    UIRect* r = Rect();
    if (!r) return false;
    ScreenArea a = r->ScreenRect();
    if (!a.Contains(p)) return false;
    Vec2 half = a.Size() * 0.5f;
    Vec2 d = p - a.Center();
    switch (shape) {
        case ImageShape::Rect:
            return true;
        case ImageShape::Circle: {
            // A zero half side would divide by zero below, so a flat ellipse is never hit.
            if (half.x <= 0 || half.y <= 0) return false;
            float nx = d.x / half.x, ny = d.y / half.y;
            return nx * nx + ny * ny <= 1.0f;
        }
        case ImageShape::Rounded: {
            // The cap at the shorter half side keeps the inner rectangle's extents from going
            // negative.
            float radius = std::clamp(cornerRadius, 0.0f, std::min(half.x, half.y));
            // Outside the inner rectangle only the corner discs count.
            float ox = std::max(0.0f, std::abs(d.x) - (half.x - radius));
            float oy = std::max(0.0f, std::abs(d.y) - (half.y - radius));
            // With half sides 50 and 20 and radius 16, offset (48, 18) leaves 14 and 14: 392
            // exceeds 256, a miss.
            return ox * ox + oy * oy <= radius * radius;
        }
    }
    return true;
}

}  // namespace Engine
