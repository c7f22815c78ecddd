/*
 * Tracks weakly held transforms in a static list and, on every frame, copies their positions into
 * a fixed array of shader slots. Instance() finds or builds the manager, Init() detaches it from
 * its parent so it alone survives scene loads, and Set() does the publishing.
 */
#include "src/mowing/GrassManager.h"

#include <algorithm>
#include <span>

#include "engine/render/Shader.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"

namespace Verdalith {

static Engine::Registration<GrassManager> grassManagerType("GrassManager", [](auto& t) {
    t.Op("Init", &GrassManager::Init);
    t.Op("Set", &GrassManager::Set);
});

GrassManager* GrassManager::Instance() {
    if (GrassManager* live = instance.Get()) return live;
    // Quitting only blocks making a new manager; one still alive has already been returned above.
    if (quitting) return nullptr;
    auto* manager = Engine::World::Get().CreateObject("GrassManager")->AddComponent<GrassManager>();
    instance.Reset(manager);
    manager->Init();
    return manager;
}

void GrassManager::Init() {
    instance.Reset(this);
    // Keeping a child would keep its whole scene root with it.
    GetObject().SetParent(nullptr);
    GetObject().KeepAcrossLoads();
}

void GrassManager::ForgetDead() {
    std::erase_if(GrassAffectors, [](const Engine::Ref<Engine::Transform>& t) { return !t.Alive(); });
}

void GrassManager::Add(Engine::Transform* transform) {
    if (!transform) return;
    // Dead entries must not hold slots that a live affector could take.
    ForgetDead();
    if (static_cast<int>(GrassAffectors.size()) >= MaxTransforms) return;
    GrassAffectors.emplace_back(transform);
}

void GrassManager::Remove(Engine::Transform* transform) {
    if (!transform) return;
    auto it =
        std::find_if(GrassAffectors.begin(), GrassAffectors.end(),
                     [transform](const Engine::Ref<Engine::Transform>& t) { return t.Get() == transform; });
    if (it != GrassAffectors.end()) GrassAffectors.erase(it);
}

void GrassManager::Set() {
    // The loop below dereferences each entry without a null check, so dead references have to go
    // first.
    ForgetDead();
    // Every slot is rewritten, so one freed since the last frame is zeroed. With three affectors,
    // losing the second moves the third to slot 1 and clears slot 2.
    for (size_t i = 0; i < Positions.size(); i++) {
        if (i < GrassAffectors.size()) {
            Engine::Vec3 p = GrassAffectors[i].Get()->Position();
            Positions[i] = Engine::Vec4(p.x, p.y, p.z, 1.0f);
        } else {
            Positions[i] = Engine::Vec4(0, 0, 0, 0);
        }
    }
    Engine::Shader::SetGlobalVectorArray(ShaderArrayName, std::span<const Engine::Vec4>(Positions));
}

}  // namespace Verdalith
