// PhysicsWorld: internal to the physics layer — the Box2D world and the bookkeeping that ties
// it to colliders and bodies. Game code uses Physics, Rigidbody and the colliders instead.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Ref.h"

namespace Engine {

// The Box2D angle of a world rotation's yaw (radians; Box2D turns the other way round).
float PlaneAngle(Quat rotation);
// Into [-pi, pi].
float WrapAngle(float radians);

class PhysicsWorld {
public:
    // Never freed: colliders held by the world may be destroyed after other statics at exit.
    static PhysicsWorld& Get();

    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);

    // Brings Box2D up to date with the objects: joins, owners, shapes, layers, teleports.
    void Sync();
    void Step(float dt);

    bool LoadMatrix(const std::string& asset);
    void SetIgnore(int a, int b, bool ignore);
    bool Ignored(int a, int b) const;
    void ResetMatrix();
    bool matrixLoaded = false;

    std::vector<Collider*> OverlapCircle(Vec3 center, float radius, int layerMask,
                                         Physics::Triggers triggers);
    bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                 Physics::Triggers triggers);

    size_t BodyCount() const { return static_cast<size_t>(world.GetBodyCount()); }
    size_t ColliderCount() const { return colliders.size(); }
    size_t TouchCount() const { return touches.size(); }

private:
    PhysicsWorld();

    class Filter : public b2ContactFilter {
    public:
        explicit Filter(PhysicsWorld& w) : owner(w) {}
        bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

    private:
        PhysicsWorld& owner;
    };
    class Listener : public b2ContactListener {
    public:
        void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    };

    using Key = std::pair<uint64_t, uint64_t>;  // serials, lower first
    struct Touch {
        Ref<Collider> a, b;
        bool trigger = false;
        bool fresh = true;
        uint32_t stamp = 0;
        b2Vec2 point{0, 0};
        b2Vec2 normal{0, 0};  // from a towards b
    };
    enum class Kind { Begin, Stay, End };
    struct Notice {
        Kind kind;
        bool trigger;
        Ref<Collider> a, b;
        uint64_t sa, sb;
        b2Vec2 point, normal;
    };
    struct Driven {
        Rigidbody* rb = nullptr;
        b2Vec2 velocity{0, 0};
        float angular = 0;
        bool restoreVelocity = false, restoreAngular = false;
        b2Vec2 before{0, 0};
        float beforeAngle = 0;
        // Heights, pitch and roll are not simulated: a request sets them as asked.
        bool setHeight = false, setRotation = false;
        float height = 0;
        Quat rotation;
    };

    Rigidbody* FindOwner(const Collider* c) const;
    void SyncBody(Rigidbody* rb);
    void SyncCollider(Collider* c);
    // SyncCollider's steps: what the collider is built from, where its shape sits, whether the
    // fixture already has that shape, and building it.
    struct ColliderPose {
        Vec3 position, scale, size;
        Quat rotation;
        int layer = 0;
    };
    struct Footprint {
        b2Vec2 framePos{0, 0}, offset{0, 0};
        float frameAngle = 0, angle = 0;
        float halfX = 0, halfY = 0;
        bool circle = false;
    };
    static bool StaticUnchanged(Collider* c, const ColliderPose& pose);
    static Footprint FootprintOf(Collider* c, Rigidbody* owner, const ColliderPose& pose);
    static bool FixtureMatches(const Collider* c, const Footprint& fp);
    void BuildFixture(Collider* c, Rigidbody* owner, const Footprint& fp, int layer);
    void ApplyMass(Rigidbody* rb);
    void DropFixture(Collider* c);
    void ApplyRequests(float dt);
    void WriteBack();
    void CollectTouches();
    void Dispatch();
    void Deliver(const Notice& n);
    bool StillValid(const Notice& n) const;
    void SendTo(Collider& self, Collider& other, const Notice& n, b2Vec2 normalTowardsSelf);
    void RefilterAll();

    b2World world{b2Vec2(0.0f, 0.0f)};
    Filter filter{*this};
    Listener listener;
    std::vector<Rigidbody*> bodies;
    std::vector<Collider*> colliders;
    std::map<Key, Touch> touches;
    std::vector<Driven> driven;
    std::vector<Notice> ends, begins, stays;
    uint64_t nextSerial = 1;
    uint32_t stamp = 0;
    uint32_t ignoreBits[32] = {};
    bool stepping = false;
};

}  // namespace Engine
