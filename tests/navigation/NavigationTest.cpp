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
#include "engine/scene/SceneData.h"
#include "tests/support/Probe.h"

namespace {

using Engine::NavAgent;
using Engine::NavObstacle;
using Engine::NavSurface;
using Engine::Object;
using Engine::Vec3;

// A solid with a collider and no mesh, so what it removes from the surface comes from the collider
// alone. The size is the full width, centred on the position: 12 long means 6 to each side. The
// object is returned so that a case can turn it into a trigger or a moving body.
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
    // Takes half sizes, so a wall of 2 by 12 is inBox(1, 6). A point right on the edge counts as
    // outside. The values are captured by copy because the returned function outlives this call.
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
             // Turned by 90 degrees this wall covers the same ground as the first, so it shares
             // its footprint. A bake that ignored the rotation would cut out the wrong area.
             Box({}, {12, 1, 2}, 90);
         },
         true, inBox(1, 6), 15},
        {"a tree",
         [] {
             Object* o = Engine::CreateObject("Tree");
             o->GetTransform().SetLocalScale({2, 2, 2});
             // The scale of 2 applies to the radius as well: 1.25 * 2 = 2.5, the footprint tested
             // below. The straight way is 12, and the shortest way round such a circle is about
             // 13, so 12.5 tells them apart.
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
        // Each case needs an empty world, or the solids of the earlier ones would still be cut
        // out.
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
            // The straight line from -6 to 6 is 12 m long; the rest is slack for rounding.
            EXPECT_LT(Length(path), 12.1f) << "nothing is in the way";
            continue;
        }
        EXPECT_GT(Length(path), c.minLength);
        // Checking the corners alone would miss a leg that cuts through the footprint between
        // them, so each leg is sampled at about fifty points.
        for (size_t i = 1; i < path.size(); i++)
            for (float f = 0; f <= 1; f += 0.02f) {
                Vec3 p = Vec3::LerpUnclamped(path[i - 1], path[i], f);
                EXPECT_FALSE(c.inside(p)) << "the path crosses the footprint at " << p.x << ", " << p.z;
            }
        // The cut keeps a margin of the agent radius round the footprint.
        Vec3 nearest;
        // Asked from the middle of the solid, so the answer has to be a point outside it. If the
        // inside had been left walkable, the middle itself would come back.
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
        // Covers x from 3 to 7 and z from -4 to 4. The target at z = -3.5 is 0.5 from the near
        // side, so the closest walkable point is at -4 - 0.35 = -4.35.
        Box({5, 0, 0}, {4, 1, 8});
        NavSurface* surface = Surface();
        NavAgent* agent = Agent({-5, 0, -3});
        agent->speed = 3;
        agent->SetDestination(c.target);  // before the bake: kept until the agent is on the surface
        // 12 s at 3 m/s allows 36 m, about twice the longest way here, so the agent has time to
        // arrive and come to rest.
        Frames(12 * 60);
        Vec3 at = agent->GetTransform().Position();
        EXPECT_TRUE(agent->OnSurface());
        EXPECT_LT(Flat(at, c.expected), 0.8f) << "ended at " << at.x << ", " << at.z;
        EXPECT_LT(agent->Velocity().Magnitude(), 0.05f) << "and stays there at " << at.x << ", " << at.z;
        Vec3 nearest;
        // The search box has to reach back from x = 30 to the ground's edge, more than 20 m away.
        // The check after it is tighter than the rough one above, since it uses the surface's own
        // answer.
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
             // Not-a-number fails every ordinary comparison, so a plain test for "zero or less"
             // would let it through. It has to be treated as an empty area.
             s.size = {std::nanf(""), 4, 24};
         },
         "has nothing to walk on (the area to bake is empty"},
        {"agents wider than the ground", true, true, [](NavSurface& s) { s.agentRadius = 40; },
         "has nothing to walk on (nothing is left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Reset();
        // The lines are counted below, so those of the previous case must be gone.
        Engine::Log::Clear();
        if (c.ground) Ground();
        if (c.surface) {
            NavSurface* s = Surface();
            if (c.set) c.set(*s);
        }
        // Three agents with a destination each, over two seconds of frames: a message sent per
        // agent or per frame would be counted more than once.
        std::vector<NavAgent*> agents = {Agent({0, 0, 0}), Agent({2, 0, 2}), Agent({-2, 0, 1})};
        for (NavAgent* a : agents) a->SetDestination({5, 0, 5});
        Frames(120);
        for (NavAgent* a : agents) {
            EXPECT_FALSE(a->OnSurface());
            EXPECT_EQ(a->Velocity(), Vec3::Zero());
        }
        EXPECT_EQ(agents[0]->GetTransform().Position(), Vec3(0, 0, 0));
        EXPECT_EQ(Engine::Log::CountContaining(c.line), 1) << "one line for the scene, not one per agent";
        // The first count finds the right reason; this one makes sure no other navigation line
        // came with it.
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
        // The small sideways offset keeps the agent off the exact line through the obstacle, where
        // neither side would be the shorter way round. The second agent is offset the other way.
        NavAgent* a = Agent({-7, 0, 0.05f});
        a->speed = 3;
        a->SetDestination({7, 0, 0});
        Engine::Transform* other = nullptr;
        float clearance = 0;
        if (c.mower) {
            Object* m = Engine::CreateObject("Mower");
            m->AddComponent<NavObstacle>()->radius = 1.2f;
            other = &m->GetTransform();
            // Centre to centre, the two radii added: 1.55 for the mower, and 0.35 twice for two
            // agents. The check allows 0.25 less, as steering may cut it a little close.
            clearance = 1.2f + 0.35f;
        } else {
            NavAgent* b = Agent({7, 0, -0.05f});
            b->speed = 3;
            b->SetDestination({-7, 0, 0});
            other = &b->GetTransform();
            clearance = 0.7f;
        }
        float closest = 100;
        // Measured after every frame, because the closest moment is short and a single look at the
        // end would miss it. Ten seconds at 3 m/s leave ample time for the 14 m and a detour.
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
    // A wall added after a bake does not change the surface by itself; it takes a new bake. Mesh()
    // is asked for again afterwards, so the path comes from the new surface.
    ASSERT_TRUE(surface->Bake());
    EXPECT_GT(Length(surface->Mesh()->FindPath({-6, 0, 0}, {6, 0, 0})), 15) << "the new bake sees the wall";
    EXPECT_TRUE(agent->OnSurface()) << "agents move over to the new bake";

    Engine::DestroyNow(&surface->GetObject());
    EXPECT_EQ(NavSurface::Current(), nullptr);
    EXPECT_FALSE(agent->OnSurface());
    // A destination set with no surface left must do no harm: the agent neither moves nor jumps to
    // the target.
    agent->SetDestination({-5, 0, 5});
    Frames(60);
    EXPECT_EQ(agent->GetTransform().Position(), Vec3(-5, 0, 0));
}

TEST_F(NavigationTest, NumbersTheBakeOrTheCrowdCannotHoldAreRefusedOnReadWithTheirPlace) {
    struct Case {
        const char* component;  // "Type", "field": value
        const char* error;      // empty: the scene builds
    };
    const std::vector<Case> cases = {
        {R"("NavSurface", "maxClimb": 1e30)", "field 'maxClimb': number out of range: 1e+30 (from 0 to 20)"},
        {R"("NavSurface", "agentHeight": 1e30)", "field 'agentHeight': number out of range"},
        {R"("NavSurface", "agentRadius": 1e30)", "field 'agentRadius': number out of range"},
        {R"("NavSurface", "agentRadius": -0.5)", "field 'agentRadius': number out of range"},
        {R"("NavSurface", "cellSize": 0)", "field 'cellSize': number out of range: 0 (from 0.01 to 20)"},
        {R"("NavSurface", "size": [40, 6, 1e8])",
         "field 'size': number out of range: [40,6,100000000.0] (each from 0 to 4000)"},
        {R"("NavSurface", "maxAgents": 1000000)", "field 'maxAgents': number out of range"},
        {R"("NavAgent", "radius": 1e5)", "field 'radius': number out of range: 100000.0 (from 0 to 5)"},
        {R"("NavAgent", "height": 1e30)", "field 'height': number out of range"},
        {R"("NavAgent", "speed": 1e30)", "field 'speed': number out of range"},
        {R"("NavAgent", "acceleration": -1)", "field 'acceleration': number out of range"},
        {R"("NavObstacle", "radius": 1e5)", "field 'radius': number out of range"},
        // The limits themselves are held, so the bounds leave room well beyond any level.
        {R"("NavSurface", "agentRadius": 50, "agentHeight": 20, "maxClimb": 20, "cellSize": 20,
            "size": [4000, 4000, 4000], "maxAgents": 512)",
         ""},
        {R"("NavAgent", "radius": 5, "height": 20, "speed": 100, "acceleration": 1000)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        world.Reset();
        std::string text =
            "{\"objects\": [{\"id\": \"n\", \"components\": [{\"type\": " + std::string(c.component) +
            "}]}]}";
        Engine::Json doc;
        std::string error;
        ASSERT_TRUE(Engine::SceneData::Parse(text, "nav.json", doc, error)) << error;
        Engine::BuildResult built = Engine::SceneData::Build(doc, "nav.json");
        if (!*c.error) {
            EXPECT_TRUE(built.ok) << built.error;
            continue;
        }
        EXPECT_FALSE(built.ok);
        const std::string type =
            std::string(c.component).substr(1, std::string(c.component).find('"', 1) - 1);
        EXPECT_NE(built.error.find("nav.json: object 'n', component " + type + ", " + c.error),
                  std::string::npos)
            << built.error;
        EXPECT_EQ(built.error.find('\n'), std::string::npos) << "one line";
    }
}

TEST_F(NavigationTest, ABakeRefusesWhatItCannotHoldAndCoarsensForWideAgents) {
    Ground();
    NavSurface* surface = Surface();
    Frames(1);
    ASSERT_TRUE(surface->Baked());
    const Engine::NavBakeInput good = surface->GatherInput();
    struct Case {
        const char* name;
        std::function<void(Engine::NavBakeSettings&)> set;
        const char* error;
    };
    const std::vector<Case> cases = {
        // The cell cap alone would grow the cells to 126 across and leave 0 cells on the 40 side.
        {"a box 1e8 long", [](auto& s) { s.boundsMax.z = 5e7f, s.boundsMin.z = -5e7f; },
         "more than 4000 across"},
        {"a box thinner than a cell", [](auto& s) { s.boundsMin.x = 0, s.boundsMax.x = 0.05f; },
         "narrower than one cell (0 x 120 cells"},
        {"a climb of 1e30", [](auto& s) { s.maxClimb = 1e30f; }, "cell sizes must lie within"},
        {"agents 1e30 tall", [](auto& s) { s.agentHeight = 1e30f; }, "cell sizes must lie within"},
        {"agents 1e30 wide", [](auto& s) { s.agentRadius = 1e30f; }, "cell sizes must lie within"},
        {"a slope of NaN", [](auto& s) { s.maxSlope = std::nanf(""); }, "cell sizes must lie within"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::NavBakeInput input = good;
        c.set(input.settings);
        std::string error;
        EXPECT_EQ(Engine::NavMesh::Bake(input, error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }

    // An agent wider than Recast's byte-sized erosion distance holds at the set cells is baked
    // on coarser cells, and still kept its whole radius from the edge (the ground's edge is at 10).
    for (float radius : {3.0f, 8.0f}) {
        SCOPED_TRACE(radius);
        Engine::NavBakeInput input = good;
        input.settings.agentRadius = radius;
        input.settings.cellSize = 0.05f;
        std::string error;
        auto mesh = Engine::NavMesh::Bake(input, error);
        ASSERT_NE(mesh, nullptr) << error;
        Vec3 nearest;
        ASSERT_TRUE(mesh->NearestPoint({9.5f, 0, 0}, {12, 2, 12}, nearest));
        EXPECT_NEAR(nearest.x, 10 - radius, 0.3f);
    }
}

TEST_F(NavigationTest, AgentsOfAnySizeSetInCodeStillStepAndWalk) {
    // Data cannot set these any more; code still can, and a step must stay bounded: an agent
    // 1e5 wide once made each step visit billions of neighbour-grid cells.
    Ground();
    NavSurface* surface = Surface();
    NavAgent* wide = Agent({-5, 0, -5});
    wide->radius = 1e5f;
    wide->speed = 1e30f;
    wide->acceleration = 1e30f;
    NavAgent* walker = Agent({-5, 0, 5});
    walker->speed = 3;
    Object* mower = Engine::CreateObject("Mower");
    mower->GetTransform().SetPosition({8, 0, -8});
    mower->AddComponent<NavObstacle>()->radius = 1e5f;
    wide->SetDestination({5, 0, -5});
    walker->SetDestination({5, 0, 5});
    Frames(5 * 60);
    ASSERT_TRUE(surface->Baked());
    for (NavAgent* a : {wide, walker}) {
        Vec3 at = a->GetTransform().Position();
        EXPECT_TRUE(a->OnSurface());
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.z));
        EXPECT_LT(std::max(std::fabs(at.x), std::fabs(at.z)), 10.0f)
            << "on the ground at " << at.x << ", " << at.z;
    }
    EXPECT_LT(Flat(walker->GetTransform().Position(), {5, 0, 5}), 1.0f) << "the other agent still arrives";
}

}  // namespace
