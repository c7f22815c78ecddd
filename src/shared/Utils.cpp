// Utils: the kit's small shared functions, and SequenceHost.
// Sections: audio · layers, names and the main camera · chance, random draws, angles and
// averages · SequenceHost.
#include "src/shared/Utils.h"

#include <cmath>

#include "engine/core/Random.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "src/shared/BotNicknames.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"

namespace Zorvane::GameKit {

// ---- audio ------------------------------------------------------------------------------

std::shared_ptr<Engine::AudioMixer> Utils::Mixer() {
    return Engine::Audio::Mixer();
}

Engine::AudioSource* Utils::PlayAudio(std::shared_ptr<const Engine::AudioClip> clip, float volume,
                                      float pitch) {
    if (!clip) return nullptr;
    Engine::Object* o = Engine::CreateObject(clip->Name() + "_source");
    auto* voice = o->AddComponent<Engine::AudioSource>();
    voice->SetSpatialBlend(0);
    voice->SetVolume(volume);
    voice->SetPitch(pitch);
    // Routed through the sound group, so that switching sounds off in the settings (which
    // acts on the mixer) silences these too.
    voice->SetMixerGroup("Sounds");
    voice->SetClip(clip);
    voice->Play();
    Engine::Destroy(o, clip->LengthSeconds() + 1.0f);
    return voice;
}

namespace {

Engine::Ref<Engine::Camera>& MainCameraCache() {
    static Engine::Ref<Engine::Camera> mainCamera;
    return mainCamera;
}

// One component of the critically damped spring (the usual closed-form approximation of its exponential),
// which never overshoots the target.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    if ((target - current > 0.0f) == (output > target)) {
        output = target;
        velocity = 0.0f;
    }
    return output;
}

float DampAngle1(float a, float b, float& velocity, float t, float deltaTime) {
    return SmoothDamp(a, a + Engine::DeltaAngle(a, b), velocity, t, deltaTime);
}

}  // namespace

// ---- layers, names and the main camera --------------------------------------------------

int32_t Utils::GroundMask() {
    static const int32_t mask = [] {
        int layer = Engine::World::NameToLayer("Ground");
        if (layer < 0 || layer >= 32) return int32_t{0};
        return static_cast<int32_t>(uint32_t{1} << layer);
    }();
    return mask;
}

const std::array<std::string_view, 105>& Utils::BotNicknames() {
    return BotNicknamesTable();
}

Engine::Camera* Utils::MainCamera() {
    auto& cache = MainCameraCache();
    if (!cache.Alive()) cache.Reset(Engine::Camera::Main());
    return cache.Get();
}

// ---- chance, random draws, angles and averages ------------------------------------------

bool Utils::CalculateChance(int32_t chance) {
    return Engine::Random::Range(1, 101) <= chance;
}

bool Utils::CalculateChance(float chance) {
    return Engine::Random::Range(0.00001f, 100.0f) <= chance;
}

void Utils::ClearChildren(Engine::Transform& transform) {
    // A copy: the list may change under destruction.
    std::vector<Engine::Object*> children = transform.GetObject().Children();
    for (size_t i = children.size(); i-- > 0;) Engine::Destroy(children[i]);
}

Vec3 Utils::GetRandomPositionInBounds(const Bounds& bounds) {
    Vec3 min = bounds.Min();
    float x = min.x + Engine::Random::Range(0.0f, 1.0f) * bounds.size.x;
    float y = min.y + Engine::Random::Range(0.0f, 1.0f) * bounds.size.y;
    float z = min.z + Engine::Random::Range(0.0f, 1.0f) * bounds.size.z;
    return {x, y, z};
}

Vec3 Utils::AngleLerp(Vec3 a, Vec3 b, float t) {
    float k = Engine::Clamp01(t);
    return {a.x + Engine::DeltaAngle(a.x, b.x) * k, a.y + Engine::DeltaAngle(a.y, b.y) * k,
            a.z + Engine::DeltaAngle(a.z, b.z) * k};
}

Vec3 Utils::DampAngle(Vec3 a, Vec3 b, Vec3& velocity, float t) {
    return DampAngle(a, b, velocity, t, Engine::Time::DeltaTime());
}

Vec3 Utils::DampAngle(Vec3 a, Vec3 b, Vec3& velocity, float t, float deltaTime) {
    return {DampAngle1(a.x, b.x, velocity.x, t, deltaTime), DampAngle1(a.y, b.y, velocity.y, t, deltaTime),
            DampAngle1(a.z, b.z, velocity.z, t, deltaTime)};
}

float Utils::ClampAngle(float angle, float min, float max) {
    if (angle < 90.0f || angle > 270.0f) {
        if (angle > 180.0f) angle -= 360.0f;
        if (min > 180.0f) min -= 360.0f;
        if (max > 180.0f) max -= 360.0f;
    }
    angle = Engine::Clamp(angle, min, max);
    if (angle < 0.0f) angle += 360.0f;
    return angle;
}

Vec3 Utils::GetAverage(std::span<const Vec3> values) {
    if (values.empty()) return Vec3::Zero();
    Vec3 sum;
    for (const Vec3& v : values) sum += v;
    return sum / static_cast<float>(values.size());
}

Vec3 Utils::GetAveregePos(std::span<Engine::Transform* const> transforms) {
    std::vector<Vec3> positions;
    positions.reserve(transforms.size());
    for (const Engine::Transform* t : transforms)
        if (t) positions.push_back(t->Position());
    return GetAverage(positions);
}

float Utils::NormalizeValue(float value, float min, float max) {
    if (!(min < max)) return value >= max ? 1.0f : 0.0f;
    return (Engine::Clamp(value, min, max) - min) / (max - min);
}

float Utils::RandomRange(Vec2 range) {
    return Engine::Random::Range(range.x, range.y);
}

int32_t Utils::RandomRange(Vec2Int range) {
    return Engine::Random::Range(range.x, range.y);
}

Vec3 Utils::RandomVector(float min, float max) {
    float x = Engine::Random::Range(min, max);
    float y = Engine::Random::Range(min, max);
    float z = Engine::Random::Range(min, max);
    return {x, y, z};
}

bool Utils::RandomBool() {
    return Engine::Random::Range(0, 2) == 0;
}

void Utils::SafeWhile(int32_t tries, bool condition, const std::function<void()>& action,
                      const std::function<void()>& breakAction) {
    if (tries < 1 || !condition) return;
    for (int32_t i = 0; i < tries; i++)
        if (action) action();
    if (breakAction) breakAction();
}

Engine::Transform* Utils::GetClosest(Vec3 pos, std::span<Engine::Transform* const> transforms) {
    Engine::Transform* best = nullptr;
    float bestSqr = std::numeric_limits<float>::infinity();
    for (Engine::Transform* t : transforms) {
        if (!t) continue;
        float d = (t->Position() - pos).SqrMagnitude();
        if (d < bestSqr) {
            bestSqr = d;
            best = t;
        }
    }
    return best;
}

int Utils::RandomIndex(int count) {
    return Engine::Random::Range(0, count);
}

// ---- SequenceHost ---------------------------------------------------------------------------------------

static Engine::Registration<SequenceHost> sequenceHostType("SequenceHost", [](auto&) {});

Engine::Ref<SequenceHost> SequenceHost::instance;

SequenceHost* SequenceHost::Instance() {
    if (SequenceHost* live = instance.Get()) return live;
    SequenceHost* host = Engine::World::Get().FindComponent<SequenceHost>();
    if (!host) host = Engine::World::Get().CreateObject("SequenceHost")->AddComponent<SequenceHost>();
    // A host placed in a level would otherwise end with it, and take with it the sequences that were
    // handed to it precisely so that they outlive the level. Only a root object can be kept on its own.
    Engine::Object& object = host->GetObject();
    if (object.Parent()) object.SetParent(nullptr);
    object.KeepAcrossLoads();
    instance.Reset(host);
    return host;
}

}  // namespace Zorvane::GameKit
