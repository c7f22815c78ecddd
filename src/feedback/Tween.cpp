#include "src/feedback/Tween.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "engine/time/Time.h"

namespace Zorvane::GameKit {

namespace {

Engine::Registration<Tween> tweenType("Tween", [](auto& t) {
    t.Field("initOnAwake", &Tween::initOnAwake);
    t.Field("graphic", &Tween::graphic);
    t.Field("textMesh", &Tween::textMesh);
    t.Field("playOnAwake", &Tween::playOnAwake);
    t.Field("loop", &Tween::loop);
    t.Field("animations", &Tween::animations);
    t.Op("Init", &Tween::Init);
    t.Op("Play", static_cast<void (Tween::*)(int32_t)>(&Tween::Play));
    // Operations are found by name alone, so playing by name needs a name of its own.
    t.Op("PlayByName", static_cast<void (Tween::*)(const std::string&)>(&Tween::Play));
    t.Op("Stop", &Tween::Stop);
    t.Op("ToEnd", &Tween::ToEnd);
});

Vec3 Towards(Vec3 from, Vec3 to, float p) {
    return from + (to - from) * p;
}

Rgba Towards(Rgba from, Rgba to, float p) {
    return {from.r + (to.r - from.r) * p, from.g + (to.g - from.g) * p, from.b + (to.b - from.b) * p,
            from.a + (to.a - from.a) * p};
}

}  // namespace

void Tween::Animation::Fields(Engine::RecordFields<Animation>& f) {
    f.Field("name", &Animation::name);
    f.Field("animatePos", &Animation::animatePos);
    f.Field("targetPos", &Animation::targetPos);
    f.Field("animateRot", &Animation::animateRot);
    f.Field("targetRot", &Animation::targetRot);
    f.Field("animateScale", &Animation::animateScale);
    f.Field("targetScale", &Animation::targetScale);
    f.Field("animateColor", &Animation::animateColor);
    f.Field("targetColor", &Animation::targetColor);
    f.Field("maxTime", &Animation::maxTime);
    f.Field("curve", &Animation::curve);
}

std::optional<Rgba> Tween::ReadColor() const {
    if (Engine::Graphic* g = graphic.Get()) return g->color;
    if (Engine::TextMesh* text = textMesh.Get()) return text->color;
    return std::nullopt;
}

void Tween::WriteColor(Rgba c) {
    if (Engine::Graphic* g = graphic.Get()) {
        g->color = c;
        return;
    }
    if (Engine::TextMesh* text = textMesh.Get()) text->color = c;
}

void Tween::Init() {
    Engine::Transform& tr = GetTransform();
    startPos = tr.LocalPosition();
    startRot = tr.LocalEulerAngles();
    startScale = tr.LocalScale();
    // With neither a graphic nor a text, startColor keeps its old value, and WriteColor then has
    // nothing to write to.
    if (auto c = ReadColor()) startColor = *c;
    if (playOnAwake) Play(0);
}

void Tween::OnCreate() {
    if (initOnAwake) Init();
}

void Tween::BeforeFirstFrame() {
    // With initOnAwake off, the start pose is taken here, so changes made to the object since its
    // creation count as part of it.
    if (!initOnAwake) Init();
}

void Tween::Play(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= animations.size()) {
        Engine::Log::Error("Tween '" + Name() + "': no animation " + std::to_string(index) + " (it has " +
                           std::to_string(animations.size()) + ")");
        return;
    }
    // Stop has to come before playing is set, since it clears that flag; it also zeroes t and
    // restores the start pose.
    Stop();
    targetAnimation = index;
    const Animation& a = animations[static_cast<size_t>(index)];
    // Offsets add to the start pose: from x 2, a targetPos x of 3 ends at 5.
    targetPos = startPos + a.targetPos;
    targetRot = startRot + a.targetRot;
    // Scale ignores the start pose: a targetScale of 0.5 ends at 0.5 on each axis, whatever
    // startScale was.
    targetScale = Vec3::One() * a.targetScale;
    targetColor = a.targetColor;
    playing = true;
    // A duration that is not a number would never end; it counts as no duration at all.
    time = std::isnan(a.maxTime) ? 0.0f : a.maxTime;
}

void Tween::Play(const std::string& name) {
    int32_t index = AnimationByName(name);
    if (index >= 0) Play(index);
}

int32_t Tween::AnimationByName(const std::string& name) const {
    for (size_t i = 0; i < animations.size(); i++)
        if (animations[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

Tween::Animation* Tween::TargetAnimation() {
    if (targetAnimation < 0 || static_cast<size_t>(targetAnimation) >= animations.size()) return nullptr;
    return &animations[static_cast<size_t>(targetAnimation)];
}

Tween::Animation* Tween::GetAnimation(const std::string& name) {
    int32_t index = AnimationByName(name);
    return index < 0 ? nullptr : &animations[static_cast<size_t>(index)];
}

void Tween::Stop() {
    Engine::Transform& tr = GetTransform();
    // A tween that never moves its object leaves the place to whoever owns it: an interface
    // layout moves its elements when the window changes size, and the place found at the first
    // frame would pull the element back there (off a smaller screen, as the load display was).
    if (std::none_of(animations.begin(), animations.end(), [](const Animation& a) { return a.animatePos; }))
        startPos = tr.LocalPosition();
    tr.SetLocalPosition(startPos);
    tr.SetLocalEulerAngles(startRot);
    tr.SetLocalScale(startScale);
    WriteColor(startColor);
    t = 0;
    playing = false;
}

void Tween::ToEnd() {
    Engine::Transform& tr = GetTransform();
    tr.SetLocalPosition(targetPos);
    tr.SetLocalEulerAngles(targetRot);
    tr.SetLocalScale(targetScale);
    WriteColor(targetColor);
}

void Tween::SetScale(Vec3 scale) {
    // The start scale changes too, so the next Stop or Play returns to this scale and not to the
    // one Init read.
    startScale = scale;
    GetTransform().SetLocalScale(scale);
}

void Tween::OnFrame() {
    const Animation* running = TargetAnimation();
    if (!playing || !running) return;
    if (t >= time) {
        // The run is over; the end pose was written on the frame before.
        t = 0;
        // In a loop playing stays set and t is 0, so the next frame begins the run again from the
        // start.
        if (!loop) playing = false;
        return;
    }
    t += Engine::Time::DeltaTime();
    const Animation& a = *running;
    // A time of 0 or less has returned above, because t starts at 0, so the divisor is positive
    // here.
    td = a.curve.Evaluate(t / time);
    float p = Engine::Clamp01(td);

    Engine::Transform& tr = GetTransform();
    // A switched-off property is not written here, so the run leaves it at the start value that
    // Stop set.
    if (a.animatePos) tr.SetLocalPosition(Towards(startPos, targetPos, p));
    if (a.animateRot) tr.SetLocalEulerAngles(Towards(startRot, targetRot, p));
    if (a.animateScale) tr.SetLocalScale(Towards(startScale, targetScale, p));
    if (a.animateColor) WriteColor(Towards(startColor, targetColor, p));
}

}  // namespace Zorvane::GameKit
