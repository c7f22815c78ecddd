// TextMesh: text that hangs in the scene (registered "TextMesh") — a label over a building, a
// number that floats up. It is a Text without an interface rectangle: shaped at fontSize
// pixels, centred on its object's world position as alignment says, and drawn facing the
// screen at the size it has `worldScale` world units per pixel at its distance. It is drawn
// with the world panels of Canvas.h, under the screens, and never takes the pointer.
//   Under a Canvas it is an ordinary Text of that canvas.
#pragma once

#include "engine/ui/UIText.h"

namespace Engine {

class TextMesh : public UIText {
public:
    float worldScale = 0.01f;  // world units per pixel of the shaped text
};

}  // namespace Engine
