/*
 * Lines up an element's shown children in a row or a column and registers the settings for it.
 * Positions are worked out from the children's sizeDelta alone, so repeating the pass gives the
 * same result.
 */
#include "engine/ui/StackLayout.h"

#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/ui/UIRect.h"

namespace Engine {

static Registration<StackLayout> stackLayoutType("StackLayout", [](auto& t) {
    t.Field("spacing", &StackLayout::spacing);
    t.Field("padding", &StackLayout::padding);
    t.Field("bottomUp", &StackLayout::bottomUp);
    t.Field("horizontal", &StackLayout::horizontal);
});

void StackLayout::Arrange() {
    std::vector<UIRect*> rows;
    for (Object* child : GetObject().Children())
        if (child->Shown() && !child->Destroyed())
            if (auto* r = child->GetComponent<UIRect>()) rows.push_back(r);
    if (horizontal) {
        float total = 0;
        for (UIRect* r : rows) total += r->sizeDelta.x;
        // The guard matters because size() - 1 wraps to a huge number on an empty list.
        if (!rows.empty()) total += spacing * static_cast<float>(rows.size() - 1);
        // Two children 40 wide with spacing 6 total 86, so their left edges fall at -43 and 3.
        float x = -total * 0.5f;
        for (UIRect* r : rows) {
            r->anchorMin = r->anchorMax = {0.5f, 0.5f};
            r->pivot = {0.0f, 0.5f};
            r->anchoredPosition = {x, 0.0f};
            x += r->sizeDelta.x + spacing;
        }
        return;
    }
    // Packed against the bottom, the last row is the one at the edge.
    float offset = padding;
    const float edge = bottomUp ? 0.0f : 1.0f;
    for (size_t i = 0; i < rows.size(); i++) {
        // Bottom-up walks the rows backwards, so the children still read top to bottom in order.
        UIRect* r = rows[bottomUp ? rows.size() - 1 - i : i];
        r->anchorMin = r->anchorMax = {0.5f, edge};
        r->pivot = {0.5f, edge};
        r->anchoredPosition = {0.0f, bottomUp ? offset : -offset};
        offset += r->sizeDelta.y + spacing;
    }
}

}  // namespace Engine
