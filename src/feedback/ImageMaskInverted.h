// ImageMaskInverted: an interface image that inverts masking. Under a masking parent it is drawn
// everywhere except inside the mask's shape, so an overlay made of it covers the screen around the
// shape and leaves the shape itself open (a spotlight on one button, say).
//
//   - Everything else — sprite, colour, shape, layout, pointer hits — is the plain image's.
//   - Only the stencil comparison changes, to "not equal"; the reference value ("_Stencil", the
//     number of masks above) and every other property stay as the base set them.
//   - Outside any mask the reference is 0; on a stencil buffer cleared to 0 the image then draws
//     nowhere, so it belongs under a mask.
#pragma once

#include "engine/ui/UIImage.h"

namespace Verdalith {

class ImageMaskInverted : public Engine::UIImage {
public:
    // A fresh copy of the base image's material with "_StencilComp" set to NotEqual (6). The
    // interface asks only when it rebuilds the image's material, not every frame.
    Engine::UIMaterial MaterialForRendering() const override;
};

}  // namespace Verdalith
