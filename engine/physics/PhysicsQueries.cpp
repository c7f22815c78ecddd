// PhysicsWorld's queries: the colliders overlapping a circle and the first one along a ray, on
// the ground plane, filtered by layer mask and by whether triggers count.
#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"

namespace Engine {

namespace {

Collider* ColliderOf(b2Fixture* f) {
    return reinterpret_cast<Collider*>(f->GetUserData().pointer);
}
bool LayerInMask(int layer, int mask) {
    if (layer < 0 || layer >= 32) return mask == Physics::AllLayers;
    return (static_cast<uint32_t>(mask) >> layer) & 1u;
}

}  // namespace

std::vector<Collider*> PhysicsWorld::OverlapCircle(Vec3 center, float radius, int layerMask,
                                                   Physics::Triggers triggers) {
    std::vector<Collider*> out;
    if (!std::isfinite(center.x) || !std::isfinite(center.z) || !std::isfinite(radius)) {
        Log::Error("Physics::OverlapSphere: the centre and radius must be finite numbers");
        return out;
    }
    Sync();
    radius = std::max(radius, 0.0f);
    b2CircleShape disc;
    disc.m_radius = radius;
    b2Transform xf(b2Vec2(center.x, center.z), b2Rot(0.0f));
    b2AABB box;
    box.lowerBound.Set(center.x - radius, center.z - radius);
    box.upperBound.Set(center.x + radius, center.z + radius);
    struct Query : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            found.push_back(f);
            return true;
        }
    } query;
    world.QueryAABB(&query, box);
    for (b2Fixture* f : query.found) {
        Collider* c = ColliderOf(f);
        if (!c || !c->inPlay || !LayerInMask(c->builtLayer, layerMask)) continue;
        if (triggers == Physics::Triggers::Ignore && f->IsSensor()) continue;
        if (b2TestOverlap(&disc, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform())) out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](const Collider* a, const Collider* b) { return a->serial < b->serial; });
    return out;
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                           Physics::Triggers triggers) {
    hit = {};
    b2Vec2 d(direction.x, direction.z);
    float length = d.Length();
    if (!std::isfinite(origin.x) || !std::isfinite(origin.z) || !std::isfinite(length) || length < 1e-6f ||
        std::isnan(maxDistance) || maxDistance <= 0)
        return false;
    Sync();
    d *= 1.0f / length;
    float reach = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    b2Vec2 from(origin.x, origin.z);
    struct Ray : b2RayCastCallback {
        int mask;
        bool skipTriggers;
        Collider* best = nullptr;
        b2Vec2 point, normal;
        float fraction = 1;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
            Collider* c = ColliderOf(f);
            if (!c || !c->inPlay || !LayerInMask(c->builtLayer, mask) || (skipTriggers && f->IsSensor()))
                return -1;
            best = c;
            point = p;
            normal = n;
            fraction = frac;
            return frac;
        }
    } ray;
    ray.mask = layerMask;
    ray.skipTriggers = triggers == Physics::Triggers::Ignore;
    world.RayCast(&ray, from, from + reach * d);
    if (!ray.best) return false;
    hit.collider = ray.best;
    hit.point = {ray.point.x, origin.y, ray.point.y};
    hit.normal = {ray.normal.x, 0.0f, ray.normal.y};
    hit.distance = ray.fraction * reach;
    return true;
}

}  // namespace Engine
