// SceneWriter: the objects in play written back as a scene file the loader reads (SceneData.h),
// for the inspector's "save scene". Each object becomes a plain entry: id, name, tag, layer,
// shown, keep, position, rotation, scale, its components with every registered field, and its
// children. Objects placed from templates are written expanded (their ids keep the placement's
// "m1.body" form); references are "@id" or "@id/Type", and a template's prototype
// "template:Name".
//   - Objects without an id, or sharing one, get a fresh id ("name", "name~2", ...), and the
//     references to them follow.
//   - Prototypes, objects being destroyed and objects tagged "EditorOnly" (the developer
//     tools' own) are left out; so are objects kept from an earlier scene unless asked for.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Registry.h"

namespace Engine {

class SceneWriter {
public:
    static constexpr const char* EditorOnlyTag = "EditorOnly";

    // The roots a save of the active scene writes, in creation order.
    static std::vector<Object*> SceneRoots(bool includeKept);
    static Json Write(const std::vector<Object*>& roots);
    // Writes the file whole (a temporary file, then a rename); false with the reason.
    static bool Save(const std::vector<Object*>& roots, const std::string& path, std::string& error);

private:
    class Writer;
};

}  // namespace Engine
