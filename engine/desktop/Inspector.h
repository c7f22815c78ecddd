// Inspector: the developer's live view of the scene (Dear ImGui). The overlay calls Draw()
// inside its ImGui frame; nothing of it reaches the player's interface.
//
//   - Left: the objects in play as a tree; the box before each shows or hides it, a click
//     selects it. Hidden objects are greyed.
//   - Right: the selected object's name, transform and components, each with its enabled box
//     and every registered field, edited in place through the registry's run-time set by
//     name: numbers, texts, booleans, enums (by name where the enum has names), vectors,
//     colours; references, lists and records as their scene text ("@id", JSON), applied on
//     Enter. A value the registry refuses leaves the field as it was and shows why.
//   - "Save scene" writes the scene back to its file (SceneWriter) in the loader's format;
//     "Pause game" stops game time, so what is saved is the scene as edited rather than as
//     played on.
#pragma once

#include <string>

#include "engine/scene/Ref.h"
#include "engine/scene/Registry.h"

namespace Engine {

class Inspector {
public:
    // Between ImGui::NewFrame and ImGui::Render. Does nothing while not open.
    void Draw();
    bool open = true;

    void Select(Object* o) { selected.Reset(o); }
    Object* Selected() const { return selected.Get(); }

    // One field by name, as the window sets it: the error is empty on success. References
    // resolve among the objects in play ("@id", "@id/Type") and templates ("template:Name").
    static std::string SetField(Component& c, const std::string& field, const Json& value);

    // Writes the scene to `path`, or to the active scene's file when it is empty. Objects kept
    // from an earlier scene are written only when the active scene is the first one, where
    // they were made.
    bool SaveScene(const std::string& path = {});
    // The last save's or edit's outcome, one line.
    const std::string& Status() const { return status; }

private:
    void DrawTree(Object& o);
    void DrawObject(Object& o);
    void DrawField(Component& c, const FieldInfo& f, int index);
    void Apply(Component& c, const FieldInfo& f, const Json& value);

    Ref<Object> selected;
    std::string status;
    std::string editing;  // the field whose text is being typed, and its text
    std::string editText;
    float pausedScale = 1.0f;
    bool paused = false;
};

}  // namespace Engine
