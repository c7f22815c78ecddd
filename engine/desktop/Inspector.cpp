// Inspector: the object tree · the selected object · one field by kind · saving.
#include "engine/desktop/Inspector.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneWriter.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

// A text box over a fixed buffer: ImGui edits C strings in place.
bool TextBox(const char* label, std::string& text, ImGuiInputTextFlags flags = 0) {
    // One byte is kept for the terminator, so 1023 bytes of text fit.
    char buf[1024];
    size_t n = std::min(text.size(), sizeof buf - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
    bool changed = ImGui::InputText(label, buf, sizeof buf, flags);
    // With EnterReturnsTrue, InputText reports true only on Enter, though the buffer already holds
    // what was typed. Copying it out every time lets DrawField carry half-typed text over to the
    // next frame.
    if (changed || (flags & ImGuiInputTextFlags_EnterReturnsTrue)) text = buf;
    return changed;
}

Json Floats(const float* v, int n) {
    Json a = Json::array();
    for (int i = 0; i < n; i++) a.push_back(v[i]);
    return a;
}

}  // namespace

// ---- the object tree ---------------------------------------------------------------

void Inspector::Draw() {
    if (!open) return;
    ImGui::SetNextWindowSize(ImVec2(720, 480), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Inspector", &open)) {
        ImGui::End();
        return;
    }
    if (ImGui::Button("Save scene")) SaveScene();
    ImGui::SameLine();
    if (ImGui::Checkbox("Pause game", &paused)) {
        if (paused) {
            pausedScale = Time::TimeScale();
            Time::SetTimeScale(0);
        } else {
            Time::SetTimeScale(pausedScale);
        }
    }
    if (!status.empty()) {
        // A path in the status line must wrap, not run off a narrow window.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(status.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::Separator();

    // Side by side where there is room; in a phone-shaped window the tree sits above the object,
    // each as wide as the window, so names are not cut short.
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const bool stacked = room.x < 560;
    ImGui::BeginChild("tree", stacked ? ImVec2(0, room.y * 0.45f) : ImVec2(room.x * 0.4f, 0), true);
    for (Object* o : World::Get().RootObjects())
        if (!o->IsPrototype()) DrawTree(*o);
    ImGui::EndChild();
    if (!stacked) ImGui::SameLine();
    ImGui::BeginChild("object", ImVec2(0, 0), true);
    if (Object* o = selected.Get())
        DrawObject(*o);
    else
        ImGui::TextDisabled("Select an object");
    ImGui::EndChild();
    ImGui::End();
}

// Draws one row, then calls itself for the children while the node is open.
void Inspector::DrawTree(Object& o) {
    // Every row uses the same labels, "##shown" and "node"; the object's address is what keeps
    // their ImGui state apart.
    ImGui::PushID(&o);
    bool shown = o.Shown();
    if (ImGui::Checkbox("##shown", &shown)) o.SetShown(shown);
    ImGui::SameLine();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (o.Children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected.Get() == &o) flags |= ImGuiTreeNodeFlags_Selected;
    // An object named Blade with id 12 reads "Blade  [12]"; without a name it reads "12  [12]".
    const std::string label =
        (o.Name().empty() ? o.Id() : o.Name()) + (o.Id().empty() ? "" : "  [" + o.Id() + "]");
    // The checkbox above has already made its change, so this test and the one before
    // PopStyleColor agree and the style stack stays balanced.
    if (!o.ShownInScene())
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    bool openNode = ImGui::TreeNodeEx("node", flags, "%s", label.c_str());
    if (!o.ShownInScene()) ImGui::PopStyleColor();
    // Asks about the last item drawn, so it has to follow the tree node before anything else is
    // drawn.
    if (ImGui::IsItemClicked()) Select(&o);
    if (openNode) {
        // A copy: a click may show, hide or reparent while the list is walked.
        std::vector<Object*> children = o.Children();
        for (Object* c : children) DrawTree(*c);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

// ---- the selected object -----------------------------------------------------------

void Inspector::DrawObject(Object& o) {
    std::string name = o.Name();
    if (TextBox("name", name)) o.SetName(name);
    ImGui::Text("id %s%s", o.Id().c_str(), o.KeptAcrossLoads() ? "  (kept across loads)" : "");
    Transform& t = o.GetTransform();
    // These are copies, written back through the setters only when a drag changes them. DragFloat3
    // writes three floats starting at x, which relies on x, y and z lying next to each other in
    // Vec3.
    Vec3 p = t.LocalPosition(), r = t.LocalEulerAngles(), s = t.LocalScale();
    if (ImGui::DragFloat3("position", &p.x, 0.05f)) t.SetLocalPosition(p);
    if (ImGui::DragFloat3("rotation", &r.x, 0.5f)) t.SetLocalEulerAngles(r);
    if (ImGui::DragFloat3("scale", &s.x, 0.01f)) t.SetLocalScale(s);

    int index = 0;
    for (const auto& owned : o.Components()) {
        Component& c = *owned;
        // The type the component reports comes first, then a lookup by its dynamic type. When both
        // give null the header is still drawn, but the `&& type` below keeps the field loop from
        // running.
        const TypeInfo* type = c.Type() ? c.Type() : Registry::OfDynamic(c);
        // Two components of one type have the same header text, so the position in the list tells
        // them apart.
        ImGui::PushID(index);
        bool enabled = c.Enabled();
        if (ImGui::Checkbox("##enabled", &enabled)) c.SetEnabled(enabled);
        ImGui::SameLine();
        if (ImGui::CollapsingHeader(type ? type->name.c_str() : "(unregistered component)",
                                    ImGuiTreeNodeFlags_DefaultOpen) &&
            type) {
            int fieldIndex = 0;
            for (const FieldInfo& f : type->fields) DrawField(c, f, index * 1000 + fieldIndex++);
        }
        ImGui::PopID();
        index++;
    }
}

// ---- one field by kind -------------------------------------------------------------

void Inspector::Apply(Component& c, const FieldInfo& f, const Json& value) {
    // A refusal is shown with the field's name in front; the widgets read the stored value again
    // on the next frame.
    std::string error = SetField(c, f.name, value);
    if (!error.empty()) status = f.name + ": " + error;
}

// Reads the field as JSON, lets a widget edit a local copy and hands a change to Apply. The type
// is used without a null test, so callers must have checked it, as DrawObject does.
void Inspector::DrawField(Component& c, const FieldInfo& f, int index) {
    const TypeInfo* type = c.Type() ? c.Type() : Registry::OfDynamic(c);
    Json value = type->GetField(c, f.name);
    FieldShape shape = f.codec->Shape();
    const char* label = f.name.c_str();
    ImGui::PushID(index);
    switch (shape.kind) {
        case FieldKind::Bool: {
            // A value of another kind shows as false, and is replaced only if the box is clicked;
            // the number and text cases fall back to 0 and "" likewise.
            bool b = value.is_boolean() && value.get<bool>();
            if (ImGui::Checkbox(label, &b)) Apply(c, f, b);
            break;
        }
        case FieldKind::Int: {
            int i = value.is_number() ? value.get<int>() : 0;
            if (ImGui::InputInt(label, &i)) Apply(c, f, i);
            break;
        }
        case FieldKind::Float: {
            float x = value.is_number() ? value.get<float>() : 0.0f;
            if (ImGui::DragFloat(label, &x, 0.01f)) Apply(c, f, x);
            break;
        }
        case FieldKind::Enum: {
            int current = value.is_number() ? value.get<int>() : 0;
            if (shape.enumNames.empty()) {
                if (ImGui::InputInt(label, &current)) Apply(c, f, current);
                break;
            }
            // The number stands in when no name matches: a value of 7 without a name shows as "7".
            std::string shownName = std::to_string(current);
            for (const auto& [v, n] : shape.enumNames)
                if (v == current) shownName = n;
            if (ImGui::BeginCombo(label, shownName.c_str())) {
                for (const auto& [v, n] : shape.enumNames)
                    if (ImGui::Selectable(n.c_str(), v == current)) Apply(c, f, v);
                ImGui::EndCombo();
            }
            break;
        }
        case FieldKind::Text: {
            std::string text = value.is_string() ? value.get<std::string>() : "";
            if (TextBox(label, text)) Apply(c, f, text);
            break;
        }
        case FieldKind::Vec2:
        case FieldKind::Vec3:
        case FieldKind::Vec4:
        case FieldKind::Euler:
        case FieldKind::Color: {
            // Components the value lacks keep these defaults, so a colour stored as [1, 0, 0] is
            // shown with alpha 1, and an edit writes all four numbers.
            float v[4] = {0, 0, 0, 1};
            // Vec3 and Euler both fall through to 3.
            int n = shape.kind == FieldKind::Vec2                                     ? 2
                    : shape.kind == FieldKind::Vec4 || shape.kind == FieldKind::Color ? 4
                                                                                      : 3;
            for (int i = 0; i < n && value.is_array() && i < static_cast<int>(value.size()); i++)
                v[i] = value[static_cast<size_t>(i)].get<float>();
            bool changed = shape.kind == FieldKind::Color ? ImGui::ColorEdit4(label, v)
                           : n == 2                       ? ImGui::DragFloat2(label, v, 0.01f)
                           : n == 3                       ? ImGui::DragFloat3(label, v, 0.01f)
                                                          : ImGui::DragFloat4(label, v, 0.01f);
            if (changed) Apply(c, f, Floats(v, n));
            break;
        }
        case FieldKind::Ref:
        case FieldKind::List:
        case FieldKind::Record:
        case FieldKind::Other: {
            // Scene text, applied on Enter: a half-typed reference must not be tried each key.
            const std::string key = std::to_string(reinterpret_cast<uintptr_t>(&c)) + "/" + f.name;
            // The field being typed in shows the kept text, the others their stored value. Leaving
            // the box without Enter keeps the text on show, unapplied, until another field of
            // these kinds becomes active.
            std::string text = editing == key ? editText : value.dump();
            bool entered = TextBox(label, text, ImGuiInputTextFlags_EnterReturnsTrue);
            if (ImGui::IsItemActive()) {
                editing = key;
                editText = text;
            }
            if (entered) {
                // Comes after the block above, which could set the key again; from the next frame
                // the box shows the stored value.
                editing.clear();
                // With exceptions off, bad text yields a discarded value instead of a throw. So
                // @12 fails to parse and becomes the string "@12" below, while "@12" typed with
                // its quotes parses to the same string.
                Json parsed = Json::parse(text, nullptr, false);
                // A bare "@id" typed without quotes is meant as the reference.
                if (parsed.is_discarded() && !text.empty() &&
                    (text[0] == '@' || text.rfind("template:", 0) == 0))
                    parsed = text;
                if (parsed.is_discarded())
                    status = f.name + ": not valid JSON";
                else
                    Apply(c, f, parsed);
            }
            break;
        }
    }
    ImGui::PopID();
}

// Static, and it builds its own lookup context on each call, so a field can be set without a
// window or a selection.
std::string Inspector::SetField(Component& c, const std::string& field, const Json& value) {
    const TypeInfo* type = c.Type() ? c.Type() : Registry::OfDynamic(c);
    if (!type) return "the component has no registered type";
    LoadContext ctx;
    // A linear search in which the first object with the id wins; null means none was found.
    ctx.findObject = [](const std::string& id) -> Object* {
        for (Object* o : World::Get().Objects())
            if (o->Id() == id) return o;
        return nullptr;
    };
    ctx.findTemplate = [](const std::string& name, std::string& error) {
        return SceneData::Template(name, error);
    };
    // Checked before setting, so that an unknown name gives a message with both the field and the
    // type.
    if (!type->FindField(field)) return "no field '" + field + "' on " + type->name;
    return type->SetField(c, field, value, ctx);
}

// ---- saving ------------------------------------------------------------------------

bool Inspector::SaveScene(const std::string& path) {
    // Read even when a path is given, since it also decides below which roots are written.
    const int index = SceneManager::ActiveSceneIndex();
    std::string target = path.empty() ? SceneManager::ScenePath(index) : path;
    if (target.empty()) {
        status = "no scene file to save to";
        return false;
    }
    std::string error;
    // The flag is true for the first scene, index 0, and for a negative index as well.
    if (!SceneWriter::Save(SceneWriter::SceneRoots(index <= 0), target, error)) {
        status = "not saved: " + error;
        return false;
    }
    status = "saved " + target;
    return true;
}

}  // namespace Engine
