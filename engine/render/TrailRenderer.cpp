/*
 * Keeps a queue of timed positions, oldest at the front, that AfterFrame trims and extends. Points
 * go in at the back and leave from the front, so both the age limit and the MaxPoints cap drop the
 * oldest first.
 */
#include "engine/render/TrailRenderer.h"

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"

namespace Engine {

static Registration<TrailRenderer> trailRendererType("TrailRenderer", [](auto& t) {
    t.Field("emitting", &TrailRenderer::emitting);
    t.Field("time", &TrailRenderer::time);
    t.Field("startWidth", &TrailRenderer::startWidth);
    t.Field("endWidth", &TrailRenderer::endWidth);
    t.Field("startColor", &TrailRenderer::startColor);
    t.Field("endColor", &TrailRenderer::endColor);
    t.Field("minVertexDistance", &TrailRenderer::minVertexDistance);
    t.Field("material", &TrailRenderer::material);
    t.Op("SetEmitting", &TrailRenderer::SetEmitting);
    t.Op("Clear", &TrailRenderer::Clear);
});

Vec3 TrailRenderer::GetPosition(int index) const {
    if (index < 0 || index >= PositionCount()) return {};
    return points[static_cast<size_t>(index)].position;
}

double TrailRenderer::PointTime(int index) const {
    if (index < 0 || index >= PositionCount()) return 0.0;
    return points[static_cast<size_t>(index)].time;
}

// A trail shown again after being hidden starts where its object is, not with a streak
// from where it was hidden.
void TrailRenderer::OnEnabled() {
    points.clear();
}

void TrailRenderer::AfterFrame() {
    double now = Time::FrameTime();
    // With time 5 and now 12, points laid before 7 go and one laid at exactly 7 stays. Trimming
    // stops at the first point young enough, which relies on the queue being in time order.
    double life = time > 0 ? time : 0.0;
    while (!points.empty() && now - points.front().time > life) points.pop_front();
    // Must come after the trimming, or a trail switched off would never fade.
    if (!emitting || life <= 0) return;
    Vec3 p = GetTransform().Position();
    // A step of 0 adds a point every frame, even at rest.
    float step = minVertexDistance > 0 ? minVertexDistance : 0.0f;
    if (points.empty() || Vec3::Distance(points.back().position, p) >= step) {
        points.push_back({p, now});
        if (points.size() > static_cast<size_t>(MaxPoints)) points.pop_front();
    }
}

}  // namespace Engine
