#include "src/farm/CameraScript.h"

#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "engine/ui/Screen.h"
#include "src/mowing/Lawnmower.h"
#include "src/shared/Utils.h"

namespace Verdalith {

namespace {

Engine::Registration<CameraScript> cameraScriptType("CameraScript", [](auto& t) {
    t.Field("offset", &CameraScript::offset);
    t.Field("damp", &CameraScript::damp);
    t.Field("listener", &CameraScript::listener);
    t.Field("lead", &CameraScript::lead);
});

Engine::Registration<CameraLook> cameraLookType("CameraLook", [](auto& t) {
    t.Field("zOffset", &CameraLook::zOffset);
    t.Field("stayOnScreen", &CameraLook::stayOnScreen);
    t.Field("margin", &CameraLook::margin);
});

// The share of the remaining way to cover this step. A not-a-number factor (a bad multiplier from
// data) would put the camera at not-a-number for good; it moves nothing instead.
float Share(float factor) {
    return std::isnan(factor) ? 0.0f : Engine::Clamp01(factor);
}

Vec3 Glide(Vec3 from, Vec3 to, float factor) {
    return from + (to - from) * Share(factor);
}

// A wait that never ends (not-a-number or infinite seconds) would hold the queue for good, and
// during the paused part the whole game with it.
float RealSeconds(float seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f;
}

}  // namespace

// ---- CameraScript ------------------------------------------------------------------

CameraScript::AttentionRequest CameraScript::currentAttention;

Vec3 CameraScript::TargetPos() const {
    if (Lawnmower* player = Lawnmower::Player())
        return player->GetTransform().Position() + offset + mowerVelocity * lead;
    return GetTransform().Position();
}

void CameraScript::TrackMower() {
    Lawnmower* player = Lawnmower::Player();
    if (!player) {
        mowerSeen = false;
        mowerVelocity = Vec3::Zero();
        return;
    }
    Vec3 at = player->GetTransform().Position();
    at.y = 0;
    float dt = Engine::Time::FixedDeltaTime();
    Vec3 v = mowerSeen && dt > 0 ? (at - mowerWasAt) * (1.0f / dt) : Vec3::Zero();
    // A mower put somewhere else (a new level, a reset) jumps; it did not drive there.
    float top = player->MaxSpeed() * 1.5f;
    if (!(v.Magnitude() <= top)) v = Vec3::Zero();
    mowerVelocity = v;
    mowerWasAt = at;
    mowerSeen = true;
}

std::shared_ptr<const Engine::AudioClip> CameraScript::ZoomOut() {
    if (!zoomOut) zoomOut = Engine::AudioClips::Load(ZoomOutPath);
    return zoomOut;
}

void CameraScript::ResetShared() {
    attentionRequests.clear();
    attention = false;
    currentAttention = {};
    attentionSequence = false;
    zoomOut.reset();
    instance.Reset();
}

void CameraScript::OnCreate() {
    instance.Reset(this);
}

void CameraScript::BeforeFirstFrame() {
    mowerSeen = false;
    TrackMower();
    GetTransform().SetPosition(TargetPos());
    if (Engine::Transform* ear = listener.Get()) {
        Vec3 heading = GetTransform().Forward();
        heading.y = 0;
        // A camera looking straight down has no heading to give; the listener keeps its own.
        ear->SetForward(heading.Normalized());
    }
}

void CameraScript::OnPhysicsStep() {
    TrackMower();
    if (attention) return;
    GetTransform().SetPosition(
        Glide(GetTransform().Position(), TargetPos(), Engine::Time::FixedDeltaTime() * damp));
}

void CameraScript::OnFrame() {
    Lawnmower* player = Lawnmower::Player();
    if (Engine::Transform* ear = listener.Get(); ear && player)
        ear->SetPosition(player->GetTransform().Position());

    if (!attention && !attentionSequence) {
        while (!attentionRequests.empty() && !attentionRequests.front().Target())
            attentionRequests.pop_front();
        CameraScript* host = instance.Get();
        // A hidden camera cannot run sequences; the request waits for one that can.
        if (!attentionRequests.empty() && host && host->GetObject().ShownInScene()) {
            currentAttention = attentionRequests.front();
            attentionRequests.pop_front();
            host->StartSequence(AttractionSequence());
        }
    }

    if (attention) {
        // The game's time scale is 0 during a visit, so the glide runs on unscaled time.
        if (Engine::Transform* target = currentAttention.Target()) {
            float factor = Engine::Time::UnscaledDeltaTime() * damp * currentAttention.DampMultiplier();
            GetTransform().SetPosition(Glide(GetTransform().Position(), target->Position() + offset, factor));
        }
    }
}

Engine::Sequence CameraScript::AttractionSequence() {
    // The host ends this sequence with its camera's object. However it ends, the game must run
    // again and the queue must move on: the next scene would otherwise start paused, or wait for
    // a visit that can no longer finish.
    struct VisitEnd {
        ~VisitEnd() {
            if (attention) Engine::Time::SetTimeScale(1);
            attentionSequence = false;
            attention = false;
        }
    } visitEnd;

    attentionSequence = true;
    co_await Engine::WaitRealSeconds(RealSeconds(currentAttention.Delay()));
    Zorvane::GameKit::Utils::PlayAudio(ZoomOut(), ZoomOutVolume, 1);
    attention = true;
    Engine::Time::SetTimeScale(0);
    co_await Engine::WaitRealSeconds(RealSeconds(currentAttention.Time()));
    Engine::Time::SetTimeScale(1);
    attentionSequence = false;
    attention = false;
}

// ---- CameraLook --------------------------------------------------------------------

void CameraLook::OnCreate() {
    localPos = GetTransform().LocalPosition();
}

void CameraLook::AfterFrame() {
    Engine::Transform& t = GetTransform();
    if (stayOnScreen) t.SetLocalPosition(localPos);

    Engine::Camera* camera = Zorvane::GameKit::Utils::MainCamera();
    if (camera) t.SetForward(camera->GetTransform().Forward());

    if (zOffset != 0) {
        Vec3 d = t.Forward();
        // Without a parent the rest position is a world position, and so is the push.
        if (Engine::Transform* parent = t.Parent()) d = parent->InverseTransformDirection(d);
        t.SetLocalPosition(localPos + d * zOffset);
    }

    if (!stayOnScreen || !camera) return;
    Vec3 position = t.Position();
    Vec3 screen = camera->WorldToScreenPoint(position);
    // Behind the camera (or on its plane) a point has no screen position to keep inside.
    if (!(screen.z > 0)) return;
    auto inside = [m = static_cast<float>(margin)](float v, int extent) {
        float lo = m, hi = static_cast<float>(extent) - m;
        // A screen narrower than both margins has only its middle left.
        if (lo > hi) return static_cast<float>(extent) * 0.5f;
        return Engine::Clamp(v, lo, hi);
    };
    screen.x = inside(screen.x, Engine::Screen::Width());
    screen.y = inside(screen.y, Engine::Screen::Height());
    Vec3 world = camera->ScreenToWorldPoint(screen);
    t.SetPosition({world.x, position.y, world.z});
}

}  // namespace Verdalith
