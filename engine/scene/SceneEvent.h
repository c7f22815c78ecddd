// SceneEvent: actions bound in scene data, each a call of a registered operation on a
// component (or of an object operation: "SetShown" with a bool, "Destroy"):
//   "onClick": [{"target": "@door/Door", "call": "Open"},
//               {"target": "@panel", "call": "SetShown", "arg": false}]
// Invoking calls each action in order; an empty list does nothing, and an action whose
// target has been destroyed is skipped.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Registry.h"

namespace Engine {

class SceneEvent {
public:
    struct Action {
        Ref<Object> target;
        std::string typeName;  // empty: an object operation
        std::string call;
        Json arg;
    };

    void Invoke() const;
    bool Empty() const { return actions.empty(); }
    void Add(Object* target, std::string typeName, std::string call, Json arg = nullptr) {
        actions.push_back({Ref<Object>(target), std::move(typeName), std::move(call), std::move(arg)});
    }
    void Clear() { actions.clear(); }
    const std::vector<Action>& Actions() const { return actions; }

private:
    friend struct ValueTraits<SceneEvent>;
    std::vector<Action> actions;
};

template <>
struct ValueTraits<SceneEvent> {
    static std::string Read(SceneEvent& out, const Json& v, const LoadContext& ctx);
    static Json Write(const SceneEvent& e);
    static void Copy(const SceneEvent& a, SceneEvent& b, const RemapContext& remap);
};

}  // namespace Engine
