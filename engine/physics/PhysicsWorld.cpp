// PhysicsWorld: the Box2D world behind colliders and bodies.
// Sections: plane mapping · membership · sync · step (requests, write-back, touches) ·
// notices. The layer matrix is in CollisionMatrix.cpp, the queries in PhysicsQueries.cpp.
//
// A step, in order: Sync (bodies and fixtures follow their objects), requested moves become
// velocities, b2World::Step, velocities put back and poses written to transforms, touches
// re-evaluated at the new poses, then notices. Game code runs only in the last part, so nothing
// changes the Box2D world while it is locked.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/core/Trig.h"
#include "engine/platform/Assets.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"

namespace Engine {

// ---- plane mapping -----------------------------------------------------------------

float PlaneAngle(Quat rotation) {
    // A positive yaw turns +z (Box2D +y) towards +x: clockwise seen by Box2D, hence the minus.
    Vec3 f = rotation * Vec3::Forward();
    if (f.x * f.x + f.z * f.z > 1e-8f) return -Engine::Trig::Atan2(f.x, f.z);
    Vec3 r = rotation * Vec3::Right();  // looking straight up or down: the right axis still turns
    return -Engine::Trig::Atan2(-r.z, r.x);
}

// The result lies in [-pi, pi], the shortest way round: 3.5 becomes 3.5 - 6.283 = -2.783. Angle
// differences must pass through here before they are compared or turned into a velocity, since
// body angles are not kept within one turn.
float WrapAngle(float radians) {
    return std::remainder(radians, 2.0f * b2_pi);
}

namespace {

// A kinematic body is a dynamic one this much heavier than its mass says, so that what it pushes
// hardly pushes back; its velocity is restored after every step.
constexpr float KinematicMassFactor = 1000.0f;
constexpr float MinimumMass = 0.001f;
constexpr float MaximumMass = 1e6f;
constexpr float MinimumHalfExtent = 0.005f;
// Box2D sums in floats and is made for things of everyday size: a footprint or an offset from its
// body past this overflows its geometry and mass. No level comes near it.
constexpr float MaximumExtent = 10000.0f;
// Shapes are rebuilt only when they change by more than float noise of the pose sync.
constexpr float ShapeTolerance = 1e-4f;
// Box2D clamps a step's travel; a request beyond these jumps instead of travelling.
constexpr float MaxTravel = 0.75f * b2_maxTranslation;
// With Box2D's limit of half pi per step this is about 1.18 radians, or 67.5 degrees.
// ApplyRequests turns by velocity up to here and sets the angle directly beyond it.
constexpr float MaxTurn = 0.75f * b2_maxRotation;

Collider* ColliderOf(b2Fixture* f) {
    return reinterpret_cast<Collider*>(f->GetUserData().pointer);
}
Rigidbody* BodyOf(b2Body* b) {
    return reinterpret_cast<Rigidbody*>(b->GetUserData().pointer);
}
bool Dynamic(const Rigidbody* rb) {
    return rb && !rb->isKinematic;
}

}  // namespace

// Created on first use and never deleted, so a collider destroyed during program exit can still
// call RemoveCollider from its destructor.
PhysicsWorld& PhysicsWorld::Get() {
    static auto* world = new PhysicsWorld();
    return *world;
}

// Box2D keeps the pointers to the filter and the listener, not copies, so both must stay alive and
// in place for as long as the world steps.
PhysicsWorld::PhysicsWorld() {
    world.SetContactFilter(&filter);
    world.SetContactListener(&listener);
    // Overlap zones only report while a body near them is awake; bodies on this plane rest
    // often (a parked vehicle), so none may sleep.
    world.SetAllowSleeping(false);
}

// ---- membership --------------------------------------------------------------------

void PhysicsWorld::AddCollider(Collider* c) {
    // Joining twice is harmless. No fixture is made here; the next Sync builds it, so only the
    // list changes. The new serial also makes notices queued about an earlier stay in play fail
    // StillValid.
    if (c->inPlay) return;
    c->inPlay = true;
    c->serial = nextSerial++;
    colliders.push_back(c);
    Physics::EnsureHooked();
}

// Runs from both OnDisabled and the destructor; the inPlay check turns the second call into a
// no-op. The fixture has to go before the collider does, since its user data points back here.
void PhysicsWorld::RemoveCollider(Collider* c) {
    if (!c->inPlay) return;
    if (world.IsLocked()) {
        Log::Error("physics: a collider left play inside the Box2D step; that must not happen");
        return;
    }
    DropFixture(c);
    // Touches are erased without queueing an End. Notices already queued in this step are not
    // searched; StillValid drops them when their turn comes.
    for (auto it = touches.begin(); it != touches.end();) {
        if (it->first.first == c->serial || it->first.second == c->serial)
            it = touches.erase(it);
        else
            ++it;
    }
    colliders.erase(std::remove(colliders.begin(), colliders.end(), c), colliders.end());
    c->inPlay = false;
}

// Only registers the body. SyncBody creates the Box2D body at the next Sync, and massDirty makes
// ApplyMass run once the fixtures are on it.
void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (rb->inPlay) return;
    rb->inPlay = true;
    rb->massDirty = true;
    bodies.push_back(rb);
    Physics::EnsureHooked();
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    if (!rb->inPlay) return;
    if (world.IsLocked()) {
        Log::Error("physics: a body left play inside the Box2D step; that must not happen");
        return;
    }
    // Box2D takes the fixtures with the body; the colliders rebuild as static at the next sync.
    for (Collider* c : colliders)
        if (c->attached == rb) {
            // Cleared without DestroyFixture, because DestroyBody below frees the fixture. A
            // pointer left here would make a later DropFixture destroy it a second time.
            c->fixture = nullptr;
            c->attached = nullptr;
        }
    if (rb->body) world.DestroyBody(rb->body);
    rb->body = nullptr;
    // SyncBody seeds a new Box2D body from these velocities, so clearing them makes a body that
    // joins play again start at rest, with no old move or turn request waiting.
    rb->velocityX = rb->velocityY = rb->angularVelocity = 0;
    rb->moveRequested = rb->turnRequested = false;
    bodies.erase(std::remove(bodies.begin(), bodies.end(), rb), bodies.end());
    rb->inPlay = false;
}

// A static collider owns its body, and destroying that takes the fixture along. An attached one
// shares the body, so only its fixture goes and the owner's mass must be worked out again. The
// built values may stay stale, as a null fixture forces a rebuild in SyncCollider.
void PhysicsWorld::DropFixture(Collider* c) {
    if (c->ownBody) {
        world.DestroyBody(c->ownBody);
    } else if (c->fixture) {
        c->fixture->GetBody()->DestroyFixture(c->fixture);
        if (c->attached) c->attached->massDirty = true;
    }
    c->ownBody = nullptr;
    c->fixture = nullptr;
    c->attached = nullptr;
}

// ---- sync --------------------------------------------------------------------------

Rigidbody* PhysicsWorld::FindOwner(const Collider* c) const {
    // Walks from the collider's own object upwards, so the nearest body wins. Only bodies in play
    // are listed: when a body is switched off, the next one further up takes over, or the collider
    // turns static.
    for (const Object* o = &c->GetObject(); o; o = o->Parent())
        for (Rigidbody* rb : bodies)
            if (&rb->GetObject() == o) return rb;
    return nullptr;
}

// The order matters: colliders are placed relative to their owner's Box2D body, so bodies come
// first, and building or dropping fixtures sets massDirty, so masses come last. Queries call this
// too, which is how they see changes made since the last step.
void PhysicsWorld::Sync() {
    if (world.IsLocked()) return;
    for (Rigidbody* rb : bodies) SyncBody(rb);
    for (Collider* c : colliders) SyncCollider(c);
    for (Rigidbody* rb : bodies)
        if (rb->massDirty) ApplyMass(rb);
}

void PhysicsWorld::SyncBody(Rigidbody* rb) {
    Transform& t = rb->GetTransform();
    Vec3 pos = t.Position();
    Quat rot = t.Rotation();
    if (!rb->body) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(pos.x, pos.z);
        def.angle = PlaneAngle(rot);
        def.gravityScale = 0.0f;
        def.allowSleep = false;
        def.linearVelocity.Set(rb->velocityX, rb->velocityY);
        def.angularVelocity = rb->angularVelocity;
        def.userData.pointer = reinterpret_cast<uintptr_t>(rb);
        rb->body = world.CreateBody(&def);
        // Damping is clamped to zero or more below, so -1 can never match and both values are sure
        // to be sent to the new body.
        rb->builtLinearDamping = rb->builtAngularDamping = -1;
        rb->builtFreeze = false;
        rb->massDirty = true;
    } else {
        // The comparison is exact, which works because WriteBack stores the pose it reads back
        // from the transform after writing it. Height is left out: raising an object does not
        // teleport its body.
        bool moved = pos.x != rb->seenPosition.x || pos.z != rb->seenPosition.z;
        bool turned = rot.x != rb->seenRotation.x || rot.y != rb->seenRotation.y ||
                      rot.z != rb->seenRotation.z || rot.w != rb->seenRotation.w;
        if (moved || turned) {
            // Code moved the transform since the body last matched it: a teleport.
            b2Vec2 p = moved ? b2Vec2(pos.x, pos.z) : rb->body->GetPosition();
            // Only the part that changed is taken from the transform. A body whose object was
            // merely moved keeps its simulated angle, and one merely turned keeps its simulated
            // position.
            float a = turned ? PlaneAngle(rot) : rb->body->GetAngle();
            rb->body->SetTransform(p, a);
            rb->body->SetAwake(true);
        }
    }
    rb->seenPosition = pos;
    rb->seenRotation = rot;

    float linear = std::max(0.0f, rb->linearDamping), angular = std::max(0.0f, rb->angularDamping);
    if (linear != rb->builtLinearDamping) rb->body->SetLinearDamping(rb->builtLinearDamping = linear);
    if (angular != rb->builtAngularDamping) rb->body->SetAngularDamping(rb->builtAngularDamping = angular);
    if (rb->freezeRotation != rb->builtFreeze) {
        // Box2D recomputes the mass here, so ours goes back on afterwards.
        rb->body->SetFixedRotation(rb->builtFreeze = rb->freezeRotation);
        rb->massDirty = true;
    }
    // These are compared with what ApplyMass last used, so plain writes to the fields take effect
    // at the next Sync without a setter.
    if (rb->isKinematic != rb->builtKinematic || rb->mass != rb->builtMass) rb->massDirty = true;
}

// The mass is worked out here, in doubles and about the shape's own centre. Box2D's own sums run
// in floats about the body's origin, and for a small collider far from it (a centimetre ten metres
// out) the inertia cancels to nothing, which Box2D asserts on: fixtures carry no density for it.
void PhysicsWorld::ApplyMass(Rigidbody* rb) {
    rb->massDirty = false;
    rb->builtKinematic = rb->isKinematic;
    rb->builtMass = rb->mass;
    const double m = (std::isnan(rb->mass) ? MinimumMass : std::clamp(rb->mass, MinimumMass, MaximumMass)) *
                     (rb->isKinematic ? KinematicMassFactor : 1.0f);
    struct Piece {
        double area, x, y, inertia;  // inertia per unit density, about the piece's centre
    };
    std::vector<Piece> pieces;
    double area = 0, cx = 0, cy = 0;
    for (b2Fixture* f = rb->body->GetFixtureList(); f; f = f->GetNext()) {
        Collider* c = ColliderOf(f);
        if (f->IsSensor() || !c) continue;
        double hx = c->builtHalfX, hy = c->builtHalfY;
        Piece p{0, c->builtOffsetX, c->builtOffsetY, 0};
        if (f->GetType() == b2Shape::e_circle) {
            p.area = b2_pi * hx * hx;
            p.inertia = p.area * hx * hx / 2;
        } else {
            p.area = 4 * hx * hy;
            p.inertia = p.area * (hx * hx + hy * hy) / 3;
        }
        pieces.push_back(p);
        area += p.area;
        cx += p.area * p.x;
        cy += p.area * p.y;
    }
    double inertia = 0;  // about the centre of mass
    if (area > 0) {
        cx /= area;
        cy /= area;
        for (const Piece& p : pieces)
            inertia += p.inertia + p.area * ((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy));
        inertia *= m / area;
    } else {
        cx = cy = 0;
        inertia = m * 0.125;  // no solid volume: a unit disc
    }
    // Box2D takes the inertia about the body's origin and subtracts the centre's share in floats:
    // keep what is left clear of float noise.
    const double away = m * (cx * cx + cy * cy);
    inertia = std::max(inertia, m * 1e-6 + away * 1e-5);
    b2MassData md;
    md.mass = static_cast<float>(m);
    md.center.Set(static_cast<float>(cx), static_cast<float>(cy));
    md.I = static_cast<float>(inertia + away);
    rb->body->SetMassData(&md);
}

// The pose a collider without a body was last built from; true when nothing it is built from
// changed since, which spares the static scenery any work.
bool PhysicsWorld::StaticUnchanged(Collider* c, const ColliderPose& pose) {
    auto same = [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    const Quat& rot = pose.rotation;
    bool unchanged = c->ownBody && c->fixture && same(pose.position, c->seenPosition) &&
                     same(pose.scale, c->seenScale) && same(c->center, c->seenCenter) &&
                     same(pose.size, c->seenSize) && rot.x == c->seenRotation.x &&
                     rot.y == c->seenRotation.y && rot.z == c->seenRotation.z && rot.w == c->seenRotation.w &&
                     c->isTrigger == c->builtTrigger && pose.layer == c->builtLayer;
    if (unchanged) return true;
    c->seenPosition = pose.position;
    c->seenScale = pose.scale;
    c->seenCenter = c->center;
    c->seenSize = pose.size;
    c->seenRotation = rot;
    return false;
}

// Where the collider's shape sits: the frame it is built in (its body's, or its own pose when
// it has none), its offset and turn in that frame, and its half extents on the ground plane.
PhysicsWorld::Footprint PhysicsWorld::FootprintOf(Collider* c, Rigidbody* owner, const ColliderPose& pose) {
    Footprint fp;
    if (owner) {
        fp.framePos = owner->body->GetPosition();
        fp.frameAngle = owner->body->GetAngle();
    } else {
        fp.framePos.Set(pose.position.x, pose.position.z);
        fp.frameAngle = PlaneAngle(pose.rotation);
    }
    Vec3 worldCenter = c->GetTransform().TransformPoint(c->center);
    fp.offset =
        b2MulT(b2Rot(fp.frameAngle), b2Vec2(worldCenter.x - fp.framePos.x, worldCenter.z - fp.framePos.y));
    fp.angle = owner ? WrapAngle(PlaneAngle(pose.rotation) - fp.frameAngle) : 0.0f;
    const Vec3 &size = pose.size, &scale = pose.scale;
    if (c->shape == Collider::Shape::Box) {
        fp.circle = false;
        fp.halfX = std::fabs(size.x * scale.x) * 0.5f;
        fp.halfY = std::fabs(size.z * scale.z) * 0.5f;
    } else {
        fp.circle = true;
        float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        fp.halfX = fp.halfY = std::fabs(size.x) * s;
    }
    if (!(fp.halfX >= MinimumHalfExtent && fp.halfY >= MinimumHalfExtent)) {
        if (!c->warnedSize) {
            c->warnedSize = true;
            Log::Error(
                "physics: the collider on '" + c->GetObject().Name() +
                "' has no extent on the ground plane; it counts as a tiny dot. Give it a size in x and z.");
        }
        fp.halfX = std::isfinite(fp.halfX) ? std::max(fp.halfX, MinimumHalfExtent) : MinimumHalfExtent;
        fp.halfY = std::isfinite(fp.halfY) ? std::max(fp.halfY, MinimumHalfExtent) : MinimumHalfExtent;
    }
    if (fp.halfX > MaximumExtent || fp.halfY > MaximumExtent || !(std::fabs(fp.offset.x) <= MaximumExtent) ||
        !(std::fabs(fp.offset.y) <= MaximumExtent)) {
        if (!c->warnedSize) {
            c->warnedSize = true;
            Log::Error("physics: the collider on '" + c->GetObject().Name() + "' reaches more than " +
                       std::to_string(static_cast<int>(MaximumExtent)) +
                       " units from its body on the ground plane; it is cut to that.");
        }
        fp.halfX = std::min(fp.halfX, MaximumExtent);
        fp.halfY = std::min(fp.halfY, MaximumExtent);
        fp.offset.x =
            std::isfinite(fp.offset.x) ? std::clamp(fp.offset.x, -MaximumExtent, MaximumExtent) : 0.0f;
        fp.offset.y =
            std::isfinite(fp.offset.y) ? std::clamp(fp.offset.y, -MaximumExtent, MaximumExtent) : 0.0f;
    }
    return fp;
}

bool PhysicsWorld::FixtureMatches(const Collider* c, const Footprint& fp) {
    return c->fixture && std::fabs(fp.offset.x - c->builtOffsetX) < ShapeTolerance &&
           std::fabs(fp.offset.y - c->builtOffsetY) < ShapeTolerance &&
           std::fabs(WrapAngle(fp.angle - c->builtAngle)) < ShapeTolerance &&
           std::fabs(fp.halfX - c->builtHalfX) < ShapeTolerance &&
           std::fabs(fp.halfY - c->builtHalfY) < ShapeTolerance && c->isTrigger == c->builtTrigger;
}

// Replaces the collider's fixture with one of the footprint, on its body's or on its own static
// body (made the first time).
void PhysicsWorld::BuildFixture(Collider* c, Rigidbody* owner, const Footprint& fp, int layer) {
    b2Body* body;
    if (owner) {
        if (c->fixture) owner->body->DestroyFixture(c->fixture);
        body = owner->body;
        owner->massDirty = true;
    } else {
        if (c->fixture) c->ownBody->DestroyFixture(c->fixture);
        if (!c->ownBody) {
            b2BodyDef def;
            def.type = b2_staticBody;
            def.position = fp.framePos;
            def.angle = fp.frameAngle;
            c->ownBody = world.CreateBody(&def);
            c->staticX = fp.framePos.x;
            c->staticY = fp.framePos.y;
            c->staticAngle = fp.frameAngle;
        }
        body = c->ownBody;
    }
    c->fixture = nullptr;
    b2PolygonShape polygon;
    b2CircleShape disc;
    b2FixtureDef fd;
    if (fp.circle) {
        disc.m_radius = fp.halfX;
        disc.m_p = fp.offset;
        fd.shape = &disc;
    } else {
        // Box2D keeps a thin skin around polygons; take it off the inside so that the
        // footprint that touches is the size the scene gave.
        float skin = b2_polygonRadius;
        polygon.SetAsBox(std::max(fp.halfX - skin, MinimumHalfExtent * 0.5f),
                         std::max(fp.halfY - skin, MinimumHalfExtent * 0.5f), fp.offset, fp.angle);
        fd.shape = &polygon;
    }
    fd.density = 0.0f;  // the body's mass is ApplyMass's
    // No friction: bodies slide along walls instead of sticking to them.
    fd.friction = 0.0f;
    fd.restitution = 0.0f;
    fd.isSensor = c->isTrigger;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
    c->builtLayer = layer;  // read by the contact filter when Box2D pairs the new fixture
    c->fixture = body->CreateFixture(&fd);
    c->attached = owner;
    c->builtOffsetX = fp.offset.x;
    c->builtOffsetY = fp.offset.y;
    c->builtAngle = fp.angle;
    c->builtHalfX = fp.halfX;
    c->builtHalfY = fp.halfY;
    c->builtTrigger = c->isTrigger;
}

void PhysicsWorld::SyncCollider(Collider* c) {
    Rigidbody* owner = FindOwner(c);
    if (owner && !owner->body) return;  // cannot happen after SyncBody; keeps the sync total
    if (c->attached != owner || (!owner && c->fixture && !c->ownBody)) DropFixture(c);

    Transform& t = c->GetTransform();
    ColliderPose pose;
    pose.position = t.Position();
    pose.rotation = t.Rotation();
    pose.scale = t.LossyScale();
    pose.size = c->shape == Collider::Shape::Box ? static_cast<BoxCollider*>(c)->size
                                                 : Vec3(static_cast<SphereCollider*>(c)->radius, 0, 0);
    pose.layer = c->GetObject().Layer();
    if (!owner && StaticUnchanged(c, pose)) return;

    Footprint fp = FootprintOf(c, owner, pose);
    if (!FixtureMatches(c, fp)) BuildFixture(c, owner, fp, pose.layer);
    if (!owner &&
        (fp.framePos.x != c->staticX || fp.framePos.y != c->staticY || fp.frameAngle != c->staticAngle)) {
        c->ownBody->SetTransform(fp.framePos, fp.frameAngle);
        c->staticX = fp.framePos.x;
        c->staticY = fp.framePos.y;
        c->staticAngle = fp.frameAngle;
    }
    if (pose.layer != c->builtLayer) {
        c->builtLayer = pose.layer;
        c->fixture->Refilter();
    }
}

// ---- step --------------------------------------------------------------------------

void PhysicsWorld::Step(float dt) {
    // Box2D is no longer locked while notices go out, so `stepping` is what stops a handler from
    // starting a step inside a step. The negated test refuses zero, negative and NaN times;
    // ApplyRequests divides by dt.
    if (stepping || world.IsLocked() || !(dt > 0)) return;
    // Clears the flag on every way out, including an exception thrown by a handler.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(stepping);
    Sync();
    ApplyRequests(dt);
    // Eight velocity and three position iterations per step: more would settle contacts more
    // exactly at a higher cost.
    world.Step(dt, 8, 3);
    WriteBack();
    CollectTouches();
    Dispatch();
}

// Records each body's state before the step in `driven`, which WriteBack reads afterwards. The raw
// pointers hold because no game code runs between the two.
void PhysicsWorld::ApplyRequests(float dt) {
    driven.clear();
    for (Rigidbody* rb : bodies) {
        b2Body* b = rb->body;
        if (!b) continue;
        Driven d;
        d.rb = rb;
        d.velocity = b->GetLinearVelocity();
        d.angular = b->GetAngularVelocity();
        d.restoreVelocity = d.restoreAngular = rb->isKinematic;
        // Taken before any jump below, so that WriteBack sees a jump as movement and writes it to
        // the transform.
        d.before = b->GetPosition();
        d.beforeAngle = b->GetAngle();
        if (rb->moveRequested) {
            // Travel by velocity, so that solid volumes still stop the body; damping would eat
            // part of the way, so the velocity makes up for it.
            b2Vec2 delta = b2Vec2(rb->moveX, rb->moveY) - b->GetPosition();
            // Too far for one step, so the body is placed at the target directly and volumes in
            // between do not stop it.
            if (delta.Length() > MaxTravel) {
                b->SetTransform(b2Vec2(rb->moveX, rb->moveY), b->GetAngle());
                b->SetLinearVelocity(b2Vec2_zero);
            } else {
                // Box2D divides the velocity by 1 + dt * damping. With dt 0.02, damping 5 and 0.1
                // to go, this sets 55 * 0.1 = 5.5, which damps to 5 and covers exactly 0.1.
                b->SetLinearVelocity((1.0f / dt + b->GetLinearDamping()) * delta);
            }
            // The request velocity is only a means of travel; putting the old one back keeps the
            // body from coasting on after the step.
            d.restoreVelocity = true;
            d.setHeight = true;
            d.height = rb->moveHeight;
        }
        if (rb->turnRequested) {
            // Takes the shorter way: from 170 to -170 degrees is a turn of +20, not -340.
            float turn = WrapAngle(rb->turnAngle - b->GetAngle());
            if (std::fabs(turn) > MaxTurn) {
                b->SetTransform(b->GetPosition(), b->GetAngle() + turn);
                b->SetAngularVelocity(0.0f);
            } else {
                b->SetAngularVelocity((1.0f / dt + b->GetAngularDamping()) * turn);
            }
            d.restoreAngular = true;
            d.setRotation = true;
            d.rotation = rb->turnRotation;
        }
        // A request lasts one step; a body that should keep moving this way must ask again before
        // each one.
        rb->moveRequested = rb->turnRequested = false;
        b->SetAwake(true);
        driven.push_back(d);
    }
}

void PhysicsWorld::WriteBack() {
    for (const Driven& d : driven) {
        Rigidbody* rb = d.rb;
        b2Body* b = rb->body;
        if (d.restoreVelocity) b->SetLinearVelocity(d.velocity);
        if (d.restoreAngular) b->SetAngularVelocity(d.angular);
        b2Vec2 p = b->GetPosition();
        float a = b->GetAngle();
        bool moved = p.x != d.before.x || p.y != d.before.y || d.setHeight;
        bool turned = a != d.beforeAngle || d.setRotation;
        // Bodies that stayed put leave their transforms unwritten.
        if (!moved && !turned) continue;
        Transform& t = rb->GetTransform();
        if (moved) t.SetPosition({p.x, d.setHeight ? d.height : t.Position().y, p.y});
        // Only the yaw is simulated: turn the rotation (as it was, or as asked) about +y to the
        // body's yaw, keeping its pitch and roll.
        if (turned) {
            // For a requested turn the base is the rotation asked for and only the shortfall is
            // corrected: a body that got all the way has a - from = 0 and ends exactly as asked,
            // while a blocked one is turned back by what it missed.
            Quat base = d.setRotation ? d.rotation : t.Rotation();
            float from = d.setRotation ? PlaneAngle(d.rotation) : d.beforeAngle;
            t.SetRotation(Quat::AngleAxis(-WrapAngle(a - from) * Rad2Deg, Vec3::Up()) * base);
        }
        // Read back instead of reusing p and a, because SyncBody compares exactly and any rounding
        // in the transform would look like a teleport.
        rb->seenPosition = t.Position();
        rb->seenRotation = t.Rotation();
    }
}

void PhysicsWorld::CollectTouches() {
    // Each touch seen below gets this number; one still carrying an older number at the end was
    // not seen and has ended.
    stamp++;
    ends.clear();
    begins.clear();
    stays.clear();
    // Box2D lists pairs as soon as their bounding boxes meet, so presence here does not yet mean
    // touching.
    for (b2Contact* k = world.GetContactList(); k; k = k->GetNext()) {
        b2Fixture* fa = k->GetFixtureA();
        b2Fixture* fb = k->GetFixtureB();
        Collider* ca = ColliderOf(fa);
        Collider* cb = ColliderOf(fb);
        if (!ca || !cb) continue;
        bool trigger = fa->IsSensor() || fb->IsSensor();
        const b2Transform& xa = fa->GetBody()->GetTransform();
        const b2Transform& xb = fb->GetBody()->GetTransform();
        b2Vec2 point(0, 0), normal(0, 0);
        // Box2D last judged this touch before the bodies moved; judge it again where they are now,
        // so that a body reports entering a zone in the step it got there.
        if (trigger) {
            if (!b2TestOverlap(fa->GetShape(), k->GetChildIndexA(), fb->GetShape(), k->GetChildIndexB(), xa,
                               xb))
                continue;
        } else {
            // Two sides that nothing can push do not count as a contact; PreSolve lets the same
            // pairs pass through each other.
            if (!Dynamic(ca->attached) && !Dynamic(cb->attached)) continue;
            b2Manifold m;
            k->Evaluate(&m, xa, xb);
            if (m.pointCount == 0) continue;
            b2WorldManifold wm;
            wm.Initialize(&m, xa, fa->GetShape()->m_radius, xb, fb->GetShape()->m_radius);
            // Averages the one or two contact points: (1, 0) and (1, 2) give (1, 1).
            for (int i = 0; i < m.pointCount; i++) point += wm.points[i];
            point *= 1.0f / static_cast<float>(m.pointCount);
            normal = wm.normal;
        }
        // Puts the volume that joined first in front, so a pair has one key whichever way round
        // Box2D lists it. The manifold normal points from A to B, so it flips with the swap and
        // keeps pointing from a to b.
        if (ca->serial > cb->serial) {
            std::swap(ca, cb);
            normal = -normal;
        }
        Key key{ca->serial, cb->serial};
        auto [it, inserted] = touches.try_emplace(key);
        Touch& t = it->second;
        if (inserted) {
            t.a = ca;
            t.b = cb;
            t.trigger = trigger;
        } else if (t.trigger != trigger) {
            // A volume turned from solid to zone (or back) mid-touch: one kind ends, the other begins.
            ends.push_back({Kind::End, t.trigger, t.a, t.b, key.first, key.second, t.point, t.normal});
            t.trigger = trigger;
            t.fresh = true;
        }
        t.stamp = stamp;
        t.point = point;
        t.normal = normal;
    }
    // Sorts each tracked touch into End, Begin or Stay. Erasing returns the next iterator, hence
    // the `continue` past the increment.
    for (auto it = touches.begin(); it != touches.end();) {
        Touch& t = it->second;
        Notice n{Kind::Stay, t.trigger, t.a, t.b, it->first.first, it->first.second, t.point, t.normal};
        if (t.stamp != stamp) {
            n.kind = Kind::End;
            ends.push_back(n);
            it = touches.erase(it);
            continue;
        }
        if (t.fresh) {
            n.kind = Kind::Begin;
            begins.push_back(n);
            t.fresh = false;
        } else {
            stays.push_back(n);
        }
        ++it;
    }
}

// ---- notices -----------------------------------------------------------------------

void PhysicsWorld::Dispatch() {
    // Handlers may switch volumes off, destroy objects or add colliders; each notice checks
    // that both sides are still the volumes it was about before it goes out.
    for (size_t i = 0; i < ends.size(); i++) Deliver(ends[i]);
    for (size_t i = 0; i < begins.size(); i++) Deliver(begins[i]);
    for (size_t i = 0; i < stays.size(); i++) Deliver(stays[i]);
}

// The serials catch a volume that was switched off and on again by an earlier handler: it is in
// play, but it is no longer the stay this notice was about.
bool PhysicsWorld::StillValid(const Notice& n) const {
    Collider* a = n.a.Get();
    Collider* b = n.b.Get();
    return a && b && a->inPlay && b->inPlay && a->serial == n.sa && b->serial == n.sb;
}

// Checked again between the two sides, since a handler on the first may remove or destroy either
// volume. The stored normal points from a to b, so a receives it reversed: with b on the +x side,
// a gets (-1, 0, 0) and b gets (1, 0, 0).
void PhysicsWorld::Deliver(const Notice& n) {
    if (!StillValid(n)) return;
    SendTo(*n.a.Get(), *n.b.Get(), n, -n.normal);
    if (!StillValid(n)) return;
    SendTo(*n.b.Get(), *n.a.Get(), n, n.normal);
}

void PhysicsWorld::SendTo(Collider& self, Collider& other, const Notice& n, b2Vec2 normalTowardsSelf) {
    Object* own = &self.GetObject();
    Object* bodyObject = self.attached ? &self.attached->GetObject() : nullptr;
    // The second target stays empty when the body sits on the collider's own object, so its
    // components are not told twice. The references are checked before each call because a handler
    // may destroy either object.
    Ref<Object> targets[2] = {own, bodyObject != own ? bodyObject : nullptr};
    Contact contact;
    if (!n.trigger) {
        contact.collider = &other;
        contact.rigidbody = other.attached;
        contact.transform = other.attached ? &other.attached->GetTransform() : &other.GetTransform();
        contact.thisCollider = &self;
        contact.point = {n.point.x, self.GetTransform().Position().y, n.point.y};
        contact.normal = {normalTowardsSelf.x, 0.0f, normalTowardsSelf.y};
    }
    for (const Ref<Object>& target : targets) {
        // Walks by index and fetches the list anew each time, because a handler may add or remove
        // components and so invalidate an iterator or reference.
        for (size_t i = 0;; i++) {
            Object* o = target.Get();
            if (!o || !StillValid(n)) break;
            const auto& components = o->Components();
            if (i >= components.size()) break;
            Component* c = components[i].get();
            if (!c->Active()) continue;
            switch (n.kind) {
                case Kind::Begin:
                    n.trigger ? c->OnOverlapBegin(other) : c->OnContactBegin(contact);
                    break;
                case Kind::Stay:
                    n.trigger ? c->OnOverlapStay(other) : c->OnContactStay(contact);
                    break;
                case Kind::End:
                    n.trigger ? c->OnOverlapEnd(other) : c->OnContactEnd(contact);
                    break;
            }
        }
    }
}

// Replaces Box2D's own category and mask bits with the layer matrix. It reads builtLayer, so a
// layer change counts from the next sync, when SyncCollider also asks for the refilter.
bool PhysicsWorld::Filter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    Collider* ca = ColliderOf(a);
    Collider* cb = ColliderOf(b);
    if (!ca || !cb) return true;
    return !owner.Ignored(ca->builtLayer, cb->builtLayer);
}

// Disabling a contact lasts for the current step only, so this has to be decided again each time
// Box2D calls it.
void PhysicsWorld::Listener::PreSolve(b2Contact* contact, const b2Manifold*) {
    // Kinematic bodies pass through whatever is not dynamic, as nothing can push either side.
    if (!Dynamic(BodyOf(contact->GetFixtureA()->GetBody())) &&
        !Dynamic(BodyOf(contact->GetFixtureB()->GetBody())))
        contact->SetEnabled(false);
}

}  // namespace Engine
