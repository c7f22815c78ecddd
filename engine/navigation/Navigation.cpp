// Navigation components over Detour's crowd.
// Sections: registration · NavSurface (gathering, baking, the crowd step) · NavAgent · NavObstacle.
#include "engine/navigation/Navigation.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Trig.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshLibrary.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

// ---- registration -----------------------------------------------------------------------

// Numbers that become cell counts, grid sides or query ranges are bounded on read, so a
// scene cannot hand the bake or the crowd more than they can hold.
Registration<NavSurface> navSurfaceType("NavSurface", [](auto& t) {
    t.Field("agentRadius", &NavSurface::agentRadius, 0, NavMesh::MaxAgentRadius);
    t.Field("agentHeight", &NavSurface::agentHeight, 0, NavMesh::MaxAgentHeight);
    t.Field("maxClimb", &NavSurface::maxClimb, 0, NavMesh::MaxClimb);
    t.Field("maxSlope", &NavSurface::maxSlope);
    t.Field("cellSize", &NavSurface::cellSize, NavMesh::MinCellSize, NavMesh::MaxCellSize);
    t.Field("size", &NavSurface::size, 0, NavMesh::MaxSide);
    t.Field("groundMeshes", &NavSurface::groundMeshes);
    t.Field("maxAgents", &NavSurface::maxAgents, 1, NavSurface::MaxCrowdAgents);
});
Registration<NavAgent> navAgentType("NavAgent", [](auto& t) {
    t.Field("speed", &NavAgent::speed, 0, NavAgent::MaxSpeed);
    t.Field("acceleration", &NavAgent::acceleration, 0, NavAgent::MaxAcceleration);
    t.Field("angularSpeed", &NavAgent::angularSpeed);
    t.Field("radius", &NavAgent::radius, 0, NavSurface::MaxCrowdRadius);
    t.Field("height", &NavAgent::height, 0, NavMesh::MaxAgentHeight);
    t.Field("avoidance", &NavAgent::avoidance);
    t.Field("stoppingDistance", &NavAgent::stoppingDistance);
});
Registration<NavObstacle> navObstacleType("NavObstacle", [](auto& t) {
    t.Field("radius", &NavObstacle::radius, 0, NavSurface::MaxCrowdRadius);
});

// The surface that components join when they are enabled. Release clears it only if it still
// points at the surface being released, so a newer one stays.
Ref<NavSurface> current;
// The agent that said its scene has no surface: one line per scene, not one per animal.
Ref<NavAgent> noSurfaceReporter;

// NaN, infinity and negatives become 0. This also keeps the comparisons in Step meaningful: NaN
// never equals itself and would look like a change each time.
float NonNegative(float v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

// The crowd's neighbour grid has cells three of its widest radius across, and a neighbour
// query visits every cell within an agent's query range: the range is held to a few cells,
// and the radius to what the crowd was made for, whatever code sets. A radius of 1e5 once
// made one step visit billions of cells.
constexpr float QueryCells = 8;

float CrowdRadius(float r) {
    return std::min(NonNegative(r), NavSurface::MaxCrowdRadius);
}

float QueryRange(float radius, float crowdRadius) {
    return std::min(radius * 4 + 1, QueryCells * 3 * crowdRadius);
}

float TopSpeed(const NavAgent& a) {
    return std::min(NonNegative(a.speed), NavAgent::MaxSpeed);
}

float TopAcceleration(const NavAgent& a) {
    return std::min(NonNegative(a.acceleration), NavAgent::MaxAcceleration);
}

std::string Label(const Component& c) {
    const Object& o = c.GetObject();
    return "\"" + (o.Id().empty() ? o.Name() : o.Id()) + "\"";
}

// Avoidance samples velocities, the costly part of a crowd step: only walking agents need it.
// One standing still is still pushed out of the way of whatever comes too close.
unsigned char WalkingFlags(const NavAgent& agent, bool walking) {
    unsigned char flags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_SEPARATION;
    if (walking && agent.avoidance) flags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    return flags;
}

Vec3 ToVec(const float* p) {
    return {p[0], p[1], p[2]};
}

}  // namespace

// ---- NavSurface -------------------------------------------------------------------------

NavSurface::~NavSurface() {
    Release();
}

NavSurface* NavSurface::Current() {
    return current.Get();
}

NavBakeInput NavSurface::GatherInput() const {
    NavBakeInput in;
    NavBakeSettings& s = in.settings;
    s.cellSize = cellSize;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.maxClimb = maxClimb;
    s.maxSlope = maxSlope;
    Vec3 c = GetTransform().Position(), half = size * 0.5f;
    half = {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
    s.boundsMin = c - half;
    s.boundsMax = c + half;

    for (Object* o : World::Get().Objects()) {
        if (!o->ShownInScene() || o->IsPrototype()) continue;
        for (MeshRenderer* r : o->GetComponents<MeshRenderer>()) {
            if (!r->Enabled()) continue;
            const std::string& name = r->Mesh();
            if (std::find(groundMeshes.begin(), groundMeshes.end(), name) == groundMeshes.end()) continue;
            const MeshData* m = MeshLibrary::Find(name);
            if (!m) continue;
            Mat4 world = o->GetTransform().LocalToWorld();
            auto base = static_cast<int>(in.vertices.size());
            for (const MeshVertex& v : m->vertices) in.vertices.push_back(world.MultiplyPoint(v.position));
            for (uint32_t i : m->indices) in.triangles.push_back(base + static_cast<int>(i));
        }
        for (Collider* col : o->GetComponents<Collider>()) {
            // Moving bodies are not cut out: a baked hole would stay where the body was.
            if (!col->Enabled() || col->isTrigger || o->GetComponentInParent<Rigidbody>()) continue;
            const Transform& t = o->GetTransform();
            std::vector<Vec3> footprint;
            if (auto* box = dynamic_cast<BoxCollider*>(col)) {
                Vec3 h = box->size * 0.5f;
                for (auto [sx, sz] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
                    footprint.push_back(t.TransformPoint(box->center + Vec3{sx * h.x, 0, sz * h.z}));
            } else if (auto* sphere = dynamic_cast<SphereCollider*>(col)) {
                Vec3 scale = t.LossyScale();
                float r = std::fabs(sphere->radius) *
                          std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
                Vec3 at = t.TransformPoint(sphere->center);
                constexpr int Sides = 12;
                // The polygon's sides touch the circle from outside, so no part of it stays walkable.
                float outer = r / Engine::Trig::Cos(Pi / Sides);
                for (int i = 0; i < Sides; i++) {
                    float a = 2 * Pi * static_cast<float>(i) / Sides;
                    footprint.push_back(at +
                                        Vec3{Engine::Trig::Cos(a) * outer, 0, Engine::Trig::Sin(a) * outer});
                }
            }
            if (footprint.size() >= 3) in.obstacles.push_back(std::move(footprint));
        }
    }
    return in;
}

bool NavSurface::Bake() {
    Release();
    tried = true;
    auto started = std::chrono::steady_clock::now();
    NavBakeInput input = GatherInput();
    std::string error;
    mesh = NavMesh::Bake(input, error);
    bakeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!mesh) {
        Log::Error("Navigation: the surface " + Label(*this) + " has nothing to walk on (" + error +
                   "); its agents stand still");
        return false;
    }
    crowd = dtAllocCrowd();
    float widest = NonNegative(agentRadius);
    for (NavObstacle* o : World::Get().FindComponents<NavObstacle>())
        widest = std::max(widest, NonNegative(o->radius));
    for (NavAgent* a : World::Get().FindComponents<NavAgent>())
        widest = std::max(widest, NonNegative(a->radius));
    int capacity = std::clamp(maxAgents, 1, MaxCrowdAgents);
    crowdRadius = std::clamp(widest, 0.1f, MaxCrowdRadius);
    if (!crowd || !crowd->init(capacity, crowdRadius, mesh->Detour())) {
        Log::Error("Navigation: the surface " + Label(*this) +
                   " could not start its crowd; its agents stand still");
        Release();
        return false;
    }
    // Few velocity samples: animals wander slowly and a phone has a frame to keep.
    dtObstacleAvoidanceParams avoid;
    std::memcpy(&avoid, crowd->getObstacleAvoidanceParams(0), sizeof(avoid));
    avoid.velBias = 0.4f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    dtQueryFilter* filter = crowd->getEditableFilter(0);
    filter->setIncludeFlags(NavMesh::WalkableFlag);
    filter->setExcludeFlags(0);

    current.Reset(this);
    for (NavAgent* a : World::Get().FindComponents<NavAgent>()) Join(a);
    for (NavObstacle* o : World::Get().FindComponents<NavObstacle>()) Join(o);
    return true;
}

// Can run repeatedly, as Bake, both hooks and the destructor call it. Members lose their crowd
// index, which would otherwise refer to a freed crowd, but agents keep their destination and set
// off again after the next Join.
void NavSurface::Release() {
    for (auto& ref : agents)
        if (NavAgent* a = ref.Get()) {
            a->crowdIndex = -1;
            a->requested = false;
            a->velocity = Vec3::Zero();
        }
    for (auto& ref : obstacles)
        if (NavObstacle* o = ref.Get()) o->crowdIndex = -1;
    agents.clear();
    obstacles.clear();
    // The crowd refers to the Detour mesh, so it is freed before the mesh.
    dtFreeCrowd(crowd);
    crowd = nullptr;
    mesh.reset();
    if (current.Get() == this) current.Reset();
}

void NavSurface::BeforeFirstFrame() {
    if (!tried) Bake();
}

void NavSurface::OnDisabled() {
    Release();
    tried = false;  // enabled again, it bakes again before its next frame
}

void NavSurface::OnDestroyed() {
    Release();
}

void NavSurface::OnFrame() {
    if (!tried) Bake();
    Step(Time::DeltaTime());
}

// Takes the agent out of any other surface first, so that it is not left in two crowds. An agent
// that AddToCrowd refuses stays listed with crowdIndex -1, and Step passes over it.
void NavSurface::Join(NavAgent* agent) {
    if (!crowd || !agent) return;
    if (NavSurface* other = agent->surface.Get(); other && other != this) other->Leave(agent);
    if (agent->crowdIndex >= 0 && agent->surface.Get() == this) return;
    agent->surface.Reset(this);
    if (std::find(agents.begin(), agents.end(), agent) == agents.end()) agents.emplace_back(agent);
    AddToCrowd(agent);
}

void NavSurface::Leave(NavAgent* agent) {
    if (!agent) return;
    if (crowd && agent->crowdIndex >= 0) crowd->removeAgent(agent->crowdIndex);
    agent->crowdIndex = -1;
    agent->requested = false;
    agent->velocity = Vec3::Zero();
    agent->surface.Reset();
    std::erase_if(agents, [&](const Ref<NavAgent>& r) { return !r.Alive() || r.Get() == agent; });
}

void NavSurface::Join(NavObstacle* obstacle) {
    if (!crowd || !obstacle || obstacle->crowdIndex >= 0) return;
    dtCrowdAgentParams p{};
    p.radius = CrowdRadius(obstacle->radius);
    p.height = std::clamp(agentHeight, 0.1f, NavMesh::MaxAgentHeight);
    p.maxAcceleration = 0;
    p.maxSpeed = 0;
    p.collisionQueryRange = QueryRange(p.radius, crowdRadius);
    p.pathOptimizationRange = 1;
    p.updateFlags = 0;
    Vec3 at = obstacle->GetTransform().Position();
    float pos[3] = {at.x, at.y, at.z};
    int index = crowd->addAgent(pos, &p);
    if (index < 0) {
        Log::Error("Navigation: the crowd of " + Label(*this) + " is full (maxAgents " +
                   std::to_string(maxAgents) + "); agents will not avoid " + Label(*obstacle));
        return;
    }
    // Never walking: the crowd leaves it where it is, and the others still see it as a neighbour.
    crowd->getEditableAgent(index)->state = DT_CROWDAGENT_STATE_INVALID;
    obstacle->crowdIndex = index;
    obstacle->surface.Reset(this);
    obstacle->seen = false;
    obstacles.emplace_back(obstacle);
}

void NavSurface::Leave(NavObstacle* obstacle) {
    if (!obstacle) return;
    if (crowd && obstacle->crowdIndex >= 0) crowd->removeAgent(obstacle->crowdIndex);
    obstacle->crowdIndex = -1;
    obstacle->surface.Reset();
    std::erase_if(obstacles, [&](const Ref<NavObstacle>& r) { return !r.Alive() || r.Get() == obstacle; });
}

bool NavSurface::AddToCrowd(NavAgent* agent) {
    float r = agent->radius > 0 ? agent->radius : agentRadius;
    float h = agent->height > 0 ? agent->height : agentHeight;
    dtCrowdAgentParams p{};
    p.radius = CrowdRadius(r);
    p.height = std::clamp(NonNegative(h), 0.1f, NavMesh::MaxAgentHeight);
    p.maxAcceleration = TopAcceleration(*agent);
    p.maxSpeed = TopSpeed(*agent);
    // Separation pushes into the desired velocity and Detour then scales it back by the square
    // of the excess, which slows an agent to a crawl when a neighbour is near: keep it short
    // range and light.
    p.collisionQueryRange = QueryRange(p.radius, crowdRadius);
    p.pathOptimizationRange = p.radius * 10 + 2;
    p.separationWeight = 0.5f;
    p.updateFlags = WalkingFlags(*agent, false);
    // An agent placed a little off the surface (inside the margin along a fence) steps onto it.
    Vec3 at = agent->GetTransform().Position(), onMesh;
    if (!mesh->NearestPoint(at, {3, std::max(size.y, 2.0f), 3}, onMesh)) {
        Log::Error("Navigation: " + Label(*agent) + " is too far from the surface " + Label(*this) +
                   " to walk on it; it stands still");
        return false;
    }
    float pos[3] = {onMesh.x, onMesh.y, onMesh.z};
    int index = crowd->addAgent(pos, &p);
    if (index < 0) {
        Log::Error("Navigation: the crowd of " + Label(*this) + " is full (maxAgents " +
                   std::to_string(maxAgents) + "); " + Label(*agent) + " stands still");
        return false;
    }
    agent->crowdIndex = index;
    agent->requested = false;
    Vec3 placed{onMesh.x, at.y, onMesh.z};
    agent->GetTransform().SetPosition(placed);
    agent->written = placed;
    if (agent->hasDestination) RequestDestination(agent);
    return true;
}

// Snaps the destination to the mesh and files a request; the path itself is found during later
// crowd updates. The half extents use the full size: from one edge of a 40 unit box the far edge
// is 40 away, and 41 reaches it.
bool NavSurface::RequestDestination(NavAgent* agent) {
    if (!crowd || agent->crowdIndex < 0) return false;
    // Search the whole baked box, so a point far off the surface still finds its nearest point.
    Vec3 ext{std::fabs(size.x) + 1, std::fabs(size.y) + 2, std::fabs(size.z) + 1};
    Vec3 target;
    uint64_t poly = 0;
    if (!mesh->NearestPoint(agent->destination, ext, target, &poly)) return false;
    float pos[3] = {target.x, target.y, target.z};
    agent->requested = crowd->requestMoveTarget(agent->crowdIndex, static_cast<dtPolyRef>(poly), pos);
    return agent->requested;
}

void NavSurface::Step(float dt) {
    if (!crowd || !(dt > 0)) return;
    std::erase_if(agents, [](const Ref<NavAgent>& r) { return !r.Alive(); });
    std::erase_if(obstacles, [](const Ref<NavObstacle>& r) { return !r.Alive(); });

    for (auto& ref : agents) {
        NavAgent* a = ref.Get();
        if (a->crowdIndex < 0) continue;
        dtCrowdAgent* ag = crowd->getEditableAgent(a->crowdIndex);
        Vec3 at = a->GetTransform().Position();
        float dx = at.x - a->written.x, dz = at.z - a->written.z;
        if (dx * dx + dz * dz > 1e-6f) {  // moved by something else: start again from there
            crowd->removeAgent(a->crowdIndex);
            a->crowdIndex = -1;
            AddToCrowd(a);
            if (a->crowdIndex < 0) continue;
            ag = crowd->getEditableAgent(a->crowdIndex);
        }
        float speed = TopSpeed(*a), accel = TopAcceleration(*a);
        unsigned char flags = WalkingFlags(*a, a->requested);
        if (ag->params.maxSpeed != speed || ag->params.maxAcceleration != accel ||
            ag->params.updateFlags != flags) {
            dtCrowdAgentParams p = ag->params;
            p.maxSpeed = speed;
            p.maxAcceleration = accel;
            p.updateFlags = flags;
            crowd->updateAgentParameters(a->crowdIndex, &p);
        }
    }
    for (auto& ref : obstacles) {
        NavObstacle* o = ref.Get();
        if (o->crowdIndex < 0) continue;
        dtCrowdAgent* ag = crowd->getEditableAgent(o->crowdIndex);
        Vec3 at = o->GetTransform().Position();
        o->velocity = o->seen ? (at - o->last) / dt : Vec3::Zero();
        o->velocity.y = 0;
        o->last = at;
        o->seen = true;
        float r = CrowdRadius(o->radius);
        if (ag->params.radius != r) {
            dtCrowdAgentParams p = ag->params;
            p.radius = r;
            p.collisionQueryRange = QueryRange(r, crowdRadius);
            crowd->updateAgentParameters(o->crowdIndex, &p);
        }
        const float v[3] = {o->velocity.x, 0, o->velocity.z};
        ag->npos[0] = at.x;
        ag->npos[2] = at.z;
        std::memcpy(ag->vel, v, sizeof(v));
        std::memcpy(ag->nvel, v, sizeof(v));
        std::memcpy(ag->dvel, v, sizeof(v));
        ag->state = DT_CROWDAGENT_STATE_INVALID;
    }

    crowd->update(dt, nullptr);

    for (auto& ref : agents) {
        NavAgent* a = ref.Get();
        if (a->crowdIndex < 0) continue;
        const dtCrowdAgent* ag = crowd->getAgent(a->crowdIndex);
        if (a->requested && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
            // The corridor's end: the goal, or the closest point reachable when the path is partial.
            Vec3 end = ToVec(ag->corridor.getTarget());
            float dx = end.x - ag->npos[0], dz = end.z - ag->npos[2];
            if (dx * dx + dz * dz <= a->stoppingDistance * a->stoppingDistance) {
                crowd->resetMoveTarget(a->crowdIndex);
                a->requested = false;
            }
        }
        Transform& t = a->GetTransform();
        Vec3 placed{ag->npos[0], t.Position().y, ag->npos[2]};
        t.SetPosition(placed);
        a->written = placed;
        a->velocity = ToVec(ag->vel);
        a->velocity.y = 0;
        float moving = a->velocity.Magnitude();
        if (moving > 0.05f) {
            float yaw = Engine::Trig::Atan2(a->velocity.x, a->velocity.z) * Rad2Deg;
            float now = t.EulerAngles().y;
            float turn = NonNegative(a->angularSpeed) * dt;
            t.SetRotation(Quat::Euler(0, now + Clamp(DeltaAngle(now, yaw), -turn, turn), 0));
        }
    }
}

// ---- NavAgent ---------------------------------------------------------------------------

void NavAgent::SetDestination(Vec3 target) {
    // A target that is not finite is ignored and the old destination stays. A good one is stored
    // even without a surface; AddToCrowd requests it when the agent joins.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return;
    destination = target;
    hasDestination = true;
    if (NavSurface* s = surface.Get()) s->RequestDestination(this);
}

void NavAgent::OnEnabled() {
    if (NavSurface* s = NavSurface::Current()) s->Join(this);
}

void NavAgent::OnDisabled() {
    if (NavSurface* s = surface.Get()) s->Leave(this);
    velocity = Vec3::Zero();
}

void NavAgent::BeforeFirstFrame() {
    // Silent while the agent that reported is alive; once it is gone, another may report.
    if (World::Get().FindComponent<NavSurface>() || noSurfaceReporter.Alive()) return;
    noSurfaceReporter.Reset(this);
    Log::Error("Navigation: this scene has no NavSurface, so " + Label(*this) +
               " and every other navigation agent stand still");
}

// ---- NavObstacle ------------------------------------------------------------------------

void NavObstacle::OnEnabled() {
    if (NavSurface* s = NavSurface::Current()) s->Join(this);
}

// Leaving frees the place in the crowd, so agents stop steering around a disabled obstacle.
void NavObstacle::OnDisabled() {
    if (NavSurface* s = surface.Get()) s->Leave(this);
    velocity = Vec3::Zero();
}

}  // namespace Engine
