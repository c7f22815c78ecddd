// ParticleSystem: a pool of simple particles. Grass blades are particles that stand where the
// emitter put them and live until they are cut or cleared; effects fly, fall and age out.
// Sections: settings (scene fields) · operations · particle data · collision records.
//
//   - Emission places particles at random (Engine::Random) inside the emitter shape, a box or a
//     rectangle on the ground plane, given in the system's local space. Emit(n) adds at most
//     what maxParticles leaves room for; while playing, `emissionRate` adds particles per second
//     of game time (for `duration` seconds when not looping).
//   - Each frame (OnFrame, scaled time): particles age, die at their lifetime (a lifetime of 0
//     or less is forever), and move by their velocity, `velocity` and gravity. A time scale of 0
//     freezes them. A hidden object or disabled system does nothing and is not playing; it
//     keeps its particles and carries on when it is back.
//   - Simulation space: Local particles ride with the object's transform; World particles stay
//     where they were emitted.
//   - Collision (see ParticleCollision.h) runs in the physics step when `collision.enabled`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "engine/particles/ParticleCollision.h"
#include "engine/scene/Component.h"
#include "engine/scene/Registry.h"

namespace Engine {

class FastRandom;

class ParticleSystem : public Component {
public:
    enum class SimulationSpace { Local, World };

    struct EmitterShape {
        enum class Kind { Box, Rectangle };  // a rectangle lies flat at center.y
        Kind kind = Kind::Rectangle;
        Vec3 center;
        Vec3 size = Vec3::One();
        static void Fields(RecordFields<EmitterShape>& f);
    };

    // One colour, or a colour drawn at random between two (one random fraction for all four
    // channels, so the picks lie on the line between them). In data: a colour, or
    // {"mode": "TwoColors", "color": ..., "second": ...}.
    struct ColorChoice {
        enum class Mode { Color, TwoColors };
        Mode mode = Mode::Color;
        Engine::Color color = Engine::Color::White();
        Engine::Color second = Engine::Color::White();

        static ColorChoice Single(Engine::Color c) { return {Mode::Color, c, c}; }
        static ColorChoice Between(Engine::Color a, Engine::Color b) { return {Mode::TwoColors, a, b}; }
        Engine::Color Pick(FastRandom& random) const;
        bool operator==(const ColorChoice& o) const;
    };

    // Per axis, a size drawn at random between min and max (equal bounds draw nothing).
    // In data: [x, y, z] for one size, or {"min": [...], "max": [...]}.
    struct SizeRange {
        Vec3 min = Vec3::One();
        Vec3 max = Vec3::One();
        Vec3 Pick(FastRandom& random) const;
    };

    struct CollisionModule {
        bool enabled = false;
        bool removeOnHit = false;                    // a particle counts once: it is gone at its first hit
        float radius = 0;                            // particle radius added to every shape
        float cellSize = 0;                          // grid cell edge; 0 picks one from the particles' spread
        std::vector<ParticleCollisionShape> shapes;  // given directly
        std::vector<Ref<Object>> colliders;          // shapes read through the collider reader
        static void Fields(RecordFields<CollisionModule>& f);
    };

    // A copy of one particle, positions and velocities in world space.
    struct Particle {
        Vec3 position;
        Vec3 velocity;
        Vec3 size;
        Engine::Color color;
        float age = 0;
        float lifetime = 0;
    };

    // The particle pool as arrays, one entry per slot; a slot is in use while alive[i] != 0.
    // Positions and velocities are in the simulation space. Ages are not counted for particles
    // that neither move nor die (standing blades), which keeps a field's frame free.
    struct ParticleData {
        std::vector<float> px, py, pz;
        std::vector<float> vx, vy, vz;
        std::vector<Vec3> size;
        std::vector<Engine::Color> color;
        std::vector<float> age, lifetime;
        std::vector<uint8_t> alive;
    };

    // What one system may hold, about 100 bytes a particle with its grid entry, so 10 MB at
    // most: a phone can keep that, and the biggest shipped field plants 20000 blades. Data
    // asking for more is refused on read; code asking for more gets this many.
    static constexpr int MaxParticleCount = 100000;
    // Particles a second. More than a full pool every frame is never needed, and the limit
    // keeps a frame's share a number an int can count.
    static constexpr float MaxEmissionRate = 1e6f;

    // ---- settings (scene fields) -------------------------------------------------------
    EmitterShape shape;
    int maxParticles = 1000;
    SizeRange startSize;
    ColorChoice startColor;
    float startLifetime = 5;      // seconds; 0 or less: forever
    float startSpeed = 0;         // along the emission direction
    Vec3 direction = Vec3::Up();  // local emission direction
    float directionSpread = 0;    // 0: along `direction`; 1: any direction at all
    float gravityModifier = 0;    // times 9.81 m/s² downwards
    Vec3 velocity;                // added to every particle's own velocity, simulation space
    SimulationSpace simulationSpace = SimulationSpace::Local;
    bool playOnAwake = true;
    bool looping = true;
    float duration = 5;      // seconds of rate emission per Play when not looping
    float emissionRate = 0;  // particles per second while playing
    CollisionModule collision;

    ~ParticleSystem() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;
    void OnPhysicsStep() override;

    // ---- operations ------------------------------------------------------------------
    void Play();
    // Ends emission; particles already out live on.
    void Stop();
    // Adds up to n particles now, fewer when maxParticles leaves less room.
    void Emit(int n);
    void Clear();
    // Playing, and the object shown and the system enabled.
    bool IsPlaying() const;
    int ParticleCount() const { return count; }
    int MaxParticles() const { return maxParticles; }
    // Lowering it below the count removes the newest particles at once. Negative counts as 0,
    // more than MaxParticleCount as MaxParticleCount.
    void SetMaxParticles(int n);
    const ColorChoice& StartColor() const { return startColor; }
    // Particles already out keep their colour.
    void SetStartColor(const ColorChoice& c) { startColor = c; }
    void SetStartColor(Engine::Color c) { startColor = ColorChoice::Single(c); }
    const SizeRange& StartSize() const { return startSize; }
    void SetStartSize(Vec3 size) { startSize = {size, size}; }
    void SetStartSize(const SizeRange& s) { startSize = s; }
    // One axis (0 x, 1 y, 2 z) drawn between min and max, the others kept.
    void SetStartSizeAxis(int axis, float min, float max);
    float StartLifetime() const { return startLifetime; }
    void SetStartLifetime(float seconds) { startLifetime = seconds; }
    float StartSpeed() const { return startSpeed; }
    void SetStartSpeed(float speed) { startSpeed = speed; }

    // ---- particle data ---------------------------------------------------------------
    const ParticleData& Data() const { return data; }
    // Slots in use or freed since the last Clear: the range to walk in Data().
    int SlotCount() const { return highWater; }
    // Copies of the live particles, in slot order; returns their number.
    int GetParticles(std::vector<Particle>& out) const;
    Vec3 WorldPosition(int slot) const;

    // ---- collision records -----------------------------------------------------------
    // The records of `other` from this system's last step: fills `out` (keeping its capacity)
    // and returns the number of records. 0 when `other` was not hit.
    int GetCollisionEvents(const Object& other, std::vector<ParticleCollisionEvent>& out) const;
    std::span<const ParticleCollisionEvent> GetCollisionEvents(const Object& other) const;
    // The objects hit in the last step, in the order they were first hit.
    std::vector<Object*> HitObjects() const;

private:
    friend class ParticleCollision;

    struct HitRecord {
        Ref<Object> object;
        const Object* raw = nullptr;
        std::vector<ParticleCollisionEvent> events;
    };
    // Particles bucketed by ground-plane cell, in world space: entries of cell c are
    // [cellStart[c], cellStart[c + 1]).
    struct Grid {
        float minX = 0, minZ = 0, cell = 1, inverseCell = 1;
        int columns = 0, rows = 0;
        std::vector<uint32_t> cellStart;
        std::vector<float> x, z;  // entry positions
        std::vector<uint32_t> slot;
        bool dirty = true;
        Mat4 builtWith;  // local-to-world of a local-space system at the last build
        // The cell (0..count-1) of a position already scaled to cells. Clamped as a float
        // before the cast: converting NaN or a value beyond int to int is undefined.
        static int Cell(float scaled, int count) {
            if (!(scaled > 0.0f)) return 0;
            if (scaled >= static_cast<float>(count - 1)) return count - 1;
            return static_cast<int>(scaled);
        }
        // The transform's own values at the last build, when it had no parent: the same values
        // again mean the same matrix, which spares rebuilding it on every step.
        bool builtAtRoot = false;
        float builtLocals[10] = {};
    };

    // The pool's size limit as it stands: maxParticles within 0..MaxParticleCount.
    int Limit() const { return std::clamp(maxParticles, 0, MaxParticleCount); }
    // Room for `slots` slots; false (logged once) when the memory is not there.
    bool EnsureStorage(size_t slots);
    void ApplyMaxParticles();
    void Kill(uint32_t slot);
    bool CanMove() const;
    void Simulate(float dt);
    void EmitRate(float dt);
    Vec3 ToWorld(Vec3 p) const;
    Vec3 DirectionToWorld(Vec3 d) const;
    bool GridNeedsBuild() const;
    void BuildGrid();
    HitRecord& RecordFor(Object& other);
    void ClearRecords();

    ParticleData data;
    std::vector<uint32_t> freeSlots;
    int count = 0;
    int highWater = 0;
    bool playing = false;
    bool moving = false;  // some particle may have a velocity
    bool mortal = false;  // some particle may age out
    // Holds every live particle (simulation space); never shrinks until Clear.
    Vec3 boundsMin, boundsMax;
    float playTime = 0;
    float emitDebt = 0;
    Grid grid;
    std::vector<float> scratchX, scratchZ;
    std::vector<uint32_t> scratchSlot, scratchCell, scratchCursor;
    std::vector<HitRecord> records;
    size_t recordCount = 0;  // records[0, recordCount) are this step's
    bool registered = false;
    bool warnedNoReader = false;
    bool warnedNoMemory = false;
};

template <>
struct EnumNames<ParticleSystem::SimulationSpace> {
    static const std::vector<std::pair<ParticleSystem::SimulationSpace, std::string>>& Get() {
        using S = ParticleSystem::SimulationSpace;
        static const std::vector<std::pair<S, std::string>> names{{S::Local, "Local"}, {S::World, "World"}};
        return names;
    }
};

template <>
struct EnumNames<ParticleSystem::EmitterShape::Kind> {
    static const std::vector<std::pair<ParticleSystem::EmitterShape::Kind, std::string>>& Get() {
        using K = ParticleSystem::EmitterShape::Kind;
        static const std::vector<std::pair<K, std::string>> names{{K::Box, "Box"},
                                                                  {K::Rectangle, "Rectangle"}};
        return names;
    }
};

template <>
struct EnumNames<ParticleSystem::ColorChoice::Mode> {
    static const std::vector<std::pair<ParticleSystem::ColorChoice::Mode, std::string>>& Get() {
        using M = ParticleSystem::ColorChoice::Mode;
        static const std::vector<std::pair<M, std::string>> names{{M::Color, "Color"},
                                                                  {M::TwoColors, "TwoColors"}};
        return names;
    }
};

template <>
struct ValueTraits<ParticleSystem::ColorChoice> {
    static std::string Read(ParticleSystem::ColorChoice& out, const Json& v, const LoadContext& ctx);
    static Json Write(const ParticleSystem::ColorChoice& v);
    static void Copy(const ParticleSystem::ColorChoice& a, ParticleSystem::ColorChoice& b,
                     const RemapContext&) {
        b = a;
    }
};

template <>
struct ValueTraits<ParticleSystem::SizeRange> {
    static std::string Read(ParticleSystem::SizeRange& out, const Json& v, const LoadContext& ctx);
    static Json Write(const ParticleSystem::SizeRange& v);
    static void Copy(const ParticleSystem::SizeRange& a, ParticleSystem::SizeRange& b, const RemapContext&) {
        b = a;
    }
};

}  // namespace Engine
