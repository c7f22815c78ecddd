// The navigation layer on small scenes built in code: a 20 m ground square, walls and
// trees cut out of it, agents walking with Detour's crowd.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "tests/support/Probe.h"

namespace {

using Engine::NavAgent;
using Engine::NavObstacle;
using Engine::NavSurface;
using Engine::Object;
using Engine::Vec3;

Object* Box(Vec3 at, Vec3 size, float yaw = 0) {
    Object* o = Engine::CreateObject("Wall");
    o->GetTransform().SetPosition(at);
    o->GetTransform().SetEulerAngles({0, yaw, 0});
    o->AddComponent<Engine::BoxCollider>()->size = size;
    return o;
}

class NavigationTest : public TestSupport::WorldTest {
protected:
    // The built-in plane made a 20 m square centred on the origin, at y = 0.
    Object* Ground() {
        Object* o = Engine::CreateObject("Ground");
        o->GetTransform().SetLocalScale({2, 1, 2});
        o->AddComponent<Engine::MeshRenderer>()->mesh = "Plane";
        return o;
    }
    NavSurface* Surface() {
        auto* s = Engine::CreateObject("Nav")->AddComponent<NavSurface>();
        s->groundMeshes = {"Plane"};
        s->size = {24, 4, 24};
        return s;
    }
    NavAgent* Agent(Vec3 at) {
        Object* o = Engine::CreateObject("Agent");
        o->GetTransform().SetPosition(at);
        return o->AddComponent<NavAgent>();
    }
    static float Length(const std::vector<Vec3>& path) {
        float l = 0;
        for (size_t i = 1; i < path.size(); i++) l += Vec3::Distance(path[i - 1], path[i]);
        return l;
    }
    static float Flat(Vec3 a, Vec3 b) { return Vec3::Distance({a.x, 0, a.z}, {b.x, 0, b.z}); }
};

TEST_F(NavigationTest, StaticSolidsAreCutOutAndPathsGoAroundThem) {
    auto inBox = [](float hx, float hz) {
        return [=](Vec3 p) { return std::fabs(p.x) < hx && std::fabs(p.z) < hz; };
    };
    struct Case {
        const char* name;
        std::function<void()> place;
        bool cut;
        std::function<bool(Vec3)> inside;  // the footprint no path may cross
        float minLength;
    };
    const std::vector<Case> cases = {
        {"a wall across the way",
         [] {
             Box({}, {2, 1, 12});
         },
         true, inBox(1, 6), 15},
        {"a wall turned across the way",
         [] {
             Box({}, {12, 1, 2}, 90);
         },
         true, inBox(1, 6), 15},
        {"a tree",
         [] {
             Object* o = Engine::CreateObject("Tree");
             o->GetTransform().SetLocalScale({2, 2, 2});
             o->AddComponent<Engine::SphereCollider>()->radius = 1.25f;
         },
         true, [](Vec3 p) { return std::hypot(p.x, p.z) < 2.5f; }, 12.5f},
        {"an overlap zone",
         [] {
             Box({}, {2, 1, 12})->GetComponent<Engine::BoxCollider>()->isTrigger = true;
         },
         false, nullptr, 0},
        {"a moving body",
         [] {
             Box({}, {2, 1, 12})->AddComponent<Engine::Rigidbody>();
         },
         false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Ground();
        c.place();
        NavSurface* surface = Surface();
        Frames(1);
        ASSERT_TRUE(surface->Baked());
        std::vector<Vec3> path = surface->Mesh()->FindPath({-6, 0, 0}, {6, 0, 0});
        ASSERT_GE(path.size(), 2u);
        EXPECT_LT(Flat(path.back(), {6, 0, 0}), 0.1f) << "the path reaches the goal";
        if (!c.cut) {
            EXPECT_LT(Length(path), 12.1f) << "nothing is in the way";
            continue;
        }
        EXPECT_GT(Length(path), c.minLength);
        for (size_t i = 1; i < path.size(); i++)
            for (float f = 0; f <= 1; f += 0.02f) {
                Vec3 p = Vec3::LerpUnclamped(path[i - 1], path[i], f);
                EXPECT_FALSE(c.inside(p)) << "the path crosses the footprint at " << p.x << ", " << p.z;
            }
        // The cut keeps a margin of the agent radius round the footprint.
        Vec3 nearest;
        ASSERT_TRUE(surface->Mesh()->NearestPoint({0, 0, 0}, {10, 2, 10}, nearest));
        EXPECT_FALSE(c.inside(nearest));
    }
}

TEST_F(NavigationTest, ADestinationOffTheSurfaceSendsTheAgentToItsNearestPoint) {
    struct Case {
        const char* name;
        Vec3 target;
        Vec3 expected;  // roughly: where the nearest walkable point is
    };
    // The ground ends at x = 10 and the wall fills x in [3, 7]; agents keep 0.35 from both.
    const std::vector<Case> cases = {
        {"beyond the ground's edge", {30, 0, 0}, {9.65f, 0, 0}},
        {"inside a wall", {5, 0, -3.5f}, {5, 0, -4.35f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Ground();
        Box({5, 0, 0}, {4, 1, 8});
        NavSurface* surface = Surface();
        NavAgent* agent = Agent({-5, 0, -3});
        agent->speed = 3;
        agent->SetDestination(c.target);  // before the bake: kept until the agent is on the surface
        Frames(12 * 60);
        Vec3 at = agent->GetTransform().Position();
        EXPECT_TRUE(agent->OnSurface());
        EXPECT_LT(Flat(at, c.expected), 0.8f) << "ended at " << at.x << ", " << at.z;
        EXPECT_LT(agent->Velocity().Magnitude(), 0.05f) << "and stays there at " << at.x << ", " << at.z;
        Vec3 nearest;
        ASSERT_TRUE(surface->Mesh()->NearestPoint(c.target, {30, 4, 30}, nearest));
        EXPECT_LT(Flat(at, nearest), 0.35f);
    }
}

TEST_F(NavigationTest, WithoutAWalkableSurfaceAgentsStandStillAndOneLineSaysWhy) {
    struct Case {
        const char* name;
        bool surface, ground;
        std::function<void(NavSurface&)> set;  // hostile scene values
        const char* line;
    };
    const std::vector<Case> cases = {
        {"a scene without a surface", false, true, nullptr, "this scene has no NavSurface"},
        {"a surface with no ground under it", true, false, nullptr,
         "has nothing to walk on (no walkable ground"},
        {"cells of no size", true, true, [](NavSurface& s) { s.cellSize = 0; },
         "has nothing to walk on (cell sizes"},
        {"a box of no size", true, true,
         [](NavSurface& s) {
             s.size = {std::nanf(""), 4, 24};
         },
         "has nothing to walk on (the area to bake is empty"},
        {"agents wider than the ground", true, true, [](NavSurface& s) { s.agentRadius = 40; },
         "has nothing to walk on (nothing is left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Engine::Log::Clear();
        if (c.ground) Ground();
        if (c.surface) {
            NavSurface* s = Surface();
            if (c.set) c.set(*s);
        }
        std::vector<NavAgent*> agents = {Agent({0, 0, 0}), Agent({2, 0, 2}), Agent({-2, 0, 1})};
        for (NavAgent* a : agents) a->SetDestination({5, 0, 5});
        Frames(120);
        for (NavAgent* a : agents) {
            EXPECT_FALSE(a->OnSurface());
            EXPECT_EQ(a->Velocity(), Vec3::Zero());
        }
        EXPECT_EQ(agents[0]->GetTransform().Position(), Vec3(0, 0, 0));
        EXPECT_EQ(Engine::Log::CountContaining(c.line), 1) << "one line for the scene, not one per agent";
        EXPECT_EQ(Engine::Log::CountContaining("Navigation:"), 1);
    }
}

TEST_F(NavigationTest, AHugeAreaIsBakedWithCoarserCellsRatherThanRefused) {
    Object* ground = Ground();
    ground->GetTransform().SetLocalScale({200, 1, 200});  // 2 km across
    NavSurface* surface = Surface();
    surface->size = {2000, 4, 2000};
    Frames(1);
    ASSERT_TRUE(surface->Baked());
    EXPECT_GT(surface->Mesh()->CellSize(), 3.9f) << "at most " << Engine::NavMesh::MaxCells << " cells";
    EXPECT_GE(surface->Mesh()->FindPath({-600, 0, 0}, {600, 0, 100}).size(), 2u);
}

TEST_F(NavigationTest, AgentsSteerAroundTheMowerAndEachOther) {
    struct Case {
        const char* name;
        bool mower;  // else a second agent walking the other way
    };
    for (const Case& c : {Case{"a standing mower", true}, Case{"an agent coming the other way", false}}) {
        SCOPED_TRACE(c.name);
        world.Reset();
        Ground();
        Surface();
        NavAgent* a = Agent({-7, 0, 0.05f});
        a->speed = 3;
        a->SetDestination({7, 0, 0});
        Engine::Transform* other = nullptr;
        float clearance = 0;
        if (c.mower) {
            Object* m = Engine::CreateObject("Mower");
            m->AddComponent<NavObstacle>()->radius = 1.2f;
            other = &m->GetTransform();
            clearance = 1.2f + 0.35f;
        } else {
            NavAgent* b = Agent({7, 0, -0.05f});
            b->speed = 3;
            b->SetDestination({-7, 0, 0});
            other = &b->GetTransform();
            clearance = 0.7f;
        }
        float closest = 100;
        for (int i = 0; i < 10 * 60; i++) {
            Frames(1);
            closest = std::min(closest, Flat(a->GetTransform().Position(), other->Position()));
        }
        EXPECT_GT(closest, clearance - 0.25f) << "they never run into each other";
        EXPECT_LT(Flat(a->GetTransform().Position(), {7, 0, 0}), 0.5f) << "and the agent still arrives";
    }
}

TEST_F(NavigationTest, ABakeReplacesTheLastAndAGoneSurfaceLeavesItsAgentsStanding) {
    Ground();
    NavSurface* surface = Surface();
    NavAgent* agent = Agent({-5, 0, 0});
    Frames(1);
    ASSERT_TRUE(surface->Baked());
    EXPECT_LT(Length(surface->Mesh()->FindPath({-6, 0, 0}, {6, 0, 0})), 12.1f);
    Box({}, {2, 1, 12});
    ASSERT_TRUE(surface->Bake());
    EXPECT_GT(Length(surface->Mesh()->FindPath({-6, 0, 0}, {6, 0, 0})), 15) << "the new bake sees the wall";
    EXPECT_TRUE(agent->OnSurface()) << "agents move over to the new bake";

    Engine::DestroyNow(&surface->GetObject());
    EXPECT_EQ(NavSurface::Current(), nullptr);
    EXPECT_FALSE(agent->OnSurface());
    agent->SetDestination({-5, 0, 5});
    Frames(60);
    EXPECT_EQ(agent->GetTransform().Position(), Vec3(-5, 0, 0));
}

}  // namespace
