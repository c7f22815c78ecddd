// StackLayout: keeps the shown children of an element in one column, in their order, one after
// another with `spacing` pixels between them, packed against the top edge of the element (or
// the bottom edge with bottomUp). A panel whose rows come and go (a price board that drops
// the resources already paid) then never shows a gap. Each child is centred across the column;
// only its anchors, pivot and anchoredPosition are set, its size is its own. The layout is
// redone after every frame's game code, before anything is drawn. With `horizontal` the children
// make one row instead, centred in the element both ways (a strip of icons whose members come
// and go stays centred); padding does not apply.
#pragma once

#include "engine/scene/Component.h"

namespace Engine {

class StackLayout : public Component {
public:
    float spacing = 6.0f;
    float padding = 0.0f;  // from the packed edge to the first child
    bool bottomUp = false;
    bool horizontal = false;

    void BeforeFirstFrame() override { Arrange(); }
    void AfterFrame() override { Arrange(); }
    void Arrange();
};

}  // namespace Engine
