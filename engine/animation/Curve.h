// Curve: a float function of time made of keys, each with a value and the slopes on
// either side of it; between two keys the value follows a cubic Hermite segment.
// Used for easing (tweens, jolts) and for the tracks of animation clips.
//
//   - Before the first key the curve holds the first value, after the last key the last
//     value (clamped); one key gives a constant, no keys give 0.
//   - An infinite tangent on either side of a segment makes it a step: it holds the left
//     key's value up to the right key.
//   - Keys with equal times make a jump: from that time on the later key counts.
//   - In scene data: [{"t": 0, "v": 0, "in": 0, "out": 1}, ...] ("in"/"out" default to 0;
//     "inf"/"-inf" stand for infinite tangents), or the shorthands "linear" and "easeInOut"
//     for the unit curves from (0, 0) to (1, 1).
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Registry.h"

namespace Engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving the key

    constexpr Keyframe() = default;
    constexpr Keyframe(float t, float v, float in = 0, float out = 0)
        : time(t), value(v), inTangent(in), outTangent(out) {}
    bool operator==(const Keyframe&) const = default;
};

class Curve {
public:
    Curve() = default;
    // Keys in any order; they are kept sorted by time (equal times keep their order).
    explicit Curve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static Curve Linear(float t0 = 0, float v0 = 0, float t1 = 1, float v1 = 1);
    // Flat at both ends: slow start, slow finish.
    static Curve EaseInOut(float t0 = 0, float v0 = 0, float t1 = 1, float v1 = 1);
    static Curve Constant(float t0, float t1, float value);

    // Not-a-number times evaluate as the start of the curve.
    float Evaluate(float t) const;
    float operator()(float t) const { return Evaluate(t); }

    // Inserts in time order; returns the key's index.
    int AddKey(Keyframe key);
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    // Out-of-range indexes are ignored.
    void RemoveKey(int index);
    void Clear() { keys.clear(); }
    const std::vector<Keyframe>& Keys() const { return keys; }
    int Length() const { return static_cast<int>(keys.size()); }
    bool Empty() const { return keys.empty(); }
    // Time of the first and of the last key; 0 for an empty curve.
    float StartTime() const { return keys.empty() ? 0.0f : keys.front().time; }
    float EndTime() const { return keys.empty() ? 0.0f : keys.back().time; }

    bool operator==(const Curve&) const = default;

private:
    std::vector<Keyframe> keys;
};

template <>
struct ValueTraits<Curve> {
    static std::string Read(Curve& out, const Json& v, const LoadContext& ctx);
    static Json Write(const Curve& c);
    static void Copy(const Curve& a, Curve& b, const RemapContext&) { b = a; }
};

}  // namespace Engine
