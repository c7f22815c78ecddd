// The shipped levels' ground plans as the game loads them: the ways a player and the autopilot
// drive keep off the other buildings' deposit pads, fence openings are either wide enough for the
// mower and its trailer or closed, and trees stop the mower at their trunks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/platform/Assets.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "src/farm/Buyable.h"
#include "src/farm/Farm.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "src/tools/PathGrid.h"
#include "tests/play/PlaySupport.h"

using Engine::Vec3;
using namespace Verdalith;

namespace {

// A rectangle on the ground plan: centre, half sizes along its own axes, and those axes.
struct Footprint {
    Vec3 center, right, forward;
    float hx = 0, hz = 0;

    static Footprint Of(const Engine::BoxCollider& c) {
        const Engine::Transform& t = c.GetTransform();
        Vec3 s = t.LossyScale();
        Footprint f;
        f.center = t.TransformPoint(c.center);
        f.center.y = 0;
        f.forward = t.Forward();
        f.forward.y = 0;
        f.forward = f.forward.Normalized();
        f.right = Vec3(f.forward.z, 0, -f.forward.x);
        f.hx = std::fabs(c.size.x * s.x) / 2;
        f.hz = std::fabs(c.size.z * s.z) / 2;
        return f;
    }
    float Distance(Vec3 p) const {
        Vec3 d = p - center;
        float lx = std::max(std::fabs(d.x * right.x + d.z * right.z) - hx, 0.0f);
        float lz = std::max(std::fabs(d.x * forward.x + d.z * forward.z) - hz, 0.0f);
        return std::hypot(lx, lz);
    }
};

struct Pad {
    std::string building;
    Footprint area;
    Buyable* owner = nullptr;
};

class LevelLayout : public PlaySupport::PlayTest {
protected:
    void Load(const std::string& scene) {
        Start({Engine::Assets::Root() + "/scenes/" + scene + ".json"});
        Frames(3);  // colliders come into play with their objects
    }
    std::vector<Pad> Pads() {
        std::vector<Pad> out;
        for (Buyable* b : world.FindComponents<Buyable>())
            if (Engine::Object* zone = b->depositZone.Get())
                if (auto* box = zone->GetComponent<Engine::BoxCollider>())
                    out.push_back({b->GetObject().Name(), Footprint::Of(*box), b});
        return out;
    }
};

// A way, straight or the autopilot's, that keeps the mower's body off every pad but its goal's:
// the names of the pads it rolls over.
std::vector<std::string> PadsCrossed(const std::vector<Vec3>& way, const std::vector<Pad>& pads,
                                     const Buyable* goal, float mower) {
    std::vector<std::string> out;
    for (const Pad& pad : pads) {
        if (pad.owner == goal) continue;
        bool crossed = false;
        for (size_t k = 0; k + 1 < way.size() && !crossed; k++) {
            float len = Vec3::Distance(way[k], way[k + 1]);
            int steps = std::max(1, static_cast<int>(len / 0.1f));
            for (int s = 0; s <= steps && !crossed; s++)
                crossed = pad.area.Distance(Vec3::Lerp(way[k], way[k + 1], float(s) / float(steps))) < mower;
        }
        if (crossed) out.push_back(pad.building);
    }
    return out;
}

// The way the autopilot drives from `from` to `to`: its route on the grid, taken as it steers
// along it, always at the farthest route point within 8 m in plain sight (the goal itself once
// that is in sight). Empty when the grid has no way.
std::vector<Vec3> DrivenWay(const Zorvane::PathGrid& grid, Vec3 from, Vec3 to) {
    std::vector<Vec3> route = grid.FindPath(from, to);
    if (route.empty()) return {};
    std::vector<Vec3> way{from};
    Vec3 at = from;
    size_t next = 0;
    while (way.size() < 1000) {
        if (grid.Clear(at, to)) {
            way.push_back(to);
            break;
        }
        size_t aim = next;
        for (size_t k = next; k < route.size() && Vec3::Distance(at, route[k]) < 8.0f; k++)
            if (grid.Clear(at, route[k])) aim = k;
        at = route[aim];
        way.push_back(at);
        next = aim + 1;
        if (next >= route.size()) break;
    }
    return way;
}

const char* const HandMade[] = {"Level1", "Level2", "Level3", "Level4",
                                "Level5", "Level6", "Level7", "Level8"};

// From the start to every field, between the fields, from every field to every building and from
// a farm's boxes to every building that asks for them: neither the straight way nor the route the
// autopilot finds round the level's walls rolls over a pad of another building.
TEST_F(LevelLayout, NoPadLiesOnTheWayToAnotherBuilding) {
    for (const char* scene : HandMade) {
        SCOPED_TRACE(scene);
        Load(scene);
        Lawnmower* mower = Lawnmower::Player();
        ASSERT_NE(mower, nullptr);
        auto* body = mower->GetObject().GetComponent<Engine::SphereCollider>();
        ASSERT_NE(body, nullptr);
        const float reach = body->radius * mower->GetTransform().LossyScale().x;
        Zorvane::PathGrid grid = Zorvane::PathGrid::OfWorld();
        std::vector<Pad> pads = Pads();
        ASSERT_GE(pads.size(), 1u);

        Vec3 start = mower->GetTransform().Position();
        start.y = 0;
        std::vector<Vec3> fields;
        for (GrassPlane* g : world.FindComponents<GrassPlane>()) {
            Vec3 p = g->GetTransform().Position();
            fields.push_back({p.x, 0, p.z});
        }
        ASSERT_GE(fields.size(), 1u);
        int ways = 0;
        auto check = [&](Vec3 from, Vec3 to, const Buyable* goal, const std::string& what) {
            ways++;
            for (const std::string& pad : PadsCrossed({from, to}, pads, goal, reach))
                ADD_FAILURE() << "the straight way " << what << " rolls over the " << pad << "'s pad";
            std::vector<Vec3> route = DrivenWay(grid, from, to);
            EXPECT_FALSE(route.empty()) << "no way " << what;
            if (route.empty()) return;
            for (const std::string& pad : PadsCrossed(route, pads, goal, reach))
                ADD_FAILURE() << "the autopilot's way " << what << " rolls over the " << pad << "'s pad";
        };
        for (size_t i = 0; i < fields.size(); i++) {
            std::string field = "field " + std::to_string(i + 1);
            check(start, fields[i], nullptr, "from the start to " + field);
            for (size_t j = i + 1; j < fields.size(); j++)
                check(fields[i], fields[j], nullptr,
                      "between " + field + " and field " + std::to_string(j + 1));
            for (const Pad& goal : pads)
                check(fields[i], goal.area.center, goal.owner, "from " + field + " to the " + goal.building);
        }
        for (Farm* farm : world.FindComponents<Farm>()) {
            DeliveryZone* boxes = farm->deliveryZone.Get();
            ASSERT_NE(boxes, nullptr);
            Vec3 from = boxes->GetTransform().Position();
            from.y = 0;
            int product = farm->resourceType == ResourceTypes::Eggs ? 1 : 2;
            for (const Pad& goal : pads)
                if (goal.owner != farm && (product == 1 ? goal.owner->Price().y : goal.owner->Price().z) > 0)
                    check(from, goal.area.center, goal.owner,
                          "from the " + farm->GetObject().Name() + "'s boxes to the " + goal.building);
        }
        EXPECT_GE(ways, static_cast<int>(fields.size() * (1 + pads.size())));
    }
}

// Fence pieces either join (their posts shared) or leave an opening the mower and its trailer
// drive through; an opening narrower than that looks like a way and is a wall.
TEST_F(LevelLayout, FenceOpeningsAreWideEnoughOrClosed) {
    for (const char* scene :
         {"Level1", "Level2", "Level3", "Level4", "Level5", "Level6", "Level7", "Level8", "Endless"}) {
        SCOPED_TRACE(scene);
        Load(scene);
        Lawnmower* mower = Lawnmower::Player();
        ASSERT_NE(mower, nullptr);
        auto* body = mower->GetObject().GetComponent<Engine::SphereCollider>();
        ASSERT_NE(body, nullptr);
        // The mower's width and room on both sides to steer it and the trailer through by eye.
        const float through = 2 * body->radius + 0.8f;
        std::vector<std::pair<std::string, Footprint>> fences;
        for (Engine::BoxCollider* c : world.FindComponents<Engine::BoxCollider>())
            if (c->GetObject().Name() == "Fence" && !c->isTrigger)
                fences.emplace_back(c->GetObject().Id(), Footprint::Of(*c));
        ASSERT_GE(fences.size(), 8u);
        // Each end of a piece either meets another piece or leaves room to drive through to the
        // nearest piece it does not already meet.
        auto end = [&](size_t i, float side) {
            const Footprint& f = fences[i].second;
            return f.center + f.right * (side * f.hx);
        };
        auto meet = [&](size_t i, size_t j) {
            for (float side : {-1.0f, 1.0f})
                if (fences[j].second.Distance(end(i, side)) <= 0.02f ||
                    fences[i].second.Distance(end(j, side)) <= 0.02f)
                    return true;
            return false;
        };
        int joined = 0;
        for (size_t i = 0; i < fences.size(); i++)
            for (float side : {-1.0f, 1.0f}) {
                float gap = 1e9f;
                std::string nearest;
                for (size_t j = 0; j < fences.size(); j++) {
                    if (j == i) continue;
                    float d = fences[j].second.Distance(end(i, side));
                    if (d > 0.02f && meet(i, j)) continue;
                    if (d < gap) gap = d, nearest = fences[j].first;
                }
                if (gap <= 0.02f)
                    joined++;
                else if (gap < through)
                    ADD_FAILURE() << "an end of " << fences[i].first << " leaves a gap of " << gap << " m to "
                                  << nearest;
            }
        EXPECT_GE(joined, static_cast<int>(fences.size())) << "the pieces of each run join";
    }
}

}  // namespace

namespace {

// The shipped tree in the mower's way: driven straight at, the mower comes up to the trunk,
// under the crown, and never through it.
TEST_F(LevelLayout, TreesStopTheMowerAtTheTrunk) {
    Start({PlaySupport::Fixture("TreeAhead.json")}, PlaySupport::Fixture("DriveNorth.json"));
    Lawnmower* mower = Lawnmower::Player();
    ASSERT_NE(mower, nullptr);
    Engine::Object* tree = world.FindObject("Tree");
    ASSERT_NE(tree, nullptr);
    auto* body = mower->GetObject().GetComponent<Engine::SphereCollider>();
    ASSERT_NE(body, nullptr);
    Vec3 trunk = tree->GetTransform().Position();
    float nearest = 1e9f;
    for (int i = 0; i < 180; i++) {
        Frames(1);
        Vec3 at = mower->GetTransform().Position();
        nearest = std::min(nearest, std::hypot(at.x - trunk.x, at.z - trunk.z));
    }
    // The crown reaches over a metre out; a collider of its size kept the mower that far off.
    EXPECT_LT(nearest, body->radius + 0.45f) << "the mower stops under the crown, at the trunk";
    EXPECT_GT(nearest, body->radius) << "and never drives through the trunk";
}

}  // namespace
