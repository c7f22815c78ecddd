// TrailRenderer: a ribbon left behind a moving object. It keeps the points the object
// passed through in the last `time` seconds while `emitting`; the renderer draws them
// (nothing is drawn headless, but the points are kept the same way).
//
//   - A point is added after a frame when the object has moved at least `minVertexDistance`
//     from the newest point; points older than `time` seconds of game time go.
//   - Switching `emitting` off stops new points; the trail then fades out as its points age.
//   - Clear() drops every point (a teleport that must not draw a streak).
#pragma once

#include <deque>
#include <memory>

#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace Engine {

class TrailRenderer : public Component {
public:
    // Beyond this the oldest points go first, whatever their age: a trail set to live for
    // hours must not grow without end.
    static constexpr int MaxPoints = 4096;

    bool emitting = true;
    float time = 5;  // seconds a point lives
    float startWidth = 1;
    float endWidth = 0;
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;
    std::shared_ptr<Material> material;

    bool Emitting() const { return emitting; }
    void SetEmitting(bool on) { emitting = on; }
    // One width for the whole ribbon.
    void SetWidth(float w) { startWidth = endWidth = w; }

    int PositionCount() const { return static_cast<int>(points.size()); }
    // Oldest first; the origin for an index out of range.
    Vec3 GetPosition(int index) const;
    // Game time at which point `index` was laid; 0 for an index out of range.
    double PointTime(int index) const;
    void Clear() { points.clear(); }

    void OnEnabled() override;
    void AfterFrame() override;

private:
    struct Point {
        Vec3 position;
        double time;
    };
    std::deque<Point> points;
};

}  // namespace Engine
