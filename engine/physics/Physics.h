// Physics: the ground-plane physics world as a whole — stepping it, the layer collision matrix
// and queries. World x maps to Box2D x and world z to Box2D y; heights are not simulated and
// there is no gravity.
//
//   - The frame loop steps it: Physics adds Step to World::physicsHooks (normally first, at code
//     load; again when a collider or body joins play and the list lost it). One call is one
//     step of Time::FixedDeltaTime(); its notices go out after the Box2D step, never inside it.
//   - The collision matrix is read from assets/physics.json on first use:
//       {"ignore": [["Player", "Grass"], ...]}   layer names, as scene data names them
//     A missing file means every layer meets every layer; a malformed one is refused whole.
//   - Queries see the world as of the last step plus colliders and transforms changed since.
//     Their results are raw pointers, for use within the call.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

class Collider;

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point;          // on the plane, at the ray origin's height
    Vec3 normal;         // unit, y = 0
    float distance = 0;  // along the plane
};

class Physics {
public:
    static constexpr int AllLayers = -1;
    enum class Triggers { Include, Ignore };

    // One physics step: sync colliders and bodies with their objects, step, write poses back,
    // send notices. The frame loop calls it through the hook; benchmarks may call it directly.
    static void Step();
    // Adds Step to World::physicsHooks unless it is there.
    static void EnsureHooked();

    // Reads the matrix from an asset (default "physics"); false, with the reason in the log,
    // when the file is malformed (the matrix then lets everything collide). A missing file is
    // not an error.
    static bool LoadCollisionMatrix(const std::string& asset = "physics");
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    // Every layer meets every layer.
    static void ResetCollisionMatrix();

    // Colliders whose footprint touches the circle of `radius` around `center` (x, z).
    static std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask = AllLayers,
                                                Triggers triggers = Triggers::Include);
    // The nearest collider along the ray, projected on the plane; false when nothing is hit or
    // the direction has no length on the plane.
    static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = AllLayers,
                        Triggers triggers = Triggers::Include);

    // In play now, for tests and diagnostics.
    static size_t BodyCount();      // Box2D bodies: one per Rigidbody and one per static collider
    static size_t ColliderCount();  // colliders in play
    static size_t TouchCount();     // touching pairs being tracked
};

}  // namespace Engine
