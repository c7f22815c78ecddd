#include "src/tools/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Report.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/UIInput.h"
#include "src/farm/Buildings.h"
#include "src/farm/Buyable.h"
#include "src/farm/Farm.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"
#include "src/screens/GameUI.h"
#include "src/flow/LevelController.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"

namespace Zorvane {

using Engine::Vec2;
using Engine::Vec3;
using GameKit::GameController;
using GameKit::GameStates;
using Verdalith::ResourceTriple;

namespace {
Engine::Registration<Autopilot> autopilotType("Autopilot", [](auto& t) {
    t.Field("fingerReach", &Autopilot::fingerReach);
    t.Field("nextDelay", &Autopilot::nextDelay);
});

Engine::ReportProvider autopilotReport([](nlohmann::json& j) {
    if (Autopilot::Runs().empty()) return;
    nlohmann::json levels = nlohmann::json::array();
    for (const Autopilot::LevelRun& r : Autopilot::Runs())
        levels.push_back({{"level", r.level},
                          {"scene", r.scene},
                          {"seconds", std::round(r.seconds * 100) / 100},
                          {"trips", r.trips},
                          {"bundlesMown", std::round(r.bundles * 10) / 10},
                          {"deposits", r.deposits},
                          {"won", r.won}});
    j["autopilot"] = {{"levels", levels}};
});

// The mower's own circle plus a little room, so a way on the grid never grazes a wall.
constexpr float Clearance = 1.0f;
constexpr float Cell = 0.5f;

Vec3 Flat(Vec3 v) {
    return {v.x, 0, v.z};
}

// A building kind the autopilot deals with, seen this frame.
struct Site {
    Verdalith::Buyable* building = nullptr;
    Engine::Object* zone = nullptr;
    Vec3 at;
    bool home = false;
    // A bought farm: a grass store that makes this product (1 eggs, 2 meat), else 0.
    int store = 0;
    ResourceTriple missing;
};

int Amount(ResourceTriple r, int i) {
    return i == 0 ? r.x : i == 1 ? r.y : r.z;
}
}  // namespace

void Autopilot::Install() {
    if (Engine::World::Get().FindComponent<Autopilot>()) return;
    Engine::Object* o = Engine::CreateObject("Autopilot");
    o->KeepAcrossLoads();
    o->AddComponent<Autopilot>();
}

// ---------------------------------------------------------------------------------------------
// Choosing the goal

std::optional<Vec3> Autopilot::ChooseGoal() {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    if (!mower) return std::nullopt;
    Vec3 at = Flat(mower->GetTransform().Position());
    ResourceTriple load = mower->PlayerResources();
    Engine::World& world = Engine::World::Get();
    if (lastZone.Alive() && Vec3::Distance(at, Flat(lastZone->GetTransform().Position())) > 4.0f)
        lastZone.Reset();

    // What the buildings still ask for, and what is under way towards it.
    std::vector<Site> sites;
    ResourceTriple need;
    int stored[3] = {0, 0, 0};  // bundles in the farms' stores, by product
    for (Verdalith::Buyable* b : world.FindComponents<Verdalith::Buyable>()) {
        Engine::Object* zone = b->depositZone.Get();
        if (!zone || !zone->ShownInScene()) continue;
        Site s;
        s.building = b;
        s.zone = zone;
        s.at = Flat(zone->GetTransform().Position());
        s.home = dynamic_cast<Verdalith::Home*>(b) != nullptr;
        if (auto* farm = dynamic_cast<Verdalith::Farm*>(b)) {
            Verdalith::DeliveryZone* dz = farm->deliveryZone.Get();
            if (dz && dz->GetObject().ShownInScene())
                s.store = farm->resourceType == GameKit::ResourceTypes::Meat ? 2 : 1;
        }
        s.missing = b->Price() - b->Stored();
        if (s.store)
            stored[s.store] += b->Stored().x;
        else
            need += s.missing;
        sites.push_back(s);
    }
    int waiting[3] = {0, 0, 0};
    std::vector<Engine::Object*> boxes;
    for (Engine::Object* o : world.Objects()) {
        if (!o->ShownInScene()) continue;
        if (o->CompareTag("Eggs")) {
            waiting[1]++;
            boxes.push_back(o);
        } else if (o->CompareTag("Meat")) {
            waiting[2]++;
            boxes.push_back(o);
        }
    }
    // Boxes still to be made: what is asked for beyond what is carried, waiting or in store.
    auto shortOf = [&](int product) {
        return Amount(need, product) - Amount(load, product) - waiting[product] - stored[product];
    };
    auto takes = [&](const Site& s) {
        if (lastZone.Get() == s.zone) return false;
        if (s.store) return load.x > 0 && s.missing.x > 0 && shortOf(s.store) > 0;
        return (s.missing.x > 0 && load.x > 0) || (s.missing.y > 0 && load.y > 0) ||
               (s.missing.z > 0 && load.z > 0);
    };
    // The nearest building that takes something of the load; the home only when nothing else
    // does, so the farms and the table get their share first.
    auto payGoal = [&](auto accept) -> std::optional<Vec3> {
        for (bool home : {false, true}) {
            std::optional<Vec3> best;
            float bestDist = std::numeric_limits<float>::max();
            for (const Site& s : sites) {
                if (s.home != home || !takes(s) || !accept(s)) continue;
                float d = Vec3::Distance(at, s.at);
                if (d < bestDist) bestDist = d, best = s.at;
            }
            if (best) return best;
        }
        return std::nullopt;
    };

    // Boxes go where they are asked for once the trailer holds all it can, or all there is.
    for (int product : {1, 2}) {
        int carried = Amount(load, product);
        bool atLimit = product == 1 ? mower->EggsLimit() : mower->MeatLimit();
        if (carried > 0 && Amount(need, product) > 0 &&
            (atLimit || waiting[product] == 0 || carried >= Amount(need, product)))
            if (auto g = payGoal([&](const Site& s) { return !s.store && Amount(s.missing, product) > 0; }))
                return g;
    }
    bool full = mower->GrassLimit();
    if (full)
        if (auto g = payGoal([](const Site& s) { return s.missing.x > 0; })) return g;

    // Boxes that something still asks for.
    {
        std::optional<Vec3> best;
        float bestDist = std::numeric_limits<float>::max();
        for (Engine::Object* o : boxes) {
            int product = o->CompareTag("Eggs") ? 1 : 2;
            bool atLimit = product == 1 ? mower->EggsLimit() : mower->MeatLimit();
            if (atLimit || Amount(need, product) - Amount(load, product) <= 0) continue;
            float d = Vec3::Distance(at, Flat(o->GetTransform().Position()));
            if (d < bestDist) bestDist = d, best = Flat(o->GetTransform().Position());
        }
        if (best) return best;
    }

    // Standing grass while the trailer has room and grass is still asked for.
    bool grassWanted = need.x - load.x > 0;
    for (const Site& s : sites)
        if (s.store && shortOf(s.store) > 0 && s.missing.x > 0) grassWanted = true;
    if (!full && grassWanted) {
        std::optional<Vec3> blade;
        float bladeDist = std::numeric_limits<float>::max();
        for (Verdalith::GrassPlane* f : world.FindComponents<Verdalith::GrassPlane>()) {
            Engine::ParticleSystem* p = f->grassParticles.Get();
            if (!p || p->ParticleCount() == 0) continue;
            const auto& alive = p->Data().alive;
            // A sample of the field's blades is enough to find where grass still stands.
            int n = p->SlotCount();
            int step = n > 400 ? n / 400 : 1;
            for (int i = 0; i < n; i += step) {
                if (!alive[static_cast<size_t>(i)]) continue;
                Vec3 b = Flat(p->WorldPosition(i));
                float d = Vec3::Distance(at, b);
                if (d < bladeDist) bladeDist = d, blade = b;
            }
        }
        if (blade) return blade;
    }
    // Nothing left to gather: pay in whatever the load can pay.
    if (auto g = payGoal([](const Site&) { return true; })) return g;
    // Still inside the zone it just paid into, with the next payment there: drive out of it
    // so the zone takes a deposit again on the way back in.
    if (Engine::Object* zone = lastZone.Get()) {
        Vec3 z = Flat(zone->GetTransform().Position());
        Vec3 out = zone->Parent() ? Flat(z - zone->Parent()->GetTransform().Position()) : Vec3(0, 0, -1);
        return z + (out.Magnitude() > 0.1f ? out.Normalized() : Vec3(0, 0, -1)) * 5.0f;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The way there

bool Autopilot::Grid::BlockedAt(Vec3 p) const {
    return Blocked(CellX(p.x), CellZ(p.z));
}

bool Autopilot::Grid::Clear(Vec3 a, Vec3 b) const {
    float d = Vec3::Distance(a, b);
    int steps = std::max(1, static_cast<int>(d / (cell * 0.5f)));
    for (int s = 0; s <= steps; s++)
        if (BlockedAt(Vec3::Lerp(a, b, static_cast<float>(s) / static_cast<float>(steps)))) return false;
    return true;
}

void Autopilot::BuildGrid() {
    // Solid, unmoving volumes: walls for the mower. Overlap zones and moving bodies (animals,
    // boxes) never stop it.
    struct Footprint {
        Engine::Transform* t;
        Vec3 center;
        float hx, hz, r;  // box half sizes in the object's frame, or a circle's radius
    };
    std::vector<Footprint> solids;
    Engine::World& world = Engine::World::Get();
    float minX = -10, maxX = 10, minZ = -10, maxZ = 10;
    auto grow = [&](Vec3 p, float r) {
        minX = std::min(minX, p.x - r);
        maxX = std::max(maxX, p.x + r);
        minZ = std::min(minZ, p.z - r);
        maxZ = std::max(maxZ, p.z + r);
    };
    auto solid = [](Engine::Collider* c) { return !c->isTrigger && c->InPlay() && !c->AttachedRigidbody(); };
    for (Engine::BoxCollider* c : world.FindComponents<Engine::BoxCollider>()) {
        if (!solid(c)) continue;
        Engine::Transform& t = c->GetTransform();
        Vec3 s = t.LossyScale();
        Footprint f{&t, c->center, std::fabs(c->size.x * s.x) * 0.5f, std::fabs(c->size.z * s.z) * 0.5f, 0};
        solids.push_back(f);
        grow(t.TransformPoint(c->center), std::max(f.hx, f.hz) + 2);
    }
    for (Engine::SphereCollider* c : world.FindComponents<Engine::SphereCollider>()) {
        if (!solid(c)) continue;
        Engine::Transform& t = c->GetTransform();
        Vec3 s = t.LossyScale();
        float r = std::fabs(c->radius) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        solids.push_back({&t, c->center, 0, 0, r});
        grow(t.TransformPoint(c->center), r + 2);
    }
    grid = Grid{};
    grid.cell = Cell;
    grid.x0 = std::floor(minX);
    grid.z0 = std::floor(minZ);
    grid.w = std::min(400, static_cast<int>(std::ceil((maxX - grid.x0) / Cell)) + 1);
    grid.h = std::min(400, static_cast<int>(std::ceil((maxZ - grid.z0) / Cell)) + 1);
    grid.blocked.assign(static_cast<size_t>(grid.w * grid.h), 0);
    for (const Footprint& f : solids) {
        Vec3 c = f.t->TransformPoint(f.center);
        float reach = (f.r > 0 ? f.r : std::hypot(f.hx, f.hz)) + Clearance;
        Vec3 fwd = Flat(f.t->Forward()).Normalized(), right(fwd.z, 0, -fwd.x);
        for (int j = grid.CellZ(c.z - reach); j <= grid.CellZ(c.z + reach); j++)
            for (int i = grid.CellX(c.x - reach); i <= grid.CellX(c.x + reach); i++) {
                if (i < 0 || j < 0 || i >= grid.w || j >= grid.h) continue;
                Vec3 d = grid.Center(i, j) - c;
                d.y = 0;
                float dist;
                if (f.r > 0) {
                    dist = d.Magnitude() - f.r;
                } else {
                    float lx = std::fabs(Vec3::Dot(d, right)) - f.hx,
                          lz = std::fabs(Vec3::Dot(d, fwd)) - f.hz;
                    dist =
                        std::hypot(std::max(lx, 0.0f), std::max(lz, 0.0f)) + std::min(std::max(lx, lz), 0.0f);
                }
                if (dist < Clearance) grid.blocked[static_cast<size_t>(j * grid.w + i)] = 1;
            }
    }
    gridReady = true;
}

std::vector<Vec3> Autopilot::FindPath(Vec3 from, Vec3 to) const {
    auto nearestFree = [&](int& i, int& j) {
        if (!grid.Blocked(i, j)) return true;
        for (int r = 1; r < 12; r++)
            for (int dj = -r; dj <= r; dj++)
                for (int di = -r; di <= r; di++)
                    if ((std::abs(di) == r || std::abs(dj) == r) && !grid.Blocked(i + di, j + dj)) {
                        i += di, j += dj;
                        return true;
                    }
        return false;
    };
    int si = grid.CellX(from.x), sj = grid.CellZ(from.z), gi = grid.CellX(to.x), gj = grid.CellZ(to.z);
    if (!nearestFree(si, sj) || !nearestFree(gi, gj)) return {};
    const int w = grid.w, n = grid.w * grid.h;
    std::vector<float> cost(static_cast<size_t>(n), std::numeric_limits<float>::max());
    std::vector<int> came(static_cast<size_t>(n), -1);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    auto h = [&](int i, int j) {
        float dx = std::fabs(float(i - gi)), dz = std::fabs(float(j - gj));
        return std::max(dx, dz) + 0.41421f * std::min(dx, dz);
    };
    int start = sj * w + si, target = gj * w + gi;
    cost[size_t(start)] = 0;
    open.push({h(si, sj), start});
    while (!open.empty()) {
        auto [f, c] = open.top();
        open.pop();
        if (c == target) break;
        int ci = c % w, cj = c / w;
        if (f - h(ci, cj) > cost[size_t(c)] + 1e-4f) continue;
        for (int dj = -1; dj <= 1; dj++)
            for (int di = -1; di <= 1; di++) {
                if (!di && !dj) continue;
                int ni = ci + di, nj = cj + dj;
                if (grid.Blocked(ni, nj)) continue;
                if (di && dj && (grid.Blocked(ci + di, cj) || grid.Blocked(ci, cj + dj))) continue;
                int nc = nj * w + ni;
                float g = cost[size_t(c)] + (di && dj ? 1.41421f : 1.0f);
                if (g < cost[size_t(nc)]) {
                    cost[size_t(nc)] = g;
                    came[size_t(nc)] = c;
                    open.push({g + h(ni, nj), nc});
                }
            }
    }
    if (came[size_t(target)] < 0 && target != start) return {};
    std::vector<Vec3> path;
    for (int c = target; c >= 0; c = came[size_t(c)]) path.push_back(grid.Center(c % w, c / w));
    std::reverse(path.begin(), path.end());
    path.push_back(to);
    return path;
}

Vec3 Autopilot::NextWaypoint(Vec3 at) {
    if (!gridReady || !goal) return goal.value_or(at);
    Vec3 to = *goal;
    if (grid.Clear(at, to)) return to;
    if (!routeGoal || Vec3::Distance(*routeGoal, to) > 0.75f || ++routeAge > 30 || route.empty()) {
        route = FindPath(at, to);
        routeGoal = to;
        routeAge = 0;
    }
    if (route.empty()) return to;
    // Drop the points already passed, then head for the farthest point still in plain sight.
    size_t nearest = 0;
    float nearestDist = std::numeric_limits<float>::max();
    for (size_t k = 0; k < route.size(); k++) {
        float d = Vec3::Distance(at, route[k]);
        if (d < nearestDist) nearestDist = d, nearest = k;
    }
    route.erase(route.begin(), route.begin() + static_cast<long>(nearest));
    Vec3 aim = route.front();
    for (size_t k = 1; k < route.size() && Vec3::Distance(at, route[k]) < 8.0f; k++)
        if (grid.Clear(at, route[k])) aim = route[k];
    if (Vec3::Distance(at, aim) < 0.4f && route.size() > 1) aim = route[1];
    return aim;
}

// ---------------------------------------------------------------------------------------------
// The finger

void Autopilot::Steer(Vec3 towards) {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    Engine::Camera* cam = GameKit::Utils::MainCamera();
    if (!mower || !cam) return;
    Vec3 at = Flat(mower->GetTransform().Position());
    Vec3 d = Flat(towards - at);
    if (d.Magnitude() < 0.3f) {
        Release();
        return;
    }
    float distance = d.Magnitude();
    d = Flat(NextWaypoint(at) - at);
    if (d.Magnitude() < 0.05f) d = Flat(towards - at);
    d = d.Normalized();
    // Walls stop the mower; when the goal has not come nearer for a while, go round sideways.
    float now = Engine::Time::TimeSinceStart();
    if (distance < bestDistance - 0.3f) {
        bestDistance = distance;
        bestTime = now;
    } else if (now - bestTime > 2.5f && detourUntil < now) {
        detourUntil = now + 1.0f;
        detourSide = -detourSide;
        bestDistance = distance;
        bestTime = now + 1.0f;
        route.clear();
    }
    if (now < detourUntil) d = Vec3(-d.z * detourSide, 0, d.x * detourSide);
    // The joystick's axes turn through the camera's right and up, flattened onto the ground:
    // solve for the stick deflection that drives along d.
    Vec3 r = Flat(cam->GetTransform().Right()), u = Flat(cam->GetTransform().Up());
    float det = r.x * u.z - r.z * u.x;
    if (std::fabs(det) < 1e-6f) return;
    Vec2 stick{(d.x * u.z - d.z * u.x) / det, (r.x * d.z - r.z * d.x) / det};
    stick = stick.Normalized();
    if (!pressed) {
        // Down just below the press point, then onto it: the drag begins there, so a stick that
        // centres where a drag begins centres on the press point.
        Engine::UIInput::PointerDown(pointerId, pressPoint - Vec2(0, 12));
        Engine::UIInput::PointerMove(pointerId, pressPoint);
        pressed = true;
    }
    Engine::UIInput::PointerMove(pointerId, pressPoint + stick * fingerReach);
}

void Autopilot::Release() {
    if (!pressed) return;
    Engine::UIInput::PointerUp(pointerId, pressPoint);
    pressed = false;
}

// ---------------------------------------------------------------------------------------------
// The record

void Autopilot::Track() {
    GameKit::LevelController* current = GameKit::LevelController::Instance();
    if (current != level.Get()) {
        level.Reset(current);
        levelFrames = 0;
        gridReady = false;
        route.clear();
        routeGoal.reset();
        lastZone.Reset();
        tracking = false;
        if (current && GameController::GameState() == GameStates::Game) {
            LevelRun run;
            run.level = GameController::LevelIndex();
            run.scene = Engine::SceneManager::ActiveSceneName();
            runs.push_back(run);
            tracking = true;
        }
        gathered = false;
        if (Verdalith::Lawnmower* m = Verdalith::Lawnmower::Player()) {
            lastCut = m->CutAmount();
            lastLoad = m->PlayerResources();
        }
    }
    levelFrames++;
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    if (!tracking || !mower || runs.empty()) return;
    LevelRun& run = runs.back();
    int32_t cut = mower->CutAmount();
    ResourceTriple load = mower->PlayerResources();
    if (cut > lastCut) {
        run.bundles += (cut - lastCut) / static_cast<double>(Verdalith::Lawnmower::GrassPerCut);
        gathered = true;
    }
    if (load.y > lastLoad.y || load.z > lastLoad.z) gathered = true;
    if (cut < lastCut || load.y < lastLoad.y || load.z < lastLoad.z) {
        run.deposits++;
        if (gathered) run.trips++;
        gathered = false;
        // The zone it paid into: the nearest shown deposit zone.
        Vec3 at = Flat(mower->GetTransform().Position());
        float best = 4.0f;
        lastZone.Reset();
        for (Verdalith::Buyable* b : Engine::World::Get().FindComponents<Verdalith::Buyable>())
            if (Engine::Object* z = b->depositZone.Get()) {
                float d = Vec3::Distance(at, Flat(z->GetTransform().Position()));
                if (d < best) best = d, lastZone.Reset(z);
            }
    }
    lastCut = cut;
    lastLoad = load;
    run.seconds = GameKit::LevelController::LevelTime();
    if (GameController::GameState() == GameStates::Won) {
        run.won = true;
        tracking = false;
    }
}

void Autopilot::OnFrame() {
    Track();
    GameStates state = GameController::GameState();
    if (state == GameStates::Won || state == GameStates::Lost) {
        Release();
        goal.reset();
        float now = Engine::Time::TimeSinceStart();
        if (endTime < 0) endTime = now;
        if (now - endTime >= nextDelay) {
            endTime = -1;
            if (auto* ui = GameKit::GameUI::Instance()) ui->Next();
        }
        return;
    }
    endTime = -1;
    if (state == GameStates::Pre) {
        Release();
        return;
    }
    // Colliders join play with their objects; a few frames in, every wall of the level is there.
    if (!gridReady && levelFrames >= 3) BuildGrid();
    std::optional<Vec3> next = ChooseGoal();
    if (!next || !goal || Vec3::Distance(*next, *goal) > 1.0f) {
        bestDistance = 1e9f;
        bestTime = Engine::Time::TimeSinceStart();
    }
    goal = next;
    if (goal)
        Steer(*goal);
    else
        Release();
}

void Autopilot::OnDisabled() {
    Release();
}

}  // namespace Zorvane
