// Navigation from scene data: a scene with walkable surfaces, ground, obstacles and agents is
// built and put in play, its surfaces bake before the first frame, every agent is sent towards the
// next one (the last towards the far corner of the surface) and the crowd is stepped for a second
// of game time. Properties: a surface that baked has polygons; each agent walking on it stays
// finite and inside the box baked, its velocity finite; ways found between the agents and their
// destinations are finite points inside that box.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/navigation/Navigation.h"
#include "engine/platform/Files.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "fuzz/FuzzSupport.h"

using Engine::NavAgent;
using Engine::NavSurface;
using Engine::Vec3;
using FuzzSupport::Check;

namespace {

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Inside the box the surface baked, on the ground plane, give or take a few of its cells.
bool InsideBaked(const NavSurface& surface, Vec3 p) {
    Vec3 c = surface.GetTransform().Position();
    float margin = surface.Mesh()->CellSize() * 3 + 1e-3f;
    float hx = std::fabs(surface.size.x) * 0.5f, hz = std::fabs(surface.size.z) * 0.5f;
    margin += (std::fabs(c.x) + std::fabs(c.z) + hx + hz) * 1e-5f;  // float rounding of far boxes
    return std::fabs(p.x - c.x) <= hx + margin && std::fabs(p.z - c.z) <= hz + margin;
}

std::string Describe(Vec3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g)", v.x, v.y, v.z);
    return buf;
}

void CheckAgents(const std::vector<NavAgent*>& agents) {
    NavSurface* surface = NavSurface::Current();
    for (NavAgent* a : agents) {
        if (!a->OnSurface() || !surface || !surface->Baked()) continue;
        Vec3 at = a->GetTransform().Position();
        Check(Finite(at), "an agent walks to " + Describe(at));
        Check(InsideBaked(*surface, at), "an agent walks off the baked box to " + Describe(at));
        Check(Finite(a->Velocity()), "an agent's velocity is " + Describe(a->Velocity()));
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return FuzzSupport::MutateJsonNumbers(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    static const bool folder = (Engine::DataFolder::SetPath(FuzzSupport::TempFolder()), true);
    (void)folder;
    Engine::World& world = Engine::World::Get();
    Engine::Json doc;
    std::string error;
    if (!Engine::SceneData::Parse(FuzzSupport::Text(data, size), "nav.json", doc, error)) return 0;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "nav.json");
    if (built.ok) {
        for (Engine::Object* root : built.roots) world.Activate(root);
        world.Frame(1.0f / 20.0f);  // the bake, before the first frame
        for (NavSurface* s : world.FindComponents<NavSurface>())
            if (s->Baked()) Check(s->Mesh()->PolygonCount() > 0, "a surface baked without polygons");

        std::vector<NavAgent*> agents = world.FindComponents<NavAgent>();
        NavSurface* surface = NavSurface::Current();
        for (size_t i = 0; i < agents.size(); i++) {
            Vec3 to = i + 1 < agents.size() ? agents[i + 1]->GetTransform().Position()
                      : surface             ? surface->GetTransform().Position() + surface->size * 0.5f
                                            : Vec3{};
            agents[i]->SetDestination(to);
        }
        CheckAgents(agents);
        for (int f = 0; f < 20; f++) {
            world.Frame(1.0f / 20.0f);
            CheckAgents(agents);
        }
        if (surface && surface->Baked() && Engine::World::Get().FindComponent<NavSurface>() == surface)
            for (NavAgent* a : agents)
                for (Vec3 p : surface->Mesh()->FindPath(a->GetTransform().Position(), a->Destination()))
                    Check(Finite(p) && InsideBaked(*surface, p), "a way runs through " + Describe(p));
    }
    world.Reset();
    Engine::SceneData::ClearTemplates();
    return 0;
}
