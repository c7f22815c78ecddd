// ParticleSystem: the pool, emission, the per-frame simulation and the data traits of its records.
// Sections: records · registration · lifecycle · operations · simulation · particle data · grid.
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Trig.h"
#include "engine/scene/Object.h"
#include "engine/time/Time.h"

namespace Engine {

// ---- records -----------------------------------------------------------------------

Color ParticleSystem::ColorChoice::Pick(FastRandom& random) const {
    if (mode == Mode::Color) return color;
    float t = random.Value();
    return {color.r + (second.r - color.r) * t, color.g + (second.g - color.g) * t,
            color.b + (second.b - color.b) * t, color.a + (second.a - color.a) * t};
}

bool ParticleSystem::ColorChoice::operator==(const ColorChoice& o) const {
    if (mode != o.mode || !(color == o.color)) return false;
    // In Color mode Pick ignores second, so two choices that differ only there count as equal.
    return mode == Mode::Color || second == o.second;
}

Vec3 ParticleSystem::SizeRange::Pick(FastRandom& random) const {
    auto axis = [&random](float lo, float hi) { return lo == hi ? lo : random.Range(lo, hi); };
    return {axis(min.x, max.x), axis(min.y, max.y), axis(min.z, max.z)};
}

void ParticleSystem::EmitterShape::Fields(RecordFields<EmitterShape>& f) {
    f.Field("kind", &EmitterShape::kind);
    f.Field("center", &EmitterShape::center);
    f.Field("size", &EmitterShape::size);
}

void ParticleSystem::CollisionModule::Fields(RecordFields<CollisionModule>& f) {
    f.Field("enabled", &CollisionModule::enabled);
    f.Field("removeOnHit", &CollisionModule::removeOnHit);
    f.Field("radius", &CollisionModule::radius);
    f.Field("cellSize", &CollisionModule::cellSize);
    f.Field("shapes", &CollisionModule::shapes);
    f.Field("colliders", &CollisionModule::colliders);
}

std::string ValueTraits<ParticleSystem::ColorChoice>::Read(ParticleSystem::ColorChoice& out, const Json& v,
                                                           const LoadContext& ctx) {
    using Choice = ParticleSystem::ColorChoice;
    if (!v.is_object()) {
        Color c;
        std::string err = ValueTraits<Color>::Read(c, v, ctx);
        if (!err.empty()) return err + " (or {\"mode\", \"color\", \"second\"})";
        out = Choice::Single(c);
        return {};
    }
    Choice result;
    result.mode = v.contains("second") ? Choice::Mode::TwoColors : Choice::Mode::Color;
    for (auto it = v.begin(); it != v.end(); ++it) {
        std::string err;
        if (it.key() == "mode")
            err = ValueTraits<Choice::Mode>::Read(result.mode, it.value(), ctx);
        else if (it.key() == "color")
            err = ValueTraits<Color>::Read(result.color, it.value(), ctx);
        else if (it.key() == "second")
            err = ValueTraits<Color>::Read(result.second, it.value(), ctx);
        else
            return "unknown field '" + DescribeJsonKey(it.key()) +
                   "' (a start colour has mode, color, second)";
        if (!err.empty()) return "field '" + it.key() + "': " + err;
    }
    if (result.mode == Choice::Mode::Color) result.second = result.color;
    out = result;
    return {};
}

// The Color form drops second, which Pick does not use; reading the plain colour back sets second
// to the same colour.
Json ValueTraits<ParticleSystem::ColorChoice>::Write(const ParticleSystem::ColorChoice& v) {
    if (v.mode == ParticleSystem::ColorChoice::Mode::Color) return ValueTraits<Color>::Write(v.color);
    return Json{{"mode", "TwoColors"},
                {"color", ValueTraits<Color>::Write(v.color)},
                {"second", ValueTraits<Color>::Write(v.second)}};
}

std::string ValueTraits<ParticleSystem::SizeRange>::Read(ParticleSystem::SizeRange& out, const Json& v,
                                                         const LoadContext& ctx) {
    if (!v.is_object()) {
        Vec3 s;
        std::string err = ValueTraits<Vec3>::Read(s, v, ctx);
        if (!err.empty()) return err + " (or {\"min\", \"max\"})";
        out = {s, s};
        return {};
    }
    ParticleSystem::SizeRange result;
    bool hasMin = false, hasMax = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        std::string err;
        if (it.key() == "min") {
            err = ValueTraits<Vec3>::Read(result.min, it.value(), ctx);
            hasMin = true;
        } else if (it.key() == "max") {
            err = ValueTraits<Vec3>::Read(result.max, it.value(), ctx);
            hasMax = true;
        } else {
            return "unknown field '" + DescribeJsonKey(it.key()) + "' (a start size has min, max)";
        }
        if (!err.empty()) return "field '" + it.key() + "': " + err;
    }
    if (hasMin && !hasMax) result.max = result.min;
    if (hasMax && !hasMin) result.min = result.max;
    out = result;
    return {};
}

Json ValueTraits<ParticleSystem::SizeRange>::Write(const ParticleSystem::SizeRange& v) {
    if (v.min == v.max) return ValueTraits<Vec3>::Write(v.min);
    return Json{{"min", ValueTraits<Vec3>::Write(v.min)}, {"max", ValueTraits<Vec3>::Write(v.max)}};
}

// ---- registration ------------------------------------------------------------------

static Registration<ParticleSystem> particleSystemType("ParticleSystem", [](auto& t) {
    t.Field("shape", &ParticleSystem::shape);
    t.Field("maxParticles", &ParticleSystem::maxParticles, 0, ParticleSystem::MaxParticleCount);
    t.Field("startSize", &ParticleSystem::startSize);
    t.Field("startColor", &ParticleSystem::startColor);
    t.Field("startLifetime", &ParticleSystem::startLifetime);
    t.Field("startSpeed", &ParticleSystem::startSpeed);
    t.Field("direction", &ParticleSystem::direction);
    t.Field("directionSpread", &ParticleSystem::directionSpread);
    t.Field("gravityModifier", &ParticleSystem::gravityModifier);
    t.Field("velocity", &ParticleSystem::velocity);
    t.Field("simulationSpace", &ParticleSystem::simulationSpace);
    t.Field("playOnAwake", &ParticleSystem::playOnAwake);
    t.Field("looping", &ParticleSystem::looping);
    t.Field("duration", &ParticleSystem::duration);
    t.Field("emissionRate", &ParticleSystem::emissionRate, 0.0f, ParticleSystem::MaxEmissionRate);
    t.Field("collision", &ParticleSystem::collision);
    t.Op("Play", &ParticleSystem::Play);
    t.Op("Stop", &ParticleSystem::Stop);
    t.Op("Emit", &ParticleSystem::Emit);
    t.Op("Clear", &ParticleSystem::Clear);
    t.Op("SetMaxParticles", &ParticleSystem::SetMaxParticles);
});

// ---- lifecycle ---------------------------------------------------------------------

ParticleSystem::~ParticleSystem() {
    // Covers destruction without a preceding OnDisabled, which would leave this system registered
    // with ParticleCollision after it is gone. The flag avoids a second Unregister in the usual
    // order.
    if (registered) ParticleCollision::Unregister(this);
}

// OnDisabled does not clear playing, so a system disabled in mid-run resumes with its playTime and
// emitDebt; Play is called only when it was not playing.
void ParticleSystem::OnEnabled() {
    ParticleCollision::Register(this);
    registered = true;
    if (playOnAwake && !playing) Play();
}

void ParticleSystem::OnDisabled() {
    ParticleCollision::Unregister(this);
    registered = false;
    // Records answer "what did the last step hit"; a system out of play hit nothing.
    ClearRecords();
}

void ParticleSystem::OnPhysicsStep() {
    if (!collision.enabled) return;
    ParticleCollision::MarkStepDue();
    ParticleCollision::EnsureHooked();
}

// The order matters. Trimming first applies a limit lowered through the field, simulating next
// frees the slots of particles that die, and emitting last can refill those slots and leaves new
// particles at age 0 until the next frame.
void ParticleSystem::OnFrame() {
    float dt = Time::DeltaTime();
    if (dt <= 0) return;
    ApplyMaxParticles();
    Simulate(dt);
    EmitRate(dt);
}

// ---- operations --------------------------------------------------------------------

void ParticleSystem::Play() {
    // Play during a run changes nothing, so restarting the duration takes Stop and then Play.
    if (playing) return;
    playing = true;
    playTime = 0;
    emitDebt = 0;
}

void ParticleSystem::Stop() {
    playing = false;
}

bool ParticleSystem::IsPlaying() const {
    return playing && Active();
}

void ParticleSystem::SetMaxParticles(int n) {
    if (n < 0) {
        Log::Error("ParticleSystem '" + Name() + "': SetMaxParticles(" + std::to_string(n) +
                   ") is negative; use 0 for a system that holds no particles");
        n = 0;
    }
    if (n > MaxParticleCount) {
        Log::Error("ParticleSystem '" + Name() + "': SetMaxParticles(" + std::to_string(n) +
                   ") is more than a system holds; it holds " + std::to_string(MaxParticleCount));
        n = MaxParticleCount;
    }
    maxParticles = n;
    ApplyMaxParticles();
}

// A wrong axis is logged and changes nothing. The bounds are stored as given: min above max still
// works, because Uniform interpolates from one to the other in either direction.
void ParticleSystem::SetStartSizeAxis(int axis, float min, float max) {
    if (axis < 0 || axis > 2) {
        Log::Error("ParticleSystem '" + Name() + "': SetStartSizeAxis axis " + std::to_string(axis) +
                   " does not exist; use 0 for x, 1 for y, 2 for z");
        return;
    }
    float* lo = axis == 0 ? &startSize.min.x : axis == 1 ? &startSize.min.y : &startSize.min.z;
    float* hi = axis == 0 ? &startSize.max.x : axis == 1 ? &startSize.max.y : &startSize.max.z;
    *lo = min;
    *hi = max;
}

// Storage grows with what is emitted, not with the limit: a one-shot effect that may hold
// thousands but puts out fifty keeps fifty slots.
bool ParticleSystem::EnsureStorage(size_t slots) {
    const size_t have = data.alive.size();
    if (have >= slots) return true;
    const size_t limit = static_cast<size_t>(Limit());
    const size_t grown = std::min(std::max(slots, have + have / 2), std::max(limit, slots));
    try {
        for (auto* v :
             {&data.px, &data.py, &data.pz, &data.vx, &data.vy, &data.vz, &data.age, &data.lifetime})
            v->resize(grown, 0.0f);
        data.size.resize(grown);
        data.color.resize(grown);
        data.alive.resize(grown, 0);
        return true;
    } catch (const std::exception&) {
        // Every array back to one length (shrinking allocates nothing), and the pool keeps the
        // particles it has.
        for (auto* v :
             {&data.px, &data.py, &data.pz, &data.vx, &data.vy, &data.vz, &data.age, &data.lifetime})
            v->resize(have);
        data.size.resize(have);
        data.color.resize(have);
        data.alive.resize(have);
        if (!warnedNoMemory)
            Log::Error("ParticleSystem '" + Name() + "': no memory for " + std::to_string(slots) +
                       " particles; it keeps " + std::to_string(have));
        warnedNoMemory = true;
        return false;
    }
}

// The limit may also have been lowered by scene data or a clone, not only through the setter.
void ParticleSystem::ApplyMaxParticles() {
    const int limit = Limit();
    for (int s = highWater - 1; s >= 0 && count > limit; s--)
        if (data.alive[static_cast<size_t>(s)]) Kill(static_cast<uint32_t>(s));
}

// The slot must be alive: a second Kill would list it twice in freeSlots and lower count twice.
// highWater, the bounds and grid.dirty stay as they are, so grid entries may name a dead slot
// until the next build.
void ParticleSystem::Kill(uint32_t slot) {
    data.alive[slot] = 0;
    freeSlots.push_back(slot);
    count--;
}

void ParticleSystem::Emit(int n) {
    if (n <= 0) return;
    ApplyMaxParticles();
    n = std::min(n, Limit() - count);
    if (n <= 0) return;
    const size_t fresh = static_cast<size_t>(std::max(0, n - static_cast<int>(freeSlots.size())));
    if (!EnsureStorage(static_cast<size_t>(highWater) + fresh)) {
        const size_t room = freeSlots.size() + (data.alive.size() - static_cast<size_t>(highWater));
        n = std::min(n, static_cast<int>(room));
        if (n <= 0) return;
    }

    const bool world = simulationSpace == SimulationSpace::World;
    Mat4 toWorld = world ? GetTransform().LocalToWorld() : Mat4::Identity();
    Quat rotation = world ? GetTransform().Rotation() : Quat::Identity();
    const bool box = shape.kind == EmitterShape::Kind::Box;
    const Vec3 half = shape.size * 0.5f;
    const Vec3 aim = direction.Normalized();
    const float spread = Clamp01(directionSpread);
    const bool launched = startSpeed != 0.0f;
    const float life = startLifetime;
    Vec3 lo = count > 0 ? boundsMin : Vec3{1e30f, 1e30f, 1e30f};
    Vec3 hi = count > 0 ? boundsMax : Vec3{-1e30f, -1e30f, -1e30f};
    // A field of blades growing back draws thousands of times here: from the fast stream, copied
    // so its state stays in registers past the stores below, and put back after.
    FastRandom random = Random::Fast();

    for (int i = 0; i < n; i++) {
        uint32_t s;
        if (!freeSlots.empty()) {
            s = freeSlots.back();
            freeSlots.pop_back();
        } else {
            s = static_cast<uint32_t>(highWater++);
        }
        Vec3 p = shape.center;
        p.x += random.Range(-half.x, half.x);
        if (box) p.y += random.Range(-half.y, half.y);
        p.z += random.Range(-half.z, half.z);
        if (world) p = toWorld.MultiplyPoint(p);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        data.px[s] = p.x;
        data.py[s] = p.y;
        data.pz[s] = p.z;
        data.size[s] = startSize.Pick(random);
        data.color[s] = startColor.Pick(random);
        Vec3 v;
        if (launched) {
            Vec3 d = aim;
            if (spread > 0) {
                float h = random.Range(-1.0f, 1.0f);
                float a = random.Range(0.0f, 2 * Pi);
                float r = std::sqrt(std::max(0.0f, 1 - h * h));
                d = Vec3::LerpUnclamped(aim, Vec3{r * Engine::Trig::Cos(a), h, r * Engine::Trig::Sin(a)},
                                        spread)
                        .Normalized();
            }
            if (world) d = rotation * d;
            v = d * startSpeed;
        }
        data.vx[s] = v.x;
        data.vy[s] = v.y;
        data.vz[s] = v.z;
        data.age[s] = 0;
        data.lifetime[s] = life;
        data.alive[s] = 1;
    }
    Random::Fast() = random;
    count += n;
    boundsMin = lo;
    boundsMax = hi;
    if (launched) moving = true;
    if (life > 0) mortal = true;
    grid.dirty = true;
    // A big batch (a field growing back) sorts its grid now, so the physics step after a
    // regrowth costs no more than any other; small top-ups wait for the step, and rebuilding
    // only when a batch is at least half the pool keeps the work linear in what is emitted.
    if (collision.enabled && !CanMove() && 2 * n >= count) BuildGrid();
}

// Empties the pool but keeps its storage, and leaves playing, playTime and emitDebt alone, so a
// playing system goes on emitting.
void ParticleSystem::Clear() {
    std::fill(data.alive.begin(), data.alive.begin() + highWater, uint8_t{0});
    // With highWater back at 0 the slots are handed out afresh from the start; keeping the free
    // list would give the same slot to two particles.
    freeSlots.clear();
    count = 0;
    highWater = 0;
    // No particle is left that could move or age, so Simulate may skip its loop again until Emit
    // or gravity raises a flag.
    moving = false;
    mortal = false;
    grid.dirty = true;
}

// ---- simulation --------------------------------------------------------------------

bool ParticleSystem::CanMove() const {
    // Looks at the current settings as well as the moving flag, because gravity or drift set since
    // the last frame will move particles in the next Simulate and make a grid built now stale.
    return moving || gravityModifier != 0 || !(velocity == Vec3::Zero());
}

// Ages, kills and moves the live particles in one pass over the slots. Particles keep their slots
// throughout, so a Kill inside the loop does not disturb the walk.
void ParticleSystem::Simulate(float dt) {
    if (count == 0) return;
    Vec3 gravity;
    if (gravityModifier != 0) {
        gravity = Vec3{0, -9.81f * gravityModifier, 0};
        if (simulationSpace == SimulationSpace::Local)
            gravity = GetTransform().InverseTransformDirection(gravity);
        // Gravity adds to the stored velocities, so particles keep moving after gravityModifier
        // returns to 0; the flag has to outlast the setting.
        moving = true;
    }
    // Drift is added to the position step and not stored per particle, so its effect ends as soon
    // as velocity is set back to zero.
    const bool drifting = !(velocity == Vec3::Zero());
    const bool motion = moving || drifting;
    // Standing blades that never die: nothing to do, which is what keeps big fields cheap.
    if (!motion && !mortal) return;

    const size_t n = static_cast<size_t>(highWater);
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (size_t s = 0; s < n; s++) {
        if (!data.alive[s]) continue;
        data.age[s] += dt;
        // A lifetime of 0 or less fails the first test, so such particles survive even in a pool
        // where others age out.
        if (data.lifetime[s] > 0 && data.age[s] >= data.lifetime[s]) {
            Kill(static_cast<uint32_t>(s));
            continue;
        }
        if (!motion) continue;
        // Velocity is updated before position, so the new speed already counts in this step: from
        // rest, with gravity 9.81 and dt 0.1, vy becomes -0.981 and the particle drops 0.0981.
        data.vx[s] += gravity.x * dt;
        data.vy[s] += gravity.y * dt;
        data.vz[s] += gravity.z * dt;
        data.px[s] += (data.vx[s] + velocity.x) * dt;
        data.py[s] += (data.vy[s] + velocity.y) * dt;
        data.pz[s] += (data.vz[s] + velocity.z) * dt;
        lo = {std::min(lo.x, data.px[s]), std::min(lo.y, data.py[s]), std::min(lo.z, data.pz[s])};
        hi = {std::max(hi.x, data.px[s]), std::max(hi.y, data.py[s]), std::max(hi.z, data.pz[s])};
    }
    // A motion pass has seen every survivor, so its box can replace the old one. Without motion
    // the old box stays: after deaths it may be larger than needed, but it still holds the rest.
    if (motion && count > 0) {
        boundsMin = lo;
        boundsMax = hi;
        grid.dirty = true;
    }
}

void ParticleSystem::EmitRate(float dt) {
    if (!playing) return;
    float slice = dt;
    if (!looping) {
        slice = std::min(dt, std::max(duration - playTime, 0.0f));
        playTime += dt;
        if (playTime >= duration) playing = false;
    }
    if (emissionRate <= 0 || slice <= 0) return;
    emitDebt += emissionRate * slice;
    const float whole = std::floor(emitDebt);
    emitDebt = std::isfinite(emitDebt) ? emitDebt - whole : 0.0f;
    // What the pool cannot take is dropped, not kept as debt. Compared as a float before the
    // cast: a long frame at a high rate can be more than an int holds.
    const int room = Limit() - count;
    Emit(whole < static_cast<float>(room) ? static_cast<int>(whole) : room);
}

// ---- particle data -----------------------------------------------------------------

Vec3 ParticleSystem::ToWorld(Vec3 p) const {
    return simulationSpace == SimulationSpace::World ? p : GetTransform().TransformPoint(p);
}

Vec3 ParticleSystem::WorldPosition(int slot) const {
    // The slot is not checked: it must lie in 0..SlotCount() - 1, and a dead slot gives the
    // position its last particle had.
    size_t s = static_cast<size_t>(slot);
    return ToWorld({data.px[s], data.py[s], data.pz[s]});
}

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    out.clear();
    out.reserve(static_cast<size_t>(count));
    const bool local = simulationSpace == SimulationSpace::Local;
    // The matrix is fetched once for the whole pool. The copied velocity is the particle's own,
    // without the shared drift from the velocity setting, and size is copied without the object's
    // scale.
    Mat4 m = local ? GetTransform().LocalToWorld() : Mat4::Identity();
    for (size_t s = 0; s < static_cast<size_t>(highWater); s++) {
        if (!data.alive[s]) continue;
        Particle p;
        p.position = {data.px[s], data.py[s], data.pz[s]};
        p.velocity = {data.vx[s], data.vy[s], data.vz[s]};
        if (local) {
            p.position = m.MultiplyPoint(p.position);
            p.velocity = m.MultiplyVector(p.velocity);
        }
        p.size = data.size[s];
        p.color = data.color[s];
        p.age = data.age[s];
        p.lifetime = data.lifetime[s];
        out.push_back(p);
    }
    return static_cast<int>(out.size());
}

// ---- collision records -------------------------------------------------------------

int ParticleSystem::GetCollisionEvents(const Object& other, std::vector<ParticleCollisionEvent>& out) const {
    // Copies the events, so the caller's list stays valid when later steps refill the records.
    std::span<const ParticleCollisionEvent> events = GetCollisionEvents(other);
    out.assign(events.begin(), events.end());
    return static_cast<int>(out.size());
}

std::span<const ParticleCollisionEvent> ParticleSystem::GetCollisionEvents(const Object& other) const {
    // The address alone is not enough: a new object could be allocated where a destroyed one
    // stood, and the Alive test keeps it from inheriting the old record. The span points into the
    // record, so use it before the records change.
    for (size_t i = 0; i < recordCount; i++)
        if (records[i].raw == &other && records[i].object.Alive()) return records[i].events;
    return {};
}

std::vector<Object*> ParticleSystem::HitObjects() const {
    std::vector<Object*> out;
    // Records are appended at an object's first hit, which gives the order; objects destroyed
    // since then yield null and are left out.
    for (size_t i = 0; i < recordCount; i++)
        if (Object* o = records[i].object.Get()) out.push_back(o);
    return out;
}

// Finds the record of an object or opens one, reusing entries left from earlier steps along with
// the capacity of their event lists. A later call may grow records and move them, so do not hold
// the returned reference across calls.
ParticleSystem::HitRecord& ParticleSystem::RecordFor(Object& other) {
    for (size_t i = 0; i < recordCount; i++)
        if (records[i].raw == &other) return records[i];
    if (recordCount == records.size()) records.emplace_back();
    HitRecord& r = records[recordCount++];
    r.object.Reset(&other);
    r.raw = &other;
    r.events.clear();
    return r;
}

void ParticleSystem::ClearRecords() {
    // Only the count is reset; the entries stay behind for RecordFor to reuse.
    recordCount = 0;
}

// ---- grid --------------------------------------------------------------------------

namespace {
// Position, rotation and scale of a transform, bit for bit comparable.
void LocalsOf(const Transform& t, float out[10]) {
    const Vec3 p = t.LocalPosition(), s = t.LocalScale();
    const Quat q = t.LocalRotation();
    const float v[10] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z};
    std::copy(std::begin(v), std::end(v), out);
}
}  // namespace

bool ParticleSystem::GridNeedsBuild() const {
    // Cheapest tests first: World particles do not depend on the transform, and a parentless
    // object needs only its ten local values compared. If it has gained a parent since the build,
    // the full matrix comparison decides.
    if (grid.dirty) return true;
    if (simulationSpace == SimulationSpace::World) return false;
    const Transform& t = GetTransform();
    if (grid.builtAtRoot && !t.Parent()) {
        float now[10];
        LocalsOf(t, now);
        return !std::equal(std::begin(now), std::end(now), std::begin(grid.builtLocals));
    }
    Mat4 now = t.LocalToWorld();
    return !std::equal(std::begin(now.m), std::end(now.m), std::begin(grid.builtWith.m));
}

// Buckets the live particles by ground cell with a counting sort: compute and count cells, turn
// the counts into start offsets, then scatter the entries. The arrays are sized by count, so it
// must equal the number of alive slots.
void ParticleSystem::BuildGrid() {
    const bool local = simulationSpace == SimulationSpace::Local;
    grid.builtWith = local ? GetTransform().LocalToWorld() : Mat4::Identity();
    grid.builtAtRoot = local && !GetTransform().Parent();
    if (grid.builtAtRoot) LocalsOf(GetTransform(), grid.builtLocals);
    grid.dirty = false;
    const size_t n = static_cast<size_t>(count);
    const size_t slots = static_cast<size_t>(highWater);
    // Locals throughout: stores through float pointers could otherwise alias the matrix and
    // the bounds, and the compiler would read them again for every particle.
    const Mat4 m = grid.builtWith;
    // Only the x and z rows of the matrix are needed, because cells ignore height; elements 12 and
    // 14 are the translation.
    const float m0 = m.m[0], m2 = m.m[2], m4 = m.m[4], m6 = m.m[6], m8 = m.m[8], m10 = m.m[10];
    const float m12 = m.m[12], m14 = m.m[14];

    // The grid covers the world footprint of the particles' bounding box (kept by Emit and the
    // simulation), so one pass can bucket them: no pass to find the extent first.
    float minX, maxX, minZ, maxZ;
    if (local) {
        minX = minZ = 1e30f;
        maxX = maxZ = -1e30f;
        // The bits of corner choose max or min per axis: corner 5 (binary 101) is max x, min y,
        // max z. All eight are needed because a rotation can make any of them the outermost.
        for (int corner = 0; corner < 8; corner++) {
            float x = corner & 1 ? boundsMax.x : boundsMin.x;
            float y = corner & 2 ? boundsMax.y : boundsMin.y;
            float z = corner & 4 ? boundsMax.z : boundsMin.z;
            float wx = m0 * x + m4 * y + m8 * z + m12, wz = m2 * x + m6 * y + m10 * z + m14;
            minX = std::min(minX, wx);
            maxX = std::max(maxX, wx);
            minZ = std::min(minZ, wz);
            maxZ = std::max(maxZ, wz);
        }
    } else {
        minX = boundsMin.x;
        maxX = boundsMax.x;
        minZ = boundsMin.z;
        maxZ = boundsMax.z;
    }

    // About four particles to a cell unless the data asks for a size; never more than
    // kMaxSide cells along a side, whatever the cell size asked for.
    constexpr int kMaxSide = 1024;
    constexpr float kTiny = 1e-3f;
    const float w = maxX - minX, h = maxZ - minZ;
    float cell = collision.cellSize;
    // The negated test also catches a NaN size. A 20 by 20 area with 1600 particles gives sqrt(400
    // * 4 / 1600) = 1. The inner max values keep a flat spread or an empty pool from producing a
    // zero size or a division by zero.
    if (!(cell > 0)) cell = std::sqrt(std::max(w, kTiny) * std::max(h, kTiny) * 4.0f / std::max<float>(1, n));
    // Caps the memory a small cellSize can demand: a width of 5000 with cell size 1 is raised to
    // about 4.89.
    cell = std::max({cell, kTiny, w / (kMaxSide - 1), h / (kMaxSide - 1)});
    const float inverse = 1.0f / cell;
    // The extra one gives the far edge its own column: width 20 at cell size 1 makes 21 columns,
    // and a particle at exactly 20 lands in the last.
    const int columns = Grid::Cell(w * inverse, kMaxSide - 1) + 1;
    const int rows = Grid::Cell(h * inverse, kMaxSide - 1) + 1;
    grid.cell = cell;
    grid.inverseCell = inverse;
    grid.minX = minX;
    grid.minZ = minZ;
    grid.columns = columns;
    grid.rows = rows;

    const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    // One entry more than there are cells, so the last cell has an end offset too.
    grid.cellStart.assign(cells + 1, 0);
    scratchX.resize(n);
    scratchZ.resize(n);
    scratchSlot.resize(n);
    scratchCell.resize(n);
    uint32_t* start = grid.cellStart.data();
    float* sx = scratchX.data();
    float* sz = scratchZ.data();
    uint32_t* sslot = scratchSlot.data();
    uint32_t* scell = scratchCell.data();
    const uint8_t* alive = data.alive.data();
    const float* px = data.px.data();
    const float* py = data.py.data();
    const float* pz = data.pz.data();
    size_t k = 0;
    for (size_t s = 0; s < slots; s++) {
        if (!alive[s]) continue;
        float x = px[s], z = pz[s];
        if (local) {
            const float y = py[s];
            const float wx = m0 * x + m4 * y + m8 * z + m12;
            z = m2 * x + m6 * y + m10 * z + m14;
            x = wx;
        }
        // Rounding can put a transformed particle slightly outside the box made from the corners;
        // Cell clamps it into an edge cell, so the index stays in range.
        const int cx = Grid::Cell((x - minX) * inverse, columns);
        const int cz = Grid::Cell((z - minZ) * inverse, rows);
        const uint32_t c = static_cast<uint32_t>(cz * columns + cx);
        sx[k] = x;
        sz[k] = z;
        sslot[k] = static_cast<uint32_t>(s);
        scell[k] = c;
        // Counting one place ahead lets the running sum below turn counts into starts: counts 2,
        // 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5, where the empty middle cell is the
        // range from 2 to 2.
        start[c + 1]++;
        k++;
    }
    for (size_t c = 0; c < cells; c++) start[c + 1] += start[c];

    grid.x.resize(n);
    grid.z.resize(n);
    grid.slot.resize(n);
    // The scatter advances a copy of the starts, because cellStart must keep its values for
    // lookups.
    scratchCursor.assign(grid.cellStart.begin(), grid.cellStart.end() - 1);
    uint32_t* cursor = scratchCursor.data();
    float* gx = grid.x.data();
    float* gz = grid.z.data();
    uint32_t* gslot = grid.slot.data();
    for (size_t i = 0; i < k; i++) {
        // Takes the next free place in the particle's cell. Entries were gathered in slot order,
        // so each cell lists its slots in ascending order.
        const uint32_t e = cursor[scell[i]]++;
        gx[e] = sx[i];
        gz[e] = sz[i];
        gslot[e] = sslot[i];
    }
}

}  // namespace Engine
