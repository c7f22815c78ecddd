#include "engine/ui/UIText.h"

namespace Engine {

static Registration<UIText> textType("Text", [](auto& t) {
    t.Field("text", &UIText::text);
    t.Field("color", &UIText::color);
    t.Field("raycastTarget", &UIText::raycastTarget);
    t.Field("material", &UIText::material);
    t.Field("font", &UIText::font);
    t.Field("fontSize", &UIText::fontSize);
    t.Field("alignment", &UIText::alignment);
    t.Field("fit", &UIText::fit);
    t.Field("minFontSize", &UIText::minFontSize);
    t.Field("outlineWidth", &UIText::outlineWidth);
    t.Field("outlineColor", &UIText::outlineColor);
    t.Field("shadowOffset", &UIText::shadowOffset);
    t.Field("shadowColor", &UIText::shadowColor);
});

}  // namespace Engine
