#include "engine/ui/TextMesh.h"

#include "engine/scene/Registry.h"

namespace Engine {

static Registration<TextMesh> textMeshType("TextMesh", [](auto& t) {
    t.Field("text", &TextMesh::text);
    t.Field("color", &TextMesh::color);
    t.Field("font", &TextMesh::font);
    t.Field("fontSize", &TextMesh::fontSize);
    t.Field("alignment", &TextMesh::alignment);
    t.Field("worldScale", &TextMesh::worldScale);
    t.Field("outlineWidth", &TextMesh::outlineWidth);
    t.Field("outlineColor", &TextMesh::outlineColor);
    t.Field("shadowOffset", &TextMesh::shadowOffset);
    t.Field("shadowColor", &TextMesh::shadowColor);
});

}  // namespace Engine
