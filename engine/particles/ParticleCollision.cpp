// ParticleCollision: the systems in play, the per-step pass over their grids, and the reports.
// Sections: shapes · state · hook · pass · reports.
#include "engine/particles/ParticleCollision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {

// ---- shapes ------------------------------------------------------------------------

ParticleCollisionShape ParticleCollisionShape::Sphere(Object& object, float radius, Vec3 center) {
    ParticleCollisionShape s;
    s.object.Reset(&object);
    s.kind = Kind::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

ParticleCollisionShape ParticleCollisionShape::Box(Object& object, Vec3 size, Vec3 center) {
    ParticleCollisionShape s;
    s.object.Reset(&object);
    s.kind = Kind::Box;
    s.center = center;
    s.size = size;
    return s;
}

void ParticleCollisionShape::Fields(RecordFields<ParticleCollisionShape>& f) {
    f.Field("object", &ParticleCollisionShape::object);
    f.Field("kind", &ParticleCollisionShape::kind);
    f.Field("center", &ParticleCollisionShape::center);
    f.Field("size", &ParticleCollisionShape::size);
    f.Field("radius", &ParticleCollisionShape::radius);
}

// ---- state -------------------------------------------------------------------------

namespace {

struct CollisionState {
    std::vector<ParticleSystem*> systems;  // enabled systems on shown objects
    ParticleCollision::ColliderReader reader;
    bool stepDue = false;  // a system asked for this step's pass and it has not run yet
    std::vector<ParticleSystem*> walk;
    std::vector<ParticleCollisionShape> shapes;
    std::vector<Ref<ParticleSystem>> hit;
};

// Never destroyed: systems still in a world torn down at exit unregister from their destructors.
CollisionState& S() {
    static CollisionState* s = new CollisionState;
    return *s;
}

// A shape's footprint on the ground plane, in world space, grown by the particle radius.
struct Footprint {
    bool sphere = true;
    float cx = 0, cz = 0;
    float radius = 0;              // sphere
    float rightX = 1, rightZ = 0;  // box axes
    float fwdX = 0, fwdZ = 1;
    float halfX = 0, halfZ = 0;
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
};

bool MakeFootprint(const ParticleCollisionShape& shape, float particleRadius, Footprint& f) {
    Object* o = shape.object.Get();
    if (!o || !o->ShownInScene()) return false;
    const Transform& t = o->GetTransform();
    Vec3 c = t.TransformPoint(shape.center);
    Vec3 scale = t.LossyScale();
    f.cx = c.x;
    f.cz = c.z;
    if (shape.kind == ParticleCollisionShape::Kind::Sphere) {
        f.sphere = true;
        f.radius =
            std::fabs(shape.radius) * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}) +
            particleRadius;
        f.minX = c.x - f.radius;
        f.maxX = c.x + f.radius;
        f.minZ = c.z - f.radius;
        f.maxZ = c.z + f.radius;
        return true;
    }
    f.sphere = false;
    // The box turns with the object's heading only: the ground plane has no pitch or roll.
    // Looking straight up or down, the right axis still tells the heading (as in the physics layer).
    Vec3 fwd = t.Forward();
    if (fwd.x * fwd.x + fwd.z * fwd.z <= 1e-8f) {
        Vec3 r = t.Right();
        fwd = {-r.z, 0, r.x};
    }
    float len = std::sqrt(fwd.x * fwd.x + fwd.z * fwd.z);
    if (len <= 1e-4f) fwd = {0, 0, 1}, len = 1;
    f.fwdX = fwd.x / len;
    f.fwdZ = fwd.z / len;
    f.rightX = f.fwdZ;
    f.rightZ = -f.fwdX;
    f.halfX = std::fabs(shape.size.x * scale.x) * 0.5f + particleRadius;
    f.halfZ = std::fabs(shape.size.z * scale.z) * 0.5f + particleRadius;
    float ex = std::fabs(f.rightX) * f.halfX + std::fabs(f.fwdX) * f.halfZ;
    float ez = std::fabs(f.rightZ) * f.halfX + std::fabs(f.fwdZ) * f.halfZ;
    f.minX = c.x - ex;
    f.maxX = c.x + ex;
    f.minZ = c.z - ez;
    f.maxZ = c.z + ez;
    return true;
}

// Fields side by side all test the same cutter: its footprint is worked out once a step. Nothing
// moves an object while the pass runs (handlers are called after it), so a footprint made for
// one field holds for the next.
struct CachedFootprint {
    const Object* object;
    ParticleCollisionShape::Kind kind;
    Vec3 center, size;
    float radius, particleRadius;
    bool made;
    Footprint footprint;
};

std::vector<CachedFootprint>& FootprintCache() {
    static auto* cache = new std::vector<CachedFootprint>;
    return *cache;
}

bool Same(Vec3 a, Vec3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;  // exact: Vec3's == allows a tolerance
}

bool FootprintFor(const ParticleCollisionShape& shape, float particleRadius, Footprint& f) {
    std::vector<CachedFootprint>& cache = FootprintCache();
    const Object* o = shape.object.Get();
    for (const CachedFootprint& c : cache)
        if (c.object == o && c.kind == shape.kind && Same(c.center, shape.center) &&
            Same(c.size, shape.size) && c.radius == shape.radius && c.particleRadius == particleRadius) {
            f = c.footprint;
            return c.made;
        }
    const bool made = MakeFootprint(shape, particleRadius, f);
    // A handful of cutters at most; a level with more simply works each one out again.
    if (cache.size() < 16)
        cache.push_back({o, shape.kind, shape.center, shape.size, shape.radius, particleRadius, made, f});
    return made;
}

}  // namespace

ParticleCollision::ColliderReader ParticleCollision::SetColliderReader(ColliderReader reader) {
    ColliderReader previous = std::move(S().reader);
    S().reader = std::move(reader);
    return previous;
}

void ParticleCollision::Register(ParticleSystem* system) {
    auto& list = S().systems;
    if (std::find(list.begin(), list.end(), system) == list.end()) list.push_back(system);
}

void ParticleCollision::Unregister(ParticleSystem* system) {
    auto& list = S().systems;
    list.erase(std::remove(list.begin(), list.end(), system), list.end());
}

void ParticleCollision::MarkStepDue() {
    S().stepDue = true;
}

// ---- hook --------------------------------------------------------------------------

namespace {
void StepIfDue() {
    if (S().stepDue) ParticleCollision::Step();
}
}  // namespace

void ParticleCollision::EnsureHooked() {
    auto& hooks = World::Get().physicsHooks;
    if (!hooks.Contains(&StepIfDue)) hooks.Add(&StepIfDue);
}

// ---- pass --------------------------------------------------------------------------

// Records (and with removeOnHit removes) every particle of `ps` inside `shape`.
void ParticleCollision::TestShape(ParticleSystem& ps, const ParticleCollisionShape& shape) {
    const ParticleSystem::Grid& g = ps.grid;
    Footprint f;
    if (!FootprintFor(shape, std::max(ps.collision.radius, 0.0f), f)) return;
    const float gridMaxX = g.minX + g.cell * static_cast<float>(g.columns);
    const float gridMaxZ = g.minZ + g.cell * static_cast<float>(g.rows);
    if (f.maxX < g.minX || f.minX > gridMaxX || f.maxZ < g.minZ || f.minZ > gridMaxZ) return;
    auto column = [&g](float x) {
        return ParticleSystem::Grid::Cell((x - g.minX) * g.inverseCell, g.columns);
    };
    auto row = [&g](float z) { return ParticleSystem::Grid::Cell((z - g.minZ) * g.inverseCell, g.rows); };
    const int x0 = column(f.minX), x1 = column(f.maxX);
    const int z0 = row(f.minZ), z1 = row(f.maxZ);
    const float r2 = f.radius * f.radius;
    const bool remove = ps.collision.removeOnHit;
    const bool local = ps.simulationSpace == ParticleSystem::SimulationSpace::Local;
    ParticleSystem::ParticleData& d = ps.data;
    ParticleSystem::HitRecord* record = nullptr;

    // Hits change the records, the particles' alive flags and (when they take the particle out)
    // the entry's x, never where any of them live: read through locals, so the loop does not
    // reload them after every store.
    float* gx = ps.grid.x.data();
    const float* gz = g.z.data();
    const uint32_t* gslot = g.slot.data();
    const uint8_t* alive = d.alive.data();
    for (int cz = z0; cz <= z1; cz++) {
        // Cells of one row are contiguous, so the cells a footprint covers in a row are one run.
        const uint32_t first = g.cellStart[static_cast<size_t>(cz * g.columns + x0)];
        const uint32_t last = g.cellStart[static_cast<size_t>(cz * g.columns + x1 + 1)];
        for (uint32_t e = first; e < last; e++) {
            // The footprint first: the entries are contiguous, the flags are reached by slot.
            const float dx = gx[e] - f.cx, dz = gz[e] - f.cz;
            bool inside;
            if (f.sphere) {
                inside = dx * dx + dz * dz <= r2;
            } else {
                inside = std::fabs(dx * f.rightX + dz * f.rightZ) <= f.halfX &&
                         std::fabs(dx * f.fwdX + dz * f.fwdZ) <= f.halfZ;
            }
            if (!inside) continue;
            const uint32_t slot = gslot[e];
            if (!alive[slot]) continue;
            if (!record) record = &ps.RecordFor(*shape.object.Get());
            Vec3 p{d.px[slot], d.py[slot], d.pz[slot]};
            Vec3 v{d.vx[slot], d.vy[slot], d.vz[slot]};
            if (local) {
                p = g.builtWith.MultiplyPoint(p);
                v = g.builtWith.MultiplyVector(v);
            }
            record->events.push_back({p, v});
            if (remove) {
                ps.Kill(slot);
                // A hole: NaN fails both footprint tests, so a blade mown stays out of every
                // later step's scan without a look at its flag. A slot filled again by Emit
                // marks the grid for a rebuild, which closes the holes.
                gx[e] = std::numeric_limits<float>::quiet_NaN();
            }
        }
    }
}

void ParticleCollision::Step() {
    CollisionState& s = S();
    s.stepDue = false;
    s.hit.clear();
    FootprintCache().clear();
    // The reader is outside code; walk a copy in case it brings a system in or out of play.
    s.walk = s.systems;
    for (ParticleSystem* ps : s.walk) {
        if (std::find(s.systems.begin(), s.systems.end(), ps) == s.systems.end()) continue;
        ps->ClearRecords();
        const ParticleSystem::CollisionModule& module = ps->collision;
        if (!module.enabled || ps->count == 0 || !ps->Active()) continue;

        s.shapes.clear();
        if (s.reader) {
            for (const Ref<Object>& c : module.colliders)
                if (Object* o = c.Get(); o && o->ShownInScene()) s.reader(*o, s.shapes);
        } else if (!module.colliders.empty() && !ps->warnedNoReader) {
            ps->warnedNoReader = true;
            Log::Error("ParticleSystem '" + ps->Name() +
                       "': collision.colliders are listed but no collider reader is installed "
                       "(ParticleCollision::SetColliderReader), so they hit nothing; give the shapes "
                       "in collision.shapes or install a reader");
        }
        if (module.shapes.empty() && s.shapes.empty()) continue;
        if (std::find(s.systems.begin(), s.systems.end(), ps) == s.systems.end()) continue;

        if (ps->GridNeedsBuild()) ps->BuildGrid();
        for (const ParticleCollisionShape& shape : module.shapes) TestShape(*ps, shape);
        for (const ParticleCollisionShape& shape : s.shapes) TestShape(*ps, shape);
        if (ps->recordCount > 0) s.hit.emplace_back(ps);
    }
    s.walk.clear();
    FootprintCache().clear();  // handlers may move what the footprints were made from

    // ---- reports ---------------------------------------------------------------------
    // Handlers may hide, destroy, clear or refill anything, so every pointer is checked again
    // after each call. DestroyNow frees no memory before the frame ends, which keeps the
    // object and its component list readable while we finish this loop.
    for (size_t h = 0; h < s.hit.size(); h++) {
        Ref<ParticleSystem> systemRef = s.hit[h];
        for (size_t i = 0;; i++) {
            ParticleSystem* ps = systemRef.Get();
            if (!ps || !ps->Active() || i >= ps->recordCount) break;
            Ref<Object> otherRef = ps->records[i].object;
            Object& self = ps->GetObject();
            const auto& components = self.Components();
            const size_t n = components.size();
            for (size_t k = 0; k < n && k < components.size(); k++) {
                Object* other = otherRef.Get();
                if (!other || !other->ShownInScene() || !systemRef.Alive()) break;
                Component* c = components[k].get();
                if (c->Active()) c->OnParticleHit(*other);
            }
        }
    }
    s.hit.clear();
}

}  // namespace Engine
