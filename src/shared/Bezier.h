// Bezier curves and splines for laying out paths in a scene: the curve formulas, a single
// cubic curve, a spline of cubic curves whose joints keep their handles free, aligned or
// mirrored, and a search for the spline point nearest to a position. Control points live in
// the local space of the spline's object; every query answers in world space.
//
//   - A spline of n curves has 3n + 1 points; points 0, 3, 6, ... are joints, the rest handles.
//     A joint shares its mode with its two handles: the mode of point i is modes[(i + 1) / 3].
//   - A looped spline's last joint is its first, and so is the last mode.
//   - Scene data may hold any list; on creation a spline that breaks these rules is trimmed to
//     the nearest one that keeps them (logged), and every query is safe on what remains.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Registry.h"

namespace Zorvane::GameKit {

using Engine::Vec3;

enum class BezierControlPointMode : int32_t { Free = 0, Aligned = 1, Mirrored = 2 };

class Bezier {
public:
    Bezier() = delete;
    // Quadratic: t clamped into 0..1 for the point, not for the derivative.
    static Vec3 GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, float t);
    static Vec3 GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, float t);
    // Cubic: t clamped into 0..1 for both.
    static Vec3 GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t);
    static Vec3 GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t);
};

class BezierCurve : public Engine::Component {
public:
    std::vector<Vec3> points{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};

    Vec3 GetPoint(float t) const;
    Vec3 GetVelocity(float t) const;
    Vec3 GetDirection(float t) const { return GetVelocity(t).Normalized(); }
    void Reset() { points = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}; }
};

class BezierSpline : public Engine::Component {
public:
    static constexpr int Accuracy = 6;

    std::vector<Vec3> points{{0, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}, {0.4f, 0, 0}};
    std::vector<BezierControlPointMode> modes{BezierControlPointMode::Free, BezierControlPointMode::Free};
    bool loop = false;
    float distance = -1;  // measured on the first read of Distance()

    void OnCreate() override;

    bool Loop() const { return loop; }
    void SetLoop(bool on);
    int ControlPointCount() const { return static_cast<int>(points.size()); }
    int CurveCount() const { return points.size() < 4 ? 0 : static_cast<int>((points.size() - 1) / 3); }
    // Measured once (Utils::GetTotalDistance) and kept, even when points move afterwards.
    float Distance();

    // Out-of-range indices read the origin / Free and write nothing.
    Vec3 GetControlPoint(int index) const;
    void SetControlPoint(int index, Vec3 point);
    BezierControlPointMode GetControlPointMode(int index) const;
    void SetControlPointMode(int index, BezierControlPointMode mode);

    Vec3 GetPoint(float t) const;
    Vec3 GetVelocity(float t) const;
    Vec3 GetDirection(float t) const { return GetVelocity(t).Normalized(); }

    // The spline point nearest to `pos` (world space), and its parameter in t, kept within
    // [size, 1 - size].
    Vec3 StickToCurve(Vec3 pos, float& t, float size) const;
    // Of three parameters (each clamped into 0..1), the one whose point is nearest to `pos`;
    // ties go to the earlier.
    float Division(Vec3 pos, float t0, float t1, float t2) const;

    void AddCurve();
    // A spline keeps at least one curve: removing the last one is refused with a log line.
    void RemoveCurve();
    void Reset();

    // Brings points and modes back to the invariants (3n + 1 points, n + 1 modes, a closed
    // loop); empty when nothing had to change, else what was wrong.
    std::string Repair();

private:
    void EnforceMode(int index);
    // Curve's first point index and its local parameter for a spline parameter.
    std::pair<int, float> Locate(float t) const;
};

// A plain segment for designers to mark things with.
class Line : public Engine::Component {
public:
    Vec3 p0{0, 0, 0};
    Vec3 p1{1, 0, 0};
};

}  // namespace Zorvane::GameKit

template <>
struct Engine::EnumNames<Zorvane::GameKit::BezierControlPointMode> {
    static const std::vector<std::pair<Zorvane::GameKit::BezierControlPointMode, std::string>>& Get() {
        using M = Zorvane::GameKit::BezierControlPointMode;
        static const std::vector<std::pair<M, std::string>> names{
            {M::Free, "Free"}, {M::Aligned, "Aligned"}, {M::Mirrored, "Mirrored"}};
        return names;
    }
};
