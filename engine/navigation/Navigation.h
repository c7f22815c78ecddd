// Navigation components: the level's walkable surface (NavSurface, one per scene), the
// agents that walk on it (NavAgent) and moving bodies they steer around (NavObstacle).
// Path finding, steering and avoidance are Detour's crowd; this layer only feeds it.
//
//   - NavSurface bakes before its first frame, when every object of its scene is in play:
//     the up faces of every shown mesh named in `groundMeshes` inside `size` around the
//     surface's position, minus the footprints of static solid colliders (no Rigidbody on
//     the object or above it; overlap zones are not obstacles). A new scene brings its own
//     surface and bake; the old mesh goes with its object.
//   - Each frame (OnFrame) the surface steps the crowd on game time, so a paused game (time
//     scale 0) stands still, and writes the agents' positions and headings back.
//   - NavAgent: top speed, acceleration, destination; Velocity() is the crowd's. Without a
//     baked surface an agent stands still; a scene without any surface says so once.
//   - NavObstacle: a moving body (the player's) the agents avoid; the crowd never moves it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/navigation/NavMesh.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

class dtCrowd;

namespace Engine {

class NavAgent;
class NavObstacle;

class NavSurface : public Component {
public:
    // The crowd's limits: agents it holds, and the widest agent or obstacle it steers (a wider
    // one is steered as this wide).
    static constexpr int MaxCrowdAgents = 512;
    static constexpr float MaxCrowdRadius = 5.0f;

    float agentRadius = 0.35f;
    float agentHeight = 1.0f;
    float maxClimb = 0.3f;
    float maxSlope = 40.0f;
    float cellSize = 0.2f;
    // The box baked, centred on the surface's position (y is the height range looked at).
    Vec3 size{40, 6, 40};
    std::vector<std::string> groundMeshes{"ground"};
    int maxAgents = 64;

    ~NavSurface() override;

    // The baked surface of the scene in play, or null.
    static NavSurface* Current();

    // Bakes from the objects in play now (the first frame does this itself); false when
    // there is nothing to walk on, with one log line naming why.
    bool Bake();
    bool Baked() const { return mesh != nullptr; }
    const NavMesh* Mesh() const { return mesh.get(); }
    // Bake time of the last bake, in milliseconds.
    double BakeMilliseconds() const { return bakeMs; }
    // The input the bake would use now (for tests and benchmarks).
    NavBakeInput GatherInput() const;

    void BeforeFirstFrame() override;
    void OnFrame() override;
    void OnDisabled() override;
    void OnDestroyed() override;

    // Steps the crowd by `dt` seconds and writes agents back (OnFrame calls it with the frame time).
    void Step(float dt);

    // Internal: agents and obstacles join and leave.
    void Join(NavAgent* agent);
    void Leave(NavAgent* agent);
    void Join(NavObstacle* obstacle);
    void Leave(NavObstacle* obstacle);
    bool RequestDestination(NavAgent* agent);

private:
    void Release();
    bool AddToCrowd(NavAgent* agent);

    std::unique_ptr<NavMesh> mesh;
    dtCrowd* crowd = nullptr;
    std::vector<Ref<NavAgent>> agents;
    std::vector<Ref<NavObstacle>> obstacles;
    double bakeMs = 0;
    float crowdRadius = 0;  // the widest radius the crowd was made for
    bool tried = false;
};

class NavAgent : public Component {
public:
    // The fastest an agent may be set to go and to speed up (units per second, per second squared).
    static constexpr float MaxSpeed = 100.0f;
    static constexpr float MaxAcceleration = 1000.0f;

    float speed = 1.5f;           // top speed, units per second
    float acceleration = 8.0f;    // units per second squared
    float angularSpeed = 360.0f;  // degrees per second the heading turns towards the motion
    float radius = 0;             // 0: the surface's agent radius
    float height = 0;             // 0: the surface's agent height
    bool avoidance = true;        // steer around other agents and obstacles
    // Arrived this close to the end of the way: it stops there. A goal on the surface's edge
    // would otherwise keep it pressing against the edge, never quite there.
    float stoppingDistance = 0.25f;

    float Speed() const { return speed; }
    void SetSpeed(float s) { speed = s; }
    Vec3 Velocity() const { return velocity; }
    Vec3 Destination() const { return destination; }
    // Heads for `target`. A point off the surface sends the agent to the nearest point of the
    // surface it can reach: the game leaves this to us, and walking as far as it can reads
    // better than an animal that ignores a flee step ending inside a fence.
    void SetDestination(Vec3 target);
    bool HasDestination() const { return hasDestination; }
    // Walking on a baked surface (false: standing still for want of one).
    bool OnSurface() const { return crowdIndex >= 0; }

    void OnEnabled() override;
    void OnDisabled() override;
    void BeforeFirstFrame() override;

private:
    friend class NavSurface;
    Vec3 velocity;
    Vec3 destination;
    bool hasDestination = false;
    bool requested = false;  // the destination reached the crowd
    int crowdIndex = -1;
    Ref<NavSurface> surface;
    Vec3 written;  // the position last written back: any other means the object was moved
};

class NavObstacle : public Component {
public:
    float radius = 1.0f;

    Vec3 Velocity() const { return velocity; }

    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class NavSurface;
    Vec3 velocity;
    Vec3 last;
    bool seen = false;
    int crowdIndex = -1;
    Ref<NavSurface> surface;
};

}  // namespace Engine
