// Bezier: the curve formulas, one cubic curve, and the spline of cubic curves with its joints,
// modes, repair of bad scene data and nearest-point search.
// Sections: registration · Bezier · BezierCurve · BezierSpline (repair, points and modes,
// evaluation, nearest point, adding and removing curves).
#include "src/shared/Bezier.h"

#include <algorithm>
#include <array>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "src/shared/Utils.h"

namespace Zorvane::GameKit {

namespace {

float Clamp01(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}

Engine::Registration<BezierCurve> bezierCurveType("BezierCurve", [](auto& t) {
    t.Field("points", &BezierCurve::points);
    t.Op("Reset", &BezierCurve::Reset);
});

Engine::Registration<BezierSpline> bezierSplineType("BezierSpline", [](auto& t) {
    t.Field("points", &BezierSpline::points);
    t.Field("modes", &BezierSpline::modes);
    t.Field("loop", &BezierSpline::loop);
    t.Op("AddCurve", &BezierSpline::AddCurve);
    t.Op("RemoveCurve", &BezierSpline::RemoveCurve);
    t.Op("Reset", &BezierSpline::Reset);
});

Engine::Registration<Line> lineType("Line", [](auto& t) {
    t.Field("p0", &Line::p0);
    t.Field("p1", &Line::p1);
});

}  // namespace

// ---- Bezier ---------------------------------------------------------------------------------

Vec3 Bezier::GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, float t) {
    t = Clamp01(t);
    float u = 1 - t;
    return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

Vec3 Bezier::GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, float t) {
    return (p1 - p0) * (2 * (1 - t)) + (p2 - p1) * (2 * t);
}

Vec3 Bezier::GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
    t = Clamp01(t);
    float u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

Vec3 Bezier::GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
    t = Clamp01(t);
    float u = 1 - t;
    return (p1 - p0) * (3 * u * u) + (p2 - p1) * (6 * u * t) + (p3 - p2) * (3 * t * t);
}

// ---- BezierCurve ----------------------------------------------------------------------------

Vec3 BezierCurve::GetPoint(float t) const {
    if (points.size() < 4) return GetTransform().Position();
    return GetTransform().TransformPoint(Bezier::GetPoint(points[0], points[1], points[2], points[3], t));
}

Vec3 BezierCurve::GetVelocity(float t) const {
    if (points.size() < 4) return {};
    const Engine::Transform& tr = GetTransform();
    return tr.TransformPoint(Bezier::GetFirstDerivative(points[0], points[1], points[2], points[3], t)) -
           tr.Position();
}

// ---- BezierSpline ---------------------------------------------------------------------------

void BezierSpline::OnCreate() {
    std::string problem = Repair();
    if (!problem.empty())
        Engine::Log::Error("BezierSpline on '" + GetObject().Name() + "': " + problem + "; repaired");
}

std::string BezierSpline::Repair() {
    std::string problem;
    if (points.size() < 4) {
        problem = "fewer than 4 points";
        Reset();
        return problem;
    }
    size_t keep = (points.size() - 1) / 3 * 3 + 1;
    if (keep != points.size()) {
        problem = std::to_string(points.size()) + " points is not 3 per curve + 1";
        points.resize(keep);
    }
    size_t joints = (points.size() - 1) / 3 + 1;
    if (modes.size() != joints) {
        if (!problem.empty()) problem += ", ";
        problem += std::to_string(modes.size()) + " modes for " + std::to_string(joints) + " joints";
        modes.resize(joints, modes.empty() ? BezierControlPointMode::Free : modes.back());
    }
    for (BezierControlPointMode& m : modes)
        if (m != BezierControlPointMode::Free && m != BezierControlPointMode::Aligned &&
            m != BezierControlPointMode::Mirrored) {
            if (!problem.empty()) problem += ", ";
            problem += "unknown mode " + std::to_string(static_cast<int>(m));
            m = BezierControlPointMode::Free;
        }
    if (loop && (!(points.back() == points.front()) || modes.back() != modes.front())) {
        if (!problem.empty()) problem += ", ";
        problem += "a loop whose last joint is not its first";
        points.back() = points.front();
        modes.back() = modes.front();
    }
    return problem;
}

void BezierSpline::Reset() {
    points = {{0, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}, {0.4f, 0, 0}};
    modes = {BezierControlPointMode::Free, BezierControlPointMode::Free};
}

void BezierSpline::SetLoop(bool on) {
    loop = on;
    if (on && !points.empty() && !modes.empty()) {
        modes.back() = modes.front();
        SetControlPoint(0, points[0]);
    }
}

float BezierSpline::Distance() {
    if (distance < 0) distance = Utils::GetTotalDistance(*this);
    return distance;
}

Vec3 BezierSpline::GetControlPoint(int index) const {
    if (index < 0 || index >= ControlPointCount()) return {};
    return points[static_cast<size_t>(index)];
}

void BezierSpline::SetControlPoint(int index, Vec3 point) {
    const int count = ControlPointCount();
    if (index < 0 || index >= count) return;
    auto at = [&](int i) -> Vec3& { return points[static_cast<size_t>(i)]; };
    if (index % 3 == 0) {
        Vec3 delta = point - at(index);
        const int last = count - 1;
        if (loop && count >= 4) {
            if (index == 0) {
                at(1) += delta;
                at(last - 1) += delta;
                at(last) = point;
            } else if (index == last) {
                at(0) = point;
                at(1) += delta;
                at(index - 1) += delta;
            } else {
                at(index - 1) += delta;
                at(index + 1) += delta;
            }
        } else {
            if (index > 0) at(index - 1) += delta;
            if (index + 1 < count) at(index + 1) += delta;
        }
    }
    at(index) = point;
    EnforceMode(index);
}

BezierControlPointMode BezierSpline::GetControlPointMode(int index) const {
    size_t j = static_cast<size_t>(index + 1) / 3;
    if (index < 0 || j >= modes.size()) return BezierControlPointMode::Free;
    return modes[j];
}

void BezierSpline::SetControlPointMode(int index, BezierControlPointMode mode) {
    if (index < 0 || index >= ControlPointCount()) return;
    size_t j = static_cast<size_t>(index + 1) / 3;
    if (j >= modes.size()) return;
    modes[j] = mode;
    if (loop) {
        if (j == 0)
            modes.back() = mode;
        else if (j == modes.size() - 1)
            modes.front() = mode;
    }
    EnforceMode(index);
}

void BezierSpline::EnforceMode(int index) {
    const int count = ControlPointCount();
    const int j = (index + 1) / 3;
    if (count < 4 || index < 0 || index >= count || j >= static_cast<int>(modes.size())) return;
    BezierControlPointMode mode = modes[static_cast<size_t>(j)];
    if (mode == BezierControlPointMode::Free ||
        (!loop && (j == 0 || j == static_cast<int>(modes.size()) - 1)))
        return;
    const int m = j * 3;
    int fixed, enforced;
    if (index <= m) {
        fixed = m - 1 < 0 ? count - 2 : m - 1;
        enforced = m + 1 >= count ? 1 : m + 1;
    } else {
        fixed = m + 1 >= count ? 1 : m + 1;
        enforced = m - 1 < 0 ? count - 2 : m - 1;
    }
    auto at = [&](int i) -> Vec3& { return points[static_cast<size_t>(i)]; };
    Vec3 tangent = at(m) - at(fixed);
    if (mode == BezierControlPointMode::Aligned)
        tangent = tangent.Normalized() * Vec3::Distance(at(m), at(enforced));
    at(enforced) = at(m) + tangent;
}

std::pair<int, float> BezierSpline::Locate(float t) const {
    if (t >= 1) return {ControlPointCount() - 4, 1.0f};
    float s = Clamp01(t) * static_cast<float>(CurveCount());
    int i = static_cast<int>(s);
    return {i * 3, s - static_cast<float>(i)};
}

Vec3 BezierSpline::GetPoint(float t) const {
    if (CurveCount() == 0) return GetTransform().Position();
    auto [i, local] = Locate(t);
    const Vec3* p = &points[static_cast<size_t>(i)];
    return GetTransform().TransformPoint(Bezier::GetPoint(p[0], p[1], p[2], p[3], local));
}

Vec3 BezierSpline::GetVelocity(float t) const {
    if (CurveCount() == 0) return {};
    auto [i, local] = Locate(t);
    const Vec3* p = &points[static_cast<size_t>(i)];
    const Engine::Transform& tr = GetTransform();
    return tr.TransformPoint(Bezier::GetFirstDerivative(p[0], p[1], p[2], p[3], local)) - tr.Position();
}

float BezierSpline::Division(Vec3 pos, float t0, float t1, float t2) const {
    std::array<std::pair<float, float>, 3> pairs;
    const float ts[3] = {t0, t1, t2};
    for (size_t i = 0; i < 3; i++) {
        float t = Clamp01(ts[i]);
        pairs[i] = {t, Vec3::Distance(pos, GetPoint(t))};
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return pairs[0].first;
}

Vec3 BezierSpline::StickToCurve(Vec3 pos, float& t, float size) const {
    t = 0;
    float best = Vec3::Distance(pos, GetPoint(0));
    for (int i = 1; i <= 10; i++) {
        float ti = static_cast<float>(i) * 0.1f;
        float d = Vec3::Distance(pos, GetPoint(ti));
        if (d < best) {
            best = d;
            t = ti;
        }
    }
    float step = 0.05f;
    for (int i = 0; i < Accuracy; i++) {
        t = Division(pos, t - step, t, t + step);
        step /= 2;
    }
    // With size above one half the range is empty; the lower edge wins, as a clamp would give.
    t = std::max(size, std::min(t, 1 - size));
    return GetPoint(t);
}

void BezierSpline::AddCurve() {
    if (points.empty()) {
        Reset();
        return;
    }
    Vec3 q = points.back();
    points.push_back(q + Vec3{0.1f, 0, 0});
    points.push_back(q + Vec3{0.2f, 0, 0});
    points.push_back(q + Vec3{0.3f, 0, 0});
    modes.push_back(modes.empty() ? BezierControlPointMode::Free : modes.back());
    EnforceMode(ControlPointCount() - 4);
    if (loop) {
        points.back() = points.front();
        modes.back() = modes.front();
        EnforceMode(0);
    }
}

void BezierSpline::RemoveCurve() {
    if (CurveCount() <= 1) {
        Engine::Log::Error("BezierSpline on '" + GetObject().Name() + "': its only curve cannot be removed");
        return;
    }
    points.resize(points.size() - 3);
    if (modes.size() > 1) modes.pop_back();
}

}  // namespace Zorvane::GameKit
