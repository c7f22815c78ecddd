/*
 * Registers the image type with the scene registry and builds its rendering material by taking the
 * base image's result and overwriting one stencil entry in it.
 */
#include "src/feedback/ImageMaskInverted.h"

#include "engine/scene/Registry.h"

namespace Verdalith {

namespace {
Engine::Registration<ImageMaskInverted> imageMaskInvertedType("ImageMaskInverted", [](auto& t) {
    t.template Inherit<Engine::UIImage>();
});
}  // namespace

Engine::UIMaterial ImageMaskInverted::MaterialForRendering() const {
    Engine::UIMaterial inverted = UIImage::MaterialForRendering();
    inverted.ints["_StencilComp"] = static_cast<int>(Engine::StencilCompare::NotEqual);
    return inverted;
}

}  // namespace Verdalith
