// ParticleCollision: standing particles against a few chosen colliders, once per physics step.
// The particle layer knows colliders only as the simple ground-plane shapes below, so it does not
// depend on the physics layer; whoever knows the real colliders fills shapes from them.
//
//   - A system lists the shapes it collides with in its `collision` module: shapes given directly
//     (an object plus a sphere or box in its local space), and objects whose shapes are read each
//     step through the collider reader (SetColliderReader; the physics layer or the game installs
//     one that turns an object's colliders into shapes).
//   - Tests run on the ground plane (x, z), like the physics layer: heights are not compared. A
//     shape whose object is hidden or destroyed touches nothing.
//   - Each system's particles sit in a uniform grid over the area they cover. It is sorted again
//     only when particles were added or moved, or a local-space system's transform moved: at
//     once for a big batch (a field growing back), otherwise at the next step.
//   - Step() runs once per physics step, from World::physicsHooks after the hooks added before
//     it. With the physics layer added first, shapes are read where its step left
//     them; added the other way round, where the step found them. Either works: the cutter
//     moves a few centimetres a step. Step first tests every system, then sends the reports,
//     so a handler that changes a system or a collider cannot disturb the tests of the others.
//   - A report is OnParticleHit(other) on every active component of the system's object, once per
//     object hit in that step; GetCollisionEvents(other) then gives that object's records, one
//     per particle and shape touched. Records last until the system's next step.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Registry.h"

namespace Engine {

class Object;
class ParticleSystem;

struct ParticleCollisionShape {
    enum class Kind { Sphere, Box };

    Ref<Object> object;  // the shape follows this object's transform
    Kind kind = Kind::Sphere;
    Vec3 center;              // in the object's local space
    Vec3 size = Vec3::One();  // box: full size in the object's local space (y unused)
    float radius = 0.5f;      // sphere: scaled by the largest axis of the object's scale

    static ParticleCollisionShape Sphere(Object& object, float radius, Vec3 center = {});
    static ParticleCollisionShape Box(Object& object, Vec3 size, Vec3 center = {});
    static void Fields(RecordFields<ParticleCollisionShape>& f);
};

// One particle touching one shape.
struct ParticleCollisionEvent {
    Vec3 position;  // the particle, in world space
    Vec3 velocity;  // the particle's own velocity, in world space
};

class ParticleCollision {
public:
    // Appends the shapes of `object`'s colliders to `out`; adds nothing when it has none (or
    // they are switched off). Called during the step, so it must only read.
    using ColliderReader = std::function<void(Object& object, std::vector<ParticleCollisionShape>& out)>;

    // Replaces the reader and returns the previous one, so a caller may chain or restore it.
    static ColliderReader SetColliderReader(ColliderReader reader);

    // One collision pass over every active system, then the reports. The physics hook calls
    // this once per step; benchmarks and tests may call it directly.
    static void Step();

    // Adds the pass to World::physicsHooks unless it is there. Colliding systems call it from
    // their OnPhysicsStep, just before the hooks run, so a list someone cleared has the pass
    // back in time for that step.
    static void EnsureHooked();

private:
    friend class ParticleSystem;
    static void Register(ParticleSystem* system);
    static void Unregister(ParticleSystem* system);
    // Set by a system's physics step, cleared by the pass: the pass runs only in steps a
    // colliding system asked for.
    static void MarkStepDue();
    static void TestShape(ParticleSystem& ps, const ParticleCollisionShape& shape);
};

template <>
struct EnumNames<ParticleCollisionShape::Kind> {
    static const std::vector<std::pair<ParticleCollisionShape::Kind, std::string>>& Get() {
        using K = ParticleCollisionShape::Kind;
        static const std::vector<std::pair<K, std::string>> names{{K::Sphere, "Sphere"}, {K::Box, "Box"}};
        return names;
    }
};

}  // namespace Engine
