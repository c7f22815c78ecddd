#include "src/shared/SplineWalker.h"

#include "engine/core/Log.h"
#include "engine/time/Time.h"

namespace Zorvane::GameKit {

namespace {

Engine::Registration<SplineWalker> splineWalkerType("SplineWalker", [](auto& t) {
    t.Field("spline", &SplineWalker::spline);
    t.Field("duration", &SplineWalker::duration);
    t.Field("lookForward", &SplineWalker::lookForward);
    t.Field("mode", &SplineWalker::mode);
    t.Field("progress", &SplineWalker::progress);
    t.Field("goingForward", &SplineWalker::goingForward);
});

Engine::Registration<SplineDecorator> splineDecoratorType("SplineDecorator", [](auto& t) {
    t.Field("spline", &SplineDecorator::spline);
    t.Field("frequency", &SplineDecorator::frequency);
    t.Field("lookForward", &SplineDecorator::lookForward);
    t.Field("items", &SplineDecorator::items);
});

}  // namespace

void SplineWalker::OnFrame() {
    Step(Engine::Time::DeltaTime());
}

void SplineWalker::Step(float seconds) {
    // A duration of 0 would make every step infinite; the walker then holds its place.
    if (duration > 0) {
        if (goingForward) {
            progress += seconds / duration;
            if (progress > 1) {
                if (mode == SplineWalkerMode::PingPong) {
                    progress = 2 - progress;
                    goingForward = false;
                } else {
                    progress -= 1;
                }
            }
        } else {
            progress -= seconds / duration;
            if (progress < 0) {
                progress = -progress;
                goingForward = true;
            }
        }
    }
    Place();
}

void SplineWalker::Place() {
    BezierSpline* s = spline.Get();
    if (!s) return;
    Vec3 point = s->GetPoint(progress);
    Engine::Transform& t = GetTransform();
    if (t.Parent())
        t.SetPosition(point);
    else
        t.SetLocalPosition(point);
    if (lookForward) t.LookAt(point + s->GetDirection(progress));
}

void SplineDecorator::OnCreate() {
    BezierSpline* s = spline.Get();
    if (frequency <= 0 || items.empty()) return;
    if (!s) {
        Engine::Log::Error("SplineDecorator on '" + GetObject().Name() + "': no spline to decorate");
        return;
    }
    const int count = frequency * static_cast<int>(items.size());
    const float step =
        s->Loop() || count == 1 ? 1.0f / static_cast<float>(count) : 1.0f / static_cast<float>(count - 1);
    int p = 0;
    for (int32_t round = 0; round < frequency; round++)
        for (const Engine::Ref<Engine::Object>& item : items) {
            const Engine::Object* original = item.Get();
            float t = static_cast<float>(p) * step;
            p++;
            if (!original) continue;
            Engine::Quat rotation = lookForward ? Engine::Quat::LookRotation(s->GetDirection(t))
                                                : original->GetTransform().Rotation();
            Engine::Clone(original, s->GetPoint(t), rotation, &GetObject());
        }
}

}  // namespace Zorvane::GameKit
