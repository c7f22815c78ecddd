// GrassManager: the registry of objects that push grass aside. Every frame it publishes the
// world positions of up to MaxTransforms registered transforms as the global shader array
// "_GrassAffectors", which the grass material reads to bend its blades.
//
//   - One manager per run, made on first use of Instance() and kept across scene loads.
//     The registry itself is static, so it outlives the manager's object.
//   - Users Add their transform when enabled and, when disabled, Remove it only if
//     InstanceIfAny() still gives a manager: asking Instance() then would build a new one
//     during shutdown or teardown.
//   - Slot i is (x, y, z, 1) for the i-th registered transform in registration order, and
//     (0, 0, 0, 0) past the registered count; the fourth component marks a slot in use.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"

namespace Verdalith {

class GrassManager : public Engine::Component {
public:
    static constexpr int MaxTransforms = 10;
    static inline const std::string ShaderArrayName = "_GrassAffectors";

    // Registered affectors, oldest first. Held weakly: a transform destroyed without being
    // removed gives up its slot instead of leaving a dangling entry.
    static inline std::vector<Engine::Ref<Engine::Transform>> GrassAffectors;
    // The slot values last published.
    static inline std::array<Engine::Vec4, MaxTransforms> Positions{};
    // Set when the app quits, so that objects disabled during shutdown get no new manager.
    static inline bool quitting = false;

    // The manager, made on demand; none once the app is quitting.
    static GrassManager* Instance();
    // The live manager, never making one; none when there is none.
    static GrassManager* InstanceIfAny() { return instance.Get(); }
    static bool Exists() { return instance.Alive(); }

    // An eleventh registration is dropped without a word; the same transform may be added twice.
    void Add(Engine::Transform* transform);
    // Takes out the first occurrence; a transform never added is ignored.
    void Remove(Engine::Transform* transform);

    void Init();
    void Set();

    void BeforeFirstFrame() override { Set(); }
    void OnFrame() override { Set(); }
    void OnAppQuit() override { quitting = true; }

private:
    static void ForgetDead();
    static inline Engine::Ref<GrassManager> instance;
};

}  // namespace Verdalith
