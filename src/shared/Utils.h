// Utils: the kit's small shared functions — random draws, angles, averages, tags, the main camera — and
// SequenceHost, the owner of sequences that must outlive the objects of a level.
//
// Draws use the one shared Engine::Random: floats include both bounds, integers exclude the upper one.
// Shuffle alone draws from the generator its caller passes.
#pragma once

#include <memory>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "src/shared/SceneManagement.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

// An axis-aligned box: its centre and its full size along each axis.
struct Bounds {
    Vec3 center;
    Vec3 size;
    Vec3 Min() const { return center - size * 0.5f; }
    Vec3 Max() const { return center + size * 0.5f; }
};

// A pair of integers, e.g. a range from x (included) to y (excluded).
struct Vec2Int {
    int32_t x = 0, y = 0;
};

class Utils {
public:
    Utils() = delete;

    // The mask of the layer "Ground" (1 << its index); 0 when the host has no layer left to give it.
    static int32_t GroundMask();
    // Display names for computer players: 105 entries, 104 distinct.
    static const std::array<std::string_view, 105>& BotNicknames();

    // The host's main camera, cached; looked up again only once the cached camera is gone (destroyed, or
    // ended with its scene), so a camera that merely stops being tagged "MainCamera" stays the answer.
    static Engine::Camera* MainCamera();

    // True when a random integer from 1 to 100 is at most `chance`: 0 never, 100 always.
    static bool CalculateChance(int32_t chance);
    // True when a random float in [0.00001, 100] is at most `chance`: 0 never, 100 always.
    static bool CalculateChance(float chance);
    static float PercentToValue(float value) { return value / 100.0f; }
    static float PercentToMultiplier(float value) { return (100.0f - value) / 100.0f; }

    // Destroys every child object of `transform`, the last child first; the host frees them at the end of
    // the frame.
    static void ClearChildren(Engine::Transform& transform);
    // A random point of the box, drawn for x, y and z in that order.
    static Vec3 GetRandomPositionInBounds(const Bounds& bounds);

    // Per component: a + d * clamp01(t), d being b - a along the shorter arc, in (-180, 180].
    static Vec3 AngleLerp(Vec3 a, Vec3 b, float t);
    // Per component: critically damped smoothing of angle a towards angle b along the shorter arc over the
    // smoothing time t, updating that component of `velocity`. Steps by the frame time; the second form
    // steps by `deltaTime`. A smoothing time of 0 or less is taken as 0.0001 s (it would divide by zero).
    static Vec3 DampAngle(Vec3 a, Vec3 b, Vec3& velocity, float t);
    static Vec3 DampAngle(Vec3 a, Vec3 b, Vec3& velocity, float t, float deltaTime);
    // Clamps an angle in degrees to [min, max]. Angles near 0 (below 90 or above 270) are compared as
    // signed values, so 350 counts as -10; a negative result comes back as its value in [0, 360).
    static float ClampAngle(float angle, float min, float max);

    // The component-wise mean. An empty list gives the origin: a mean of nothing would be 0 / 0, and a
    // not-a-number position poisons every transform and physics body it reaches.
    static Vec3 GetAverage(std::span<const Vec3> values);
    // GetAverage of the world positions; null entries are left out.
    static Vec3 GetAveregePos(std::span<Engine::Transform* const> transforms);
    // (clamp(value, min, max) - min) / (max - min). A range with max <= min has no inside to place the
    // value in: the result is then 1 at or above max and 0 below.
    static float NormalizeValue(float value, float min, float max);

    // The element at a random index from 0 to the count (excluded); null for an empty list.
    template <typename List>
    static auto RandomElement(List& list) -> decltype(&list[0]) {
        if (std::size(list) == 0) return nullptr;
        int count = static_cast<int>(std::min<size_t>(std::size(list), std::numeric_limits<int>::max()));
        return &list[static_cast<size_t>(RandomIndex(count))];
    }

    // Shuffles `list` with draws from `generator` (a uniform random bit generator such as std::mt19937):
    // for n from the count down to 1, j is drawn from 0 to n (excluded) and the element at n - 1 swapped
    // with the one at j. Every order is equally likely; a one-element list swaps with itself once.
    template <typename List, typename Generator>
    static void Shuffle(List& list, Generator& generator) {
        for (size_t n = std::size(list); n >= 1; n--) {
            Swap(list, n - 1, static_cast<size_t>(Engine::Random::Below(generator, n)));
        }
    }

    // Exchanges the elements at i and j; does nothing when either index is outside the list.
    template <typename List>
    static void Swap(List& list, size_t i, size_t j) {
        if (i >= std::size(list) || j >= std::size(list)) return;
        using std::swap;
        swap(list[i], list[j]);
    }

    // A random float from range.x to range.y, both included.
    static float RandomRange(Vec2 range);
    // A random integer from range.x (included) to range.y (excluded); range.x when the range is empty.
    static int32_t RandomRange(Vec2Int range);
    // Three random floats between min and max, drawn for x, y and z in that order.
    static Vec3 RandomVector(float min, float max);
    static bool RandomBool();

    // When tries >= 1 and condition holds: `action` tries times, then `breakAction` once. The condition is
    // a value taken once, not a test repeated between calls. Unset actions are skipped.
    static void SafeWhile(int32_t tries, bool condition, const std::function<void()>& action,
                          const std::function<void()>& breakAction);
    // The transform nearest to `pos`; ties keep the earlier one; null entries are skipped; null when none.
    static Engine::Transform* GetClosest(Vec3 pos, std::span<Engine::Transform* const> transforms);

    // The master audio mixer ("Mixer"), loaded on first use and cached; none while the asset is
    // missing, and the next read tries again.
    static std::shared_ptr<Engine::AudioMixer> Mixer();
    using SceneManagement = GameKit::SceneManagement;

    // Plays `clip` once on a new object named after it plus "_source" (plain, not positional),
    // removed one second after the clip ends. Null when there is no clip.
    static Engine::AudioSource* PlayAudio(std::shared_ptr<const Engine::AudioClip> clip, float volume,
                                          float pitch);

    // Meat gives z, Eggs gives y, any other value x.
    static int32_t GetResource(ResourceTriple resources, ResourceTypes resourceType) {
        return resourceType == ResourceTypes::Meat   ? resources.z
               : resourceType == ResourceTypes::Eggs ? resources.y
                                                     : resources.x;
    }
    static ResourceTriple ResourceOne(ResourceTypes resourceType) {
        return resourceType == ResourceTypes::Eggs   ? ResourceTriple(0, 1, 0)
               : resourceType == ResourceTypes::Meat ? ResourceTriple(0, 0, 1)
                                                     : ResourceTriple(1, 0, 0);
    }

    // True when the tag of the transform's object equals one of `tags` (exact text, first match
    // wins); false for an empty list. Defined with the trigger relays that use it.
    static bool CompareTags(const Engine::Transform& transform, const std::vector<std::string>& tags);

    // The length of a spline by 21 chords between GetPoint(0.05 i) and GetPoint(0.05 (i + 1)), i = 0..20;
    // a parameter of 1 or more is the end point, so the last chord adds nothing. Any path with a
    // GetPoint(t) will do, so the utilities need not know the splines built on them.
    template <typename Path>
    static float GetTotalDistance(const Path& spline) {
        float total = 0;
        for (int i = 0; i <= 20; i++)
            total += Engine::Vec3::Distance(spline.GetPoint(0.05f * static_cast<float>(i)),
                                            spline.GetPoint(0.05f * static_cast<float>(i + 1)));
        return total;
    }

private:
    static int RandomIndex(int count);
};

// The owner of sequences that must not end with a level's objects (a volume fade across a scene switch).
// Instance() finds a host placed in the loaded scenes or makes one, and keeps its object across loads.
class SequenceHost : public Engine::Component {
public:
    // The host in use: the cached one while it lives; else the first in the loaded scenes; else a new
    // object "SequenceHost" with a host on it. Either way its object is kept across scene loads.
    static SequenceHost* Instance();

private:
    static Engine::Ref<SequenceHost> instance;
};

}  // namespace Zorvane::GameKit
