#include "engine/scene/SceneEvent.h"

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/scene/World.h"

namespace Engine {

namespace {
// The argument's kind is part of the match: SetShown with 1 or with no argument is refused. Invoke
// takes the bool unchecked, so actions made through Add must keep to the same rule.
bool IsObjectOp(const std::string& call, const Json& arg) {
    return (call == "SetShown" && arg.is_boolean()) || (call == "Destroy" && arg.is_null());
}
}  // namespace

void SceneEvent::Invoke() const {
    std::vector<Action> copy = actions;  // an action may rebind this very event
    for (const Action& a : copy) {
        Object* o = a.target.Get();
        if (!o) continue;
        if (a.typeName.empty()) {
            if (a.call == "SetShown")
                o->SetShown(a.arg.get<bool>());
            else if (a.call == "Destroy")
                World::Get().Destroy(o);
            continue;
        }
        // A component that is gone, has no type info or refuses the call is logged, and the
        // remaining actions still run.
        Component* c = detail::ComponentOfType(o, a.typeName);
        if (!c || !c->Type() || !c->Type()->Call(*c, a.call, a.arg))
            Log::Error("SceneEvent: cannot call " + a.typeName + "." + a.call + " on '" + o->Name() + "'");
    }
}

std::string ValueTraits<SceneEvent>::Read(SceneEvent& out, const Json& v, const LoadContext& ctx) {
    if (v.is_null()) {
        out.actions.clear();
        return {};
    }
    if (!v.is_array()) return "expected a list of actions, got " + DescribeJson(v);
    std::vector<SceneEvent::Action> actions;
    for (size_t i = 0; i < v.size(); i++) {
        const Json& a = v[i];
        std::string where = "action " + std::to_string(i) + ": ";
        if (!a.is_object() || !a.contains("target") || !a.contains("call") || !a["call"].is_string())
            return where + "expected {\"target\": \"@id/Type\", \"call\": \"Name\", \"arg\": ...}";
        for (auto it = a.begin(); it != a.end(); ++it)
            if (it.key() != "target" && it.key() != "call" && it.key() != "arg")
                return where + "unknown key '" + DescribeJsonKey(it.key()) + "'";
        SceneEvent::Action action;
        Object* obj = nullptr;
        std::string err = detail::ResolveRef(a["target"], ctx, obj, action.typeName);
        if (!err.empty()) return where + err;
        if (!obj) return where + "the target is null";
        action.target.Reset(obj);
        action.call = a["call"].get<std::string>();
        action.arg = a.contains("arg") ? a["arg"] : Json();
        if (action.typeName.empty()) {
            if (!IsObjectOp(action.call, action.arg))
                return where + "objects offer \"SetShown\" (true/false) and \"Destroy\", not \"" +
                       action.call + "\"";
        } else {
            Component* c = detail::ComponentOfType(obj, action.typeName);
            if (!c) return where + "object '" + obj->Id() + "' has no component " + action.typeName;
            const TypeInfo* t = c->Type();
            const OpInfo* op = t ? t->FindOp(action.call) : nullptr;
            if (!op) return where + action.typeName + " has no operation '" + action.call + "'";
            if (!op->Fits(action.arg))
                return where + "the argument " + DescribeJson(action.arg) + " does not fit " + action.call;
        }
        actions.push_back(std::move(action));
    }
    out.actions = std::move(actions);
    return {};
}

Json ValueTraits<SceneEvent>::Write(const SceneEvent& e) {
    Json list = Json::array();
    for (const auto& a : e.actions) {
        Object* o = a.target.Get();
        Json j;
        // An empty type name gives "@panel", a filled one "@door/Door".
        j["target"] = o ? Json("@" + o->Id() + (a.typeName.empty() ? "" : "/" + a.typeName)) : Json();
        j["call"] = a.call;
        if (!a.arg.is_null()) j["arg"] = a.arg;
        list.push_back(j);
    }
    return list;
}

void ValueTraits<SceneEvent>::Copy(const SceneEvent& a, SceneEvent& b, const RemapContext& remap) {
    b.actions = a.actions;
    // A target the remap knows is switched to its counterpart; one it does not know keeps pointing
    // at the original object.
    for (auto& act : b.actions)
        if (Object* o = act.target.Get())
            if (Object* m = remap.Map(o)) act.target.Reset(m);
}

}  // namespace Engine
