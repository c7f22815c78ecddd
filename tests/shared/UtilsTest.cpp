#include "src/shared/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "src/shared/BotNicknames.h"
#include "tests/support/Probe.h"

namespace Zorvane::GameKit {
namespace {

constexpr int kDraws = 20000;

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// ---- random draws -----------------------------------------------------------------------------------

class UtilsRandom : public ::testing::Test {
protected:
    void SetUp() override { Engine::Random::Seed(20240611); }
};

// Share of true results over many seeded draws, against the chance the draw is meant to give.
struct ChanceCase {
    int chance;
    double share;
};

class UtilsIntChance : public UtilsRandom, public ::testing::WithParamInterface<ChanceCase> {};

TEST_P(UtilsIntChance, TrueAtTheShareOfOneToOneHundred) {
    int hits = 0;
    for (int i = 0; i < kDraws; i++) hits += Utils::CalculateChance(GetParam().chance) ? 1 : 0;
    double share = static_cast<double>(hits) / kDraws;
    if (GetParam().share == 0.0 || GetParam().share == 1.0)
        EXPECT_EQ(share, GetParam().share) << "chance " << GetParam().chance;
    else
        EXPECT_NEAR(share, GetParam().share, 0.01) << "chance " << GetParam().chance;
}

// 1 and 99 tell 1..100 from 0..99 and 1..99: off by one either way moves them by a whole percent.
INSTANTIATE_TEST_SUITE_P(Chances, UtilsIntChance,
                         ::testing::Values(ChanceCase{-5, 0.0}, ChanceCase{0, 0.0}, ChanceCase{1, 0.01},
                                           ChanceCase{50, 0.5}, ChanceCase{99, 0.99}, ChanceCase{100, 1.0},
                                           ChanceCase{250, 1.0}));

TEST_F(UtilsRandom, FloatChanceOfZeroIsNeverAndOfOneHundredAlways) {
    for (int i = 0; i < kDraws; i++) {
        ASSERT_FALSE(Utils::CalculateChance(0.0f));
        ASSERT_TRUE(Utils::CalculateChance(100.0f));
    }
    int hits = 0;
    for (int i = 0; i < kDraws; i++) hits += Utils::CalculateChance(25.0f) ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(hits) / kDraws, 0.25, 0.01);
}

TEST_F(UtilsRandom, FloatRangeStaysInsideBothBoundsWhateverTheirOrder) {
    for (Vec2 range : {Vec2{2, 3}, Vec2{-1, 1}, Vec2{5, -5}, Vec2{4, 4}}) {
        float lo = std::min(range.x, range.y), hi = std::max(range.x, range.y);
        float seenLo = hi, seenHi = lo;
        for (int i = 0; i < kDraws; i++) {
            float v = Utils::RandomRange(range);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            seenLo = std::min(seenLo, v);
            seenHi = std::max(seenHi, v);
        }
        // Spread over the range, not stuck at one end.
        EXPECT_LE(seenLo, lo + (hi - lo) * 0.01f);
        EXPECT_GE(seenHi, hi - (hi - lo) * 0.01f);
    }
}

TEST_F(UtilsRandom, IntRangeIncludesTheLowerBoundAndExcludesTheUpper) {
    std::set<int> seen;
    for (int i = 0; i < kDraws; i++) seen.insert(Utils::RandomRange(Vec2Int{2, 5}));
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(Utils::RandomRange(Vec2Int{7, 7}), 7);
    EXPECT_EQ(Utils::RandomRange(Vec2Int{7, 3}), 7);
}

TEST_F(UtilsRandom, RandomBoolGivesBothValuesAboutEqually) {
    int trues = 0;
    for (int i = 0; i < kDraws; i++) trues += Utils::RandomBool() ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(trues) / kDraws, 0.5, 0.02);
}

TEST_F(UtilsRandom, RandomVectorStaysInRangeAndDrawsXThenYThenZ) {
    for (int i = 0; i < 1000; i++) {
        Vec3 v = Utils::RandomVector(-2, 3);
        for (int k = 0; k < 3; k++) {
            ASSERT_GE(v[k], -2.0f);
            ASSERT_LE(v[k], 3.0f);
        }
    }
    Engine::Random::Seed(99);
    float x = Engine::Random::Range(-2.0f, 3.0f), y = Engine::Random::Range(-2.0f, 3.0f),
          z = Engine::Random::Range(-2.0f, 3.0f);
    Engine::Random::Seed(99);
    Vec3 v = Utils::RandomVector(-2, 3);
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST_F(UtilsRandom, PositionInBoundsStaysInTheBoxAndDrawsXThenYThenZ) {
    Bounds box{{10, 0, -4}, {2, 6, 1}};
    for (int i = 0; i < 1000; i++) {
        Vec3 p = Utils::GetRandomPositionInBounds(box);
        for (int k = 0; k < 3; k++) {
            ASSERT_GE(p[k], box.Min()[k]);
            ASSERT_LE(p[k], box.Max()[k]);
        }
    }
    Engine::Random::Seed(7);
    float fx = Engine::Random::Value(), fy = Engine::Random::Value(), fz = Engine::Random::Value();
    Engine::Random::Seed(7);
    Vec3 p = Utils::GetRandomPositionInBounds(box);
    EXPECT_NEAR(p.x, 9 + fx * 2, 1e-5);
    EXPECT_NEAR(p.y, -3 + fy * 6, 1e-5);
    EXPECT_NEAR(p.z, -4.5f + fz * 1, 1e-5);
}

TEST_F(UtilsRandom, RandomElementReachesEveryIndexAndNoneBeyond) {
    std::vector<char> list{'a', 'b', 'c', 'd'};
    std::map<char, int> counts;
    for (int i = 0; i < kDraws; i++) {
        char* e = Utils::RandomElement(list);
        ASSERT_NE(e, nullptr);
        ASSERT_GE(e, list.data());
        ASSERT_LT(e, list.data() + list.size());
        counts[*e]++;
    }
    EXPECT_EQ(counts.size(), 4u);
    for (auto [c, n] : counts) EXPECT_NEAR(static_cast<double>(n) / kDraws, 0.25, 0.02) << c;
}

TEST_F(UtilsRandom, RandomElementOfAnEmptyListIsNone) {
    std::vector<int> empty;
    EXPECT_EQ(Utils::RandomElement(empty), nullptr);
}

// ---- shuffle ----------------------------------------------------------------------------------------

TEST(UtilsShuffle, EveryOrderOfThreeComesUpAboutEquallyOften) {
    std::mt19937 gen(12345);
    std::map<std::string, int> orders;
    const int runs = 60000;
    for (int i = 0; i < runs; i++) {
        std::string s = "abc";
        Utils::Shuffle(s, gen);
        orders[s]++;
    }
    ASSERT_EQ(orders.size(), 6u);
    for (auto& [order, n] : orders) EXPECT_NEAR(static_cast<double>(n) / runs, 1.0 / 6, 0.01) << order;
}

TEST(UtilsShuffle, KeepsTheElementsAndDrawsOnlyFromTheCallersGenerator) {
    Engine::Random::Seed(5);
    uint32_t expectedNext = Engine::Random::Next();
    Engine::Random::Seed(5);

    std::vector<int> list(50);
    for (int i = 0; i < 50; i++) list[static_cast<size_t>(i)] = i;
    std::mt19937 gen(1);
    Utils::Shuffle(list, gen);
    EXPECT_EQ(Engine::Random::Next(), expectedNext);

    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 50; i++) EXPECT_EQ(sorted[static_cast<size_t>(i)], i);
}

// Counts what the generator is asked for.
struct CountingGenerator {
    using result_type = uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::mt19937::max(); }
    result_type operator()() {
        calls++;
        return inner();
    }
    std::mt19937 inner{3};
    int calls = 0;
};

TEST(UtilsShuffle, OneElementSwapsWithItselfOnceAndAnEmptyListIsLeftAlone) {
    CountingGenerator gen;
    std::vector<std::string> one{"only"};
    Utils::Shuffle(one, gen);
    EXPECT_EQ(one, std::vector<std::string>{"only"});

    CountingGenerator idle;
    std::vector<std::string> none;
    Utils::Shuffle(none, idle);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(idle.calls, 0);
}

TEST(UtilsSwap, ExchangesTwoElementsAndIgnoresIndicesOutsideTheList) {
    std::vector<int> list{1, 2, 3};
    Utils::Swap(list, 0, 2);
    EXPECT_EQ(list, (std::vector<int>{3, 2, 1}));
    Utils::Swap(list, 1, 3);
    Utils::Swap(list, 9, 0);
    EXPECT_EQ(list, (std::vector<int>{3, 2, 1}));
}

// ---- percentages and normalising --------------------------------------------------------------------

TEST(UtilsPercent, ValueAndMultiplier) {
    EXPECT_FLOAT_EQ(Utils::PercentToValue(25), 0.25f);
    EXPECT_FLOAT_EQ(Utils::PercentToMultiplier(25), 0.75f);
    EXPECT_FLOAT_EQ(Utils::PercentToValue(150), 1.5f);
    EXPECT_FLOAT_EQ(Utils::PercentToMultiplier(150), -0.5f);
}

struct NormalizeCase {
    float value, min, max, expected;
};

class UtilsNormalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(UtilsNormalize, ClampsThenScalesToZeroOne) {
    const auto& c = GetParam();
    float r = Utils::NormalizeValue(c.value, c.min, c.max);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_NEAR(r, c.expected, 1e-6) << c.value << " in [" << c.min << ", " << c.max << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UtilsNormalize,
    ::testing::Values(NormalizeCase{2.5f, 0.6f, 2.2f, 1.0f}, NormalizeCase{0.6f, 0.6f, 2.2f, 0.0f},
                      NormalizeCase{1.4f, 0.6f, 2.2f, 0.5f}, NormalizeCase{-3.0f, 0.6f, 2.2f, 0.0f},
                      // Empty or reversed ranges: no division by zero.
                      NormalizeCase{1.0f, 1.0f, 1.0f, 1.0f}, NormalizeCase{0.5f, 1.0f, 1.0f, 0.0f},
                      NormalizeCase{2.0f, 3.0f, 1.0f, 1.0f}, NormalizeCase{0.0f, 3.0f, 1.0f, 0.0f}));

// ---- angles -----------------------------------------------------------------------------------------

struct ClampCase {
    float angle, min, max, expected;
};

class UtilsClampAngle : public ::testing::TestWithParam<ClampCase> {};

TEST_P(UtilsClampAngle, HandWorked) {
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ(Utils::ClampAngle(c.angle, c.min, c.max), c.expected)
        << "ClampAngle(" << c.angle << ", " << c.min << ", " << c.max << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, UtilsClampAngle,
                         ::testing::Values(ClampCase{350, -10, 10, 350},   // -10: on the bound
                                           ClampCase{20, -10, 10, 10},     //
                                           ClampCase{300, 0, 40, 0},       // -60 up to 0
                                           ClampCase{180, 0, 40, 40},      // far side: compared as is
                                           ClampCase{5, -10, 10, 5},       //
                                           ClampCase{340, -10, 10, 350},   // -20 up to -10, back to 350
                                           ClampCase{340, 350, 10, 350},   // a bound above 180 is signed too
                                           ClampCase{-20, -10, 10, 350},   //
                                           ClampCase{100, 120, 200, 120},  // middle band: no wrapping
                                           ClampCase{260, 120, 200, 200}));

struct AngleLerpCase {
    float a, b, t, expected;
};

class UtilsAngleLerp : public ::testing::TestWithParam<AngleLerpCase> {};

TEST_P(UtilsAngleLerp, TakesTheShorterArcPerComponent) {
    const auto& c = GetParam();
    // The same case in every component, each against a different partner, so that components cannot mix.
    Vec3 r = Utils::AngleLerp({c.a, 0, c.a}, {c.b, 0, c.b}, c.t);
    EXPECT_NEAR(r.x, c.expected, 1e-4);
    EXPECT_NEAR(r.y, 0, 1e-4);
    EXPECT_NEAR(r.z, c.expected, 1e-4);
    Vec3 s = Utils::AngleLerp({0, c.a, 0}, {90, c.b, 0}, c.t);
    EXPECT_NEAR(s.y, c.expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, UtilsAngleLerp,
                         ::testing::Values(AngleLerpCase{350, 10, 0.5f, 360},  // across 0, upwards
                                           AngleLerpCase{10, 350, 0.5f, 0},    // across 0, downwards
                                           AngleLerpCase{0, 180, 0.5f, 90},    // half turn: +180
                                           AngleLerpCase{180, 0, 0.5f, 270},   // -180 counts as +180
                                           AngleLerpCase{0, 90, 2.0f, 90},     // t clamped above
                                           AngleLerpCase{0, 90, -1.0f, 0},     // and below
                                           AngleLerpCase{720, 45, 1.0f, 765},  // whole turns dropped
                                           AngleLerpCase{30, 30, 0.7f, 30}));

TEST(UtilsDampAngle, SettlesOnTheTargetAlongTheShorterArcWithoutOvershoot) {
    Vec3 a{350, 10, 0}, b{10, 350, 0}, velocity;
    float prevX = a.x, prevY = a.y;
    for (int i = 0; i < 600; i++) {
        a = Utils::DampAngle(a, b, velocity, 0.3f, 1.0f / 60);
        ASSERT_GE(a.x, prevX) << "x turns the long way round at step " << i;
        ASSERT_LE(a.x, 370.0f + 1e-3f) << "x overshoots at step " << i;
        ASSERT_LE(a.y, prevY) << "y turns the long way round at step " << i;
        ASSERT_GE(a.y, -10.0f - 1e-3f) << "y overshoots at step " << i;
        prevX = a.x;
        prevY = a.y;
    }
    EXPECT_NEAR(a.x, 370, 1e-2);
    EXPECT_NEAR(a.y, -10, 1e-2);
    EXPECT_NEAR(a.z, 0, 1e-6);
    EXPECT_NEAR(velocity.x, 0, 1e-2);
    EXPECT_NEAR(velocity.y, 0, 1e-2);
}

TEST(UtilsDampAngle, ShorterSmoothingTimeGetsCloserInOneStep) {
    Vec3 slowV, fastV;
    Vec3 slow = Utils::DampAngle({0, 0, 0}, {90, 0, 0}, slowV, 1.0f, 0.1f);
    Vec3 fast = Utils::DampAngle({0, 0, 0}, {90, 0, 0}, fastV, 0.1f, 0.1f);
    EXPECT_GT(slow.x, 0);
    EXPECT_GT(fast.x, slow.x);
    EXPECT_GT(slowV.x, 0);
}

TEST(UtilsDampAngle, ZeroSmoothingTimeAndZeroFrameTimeStayFinite) {
    Vec3 v;
    Vec3 r = Utils::DampAngle({0, 0, 0}, {90, -45, 10}, v, 0.0f, 1.0f / 60);
    EXPECT_TRUE(Finite(r));
    EXPECT_TRUE(Finite(v));
    EXPECT_NEAR(r.x, 90, 1e-2);

    Vec3 still;
    Vec3 same = Utils::DampAngle({5, 5, 5}, {5, 5, 5}, still, 0.2f, 0.0f);
    EXPECT_TRUE(Finite(same));
    EXPECT_TRUE(Finite(still));
    EXPECT_EQ(same, Vec3(5, 5, 5));
}

class UtilsWorld : public TestSupport::WorldTest {};

TEST_F(UtilsWorld, DampAngleStepsByTheFrameTime) {
    world.Frame(0.05f);
    Vec3 v1, v2;
    Vec3 byFrame = Utils::DampAngle({0, 0, 0}, {90, 0, 0}, v1, 0.3f);
    Vec3 byHand = Utils::DampAngle({0, 0, 0}, {90, 0, 0}, v2, 0.3f, 0.05f);
    EXPECT_GT(byFrame.x, 0);
    EXPECT_FLOAT_EQ(byFrame.x, byHand.x);
    EXPECT_FLOAT_EQ(v1.x, v2.x);

    // A paused game (time scale 0) does not move the angle.
    Engine::Time::SetTimeScale(0);
    world.Frame(0.05f);
    Vec3 v3;
    EXPECT_EQ(Utils::DampAngle({0, 0, 0}, {90, 0, 0}, v3, 0.3f), Vec3(0, 0, 0));
}

// ---- averages and the closest transform -------------------------------------------------------------

TEST(UtilsAverage, ComponentWiseMean) {
    std::vector<Vec3> values{{1, 2, 3}, {3, -2, 5}, {2, 6, 1}};
    EXPECT_EQ(Utils::GetAverage(values), Vec3(2, 2, 3));
    std::vector<Vec3> one{{-4, 0.5f, 9}};
    EXPECT_EQ(Utils::GetAverage(one), Vec3(-4, 0.5f, 9));
}

TEST(UtilsAverage, EmptyListGivesTheOriginNotNaN) {
    Vec3 avg = Utils::GetAverage(std::vector<Vec3>{});
    EXPECT_TRUE(Finite(avg));
    EXPECT_EQ(avg, Vec3::Zero());
}

TEST_F(UtilsWorld, AveragePositionUsesWorldPositionsAndSkipsNulls) {
    Engine::Object* parent = Engine::CreateObject("parent");
    parent->GetTransform().SetPosition({10, 0, 0});
    Engine::Object* child = Engine::CreateObject("child");
    child->SetParent(parent, false);
    child->GetTransform().SetLocalPosition({2, 4, 0});  // world (12, 4, 0)
    Engine::Object* other = Engine::CreateObject("other");
    other->GetTransform().SetPosition({0, 0, 6});

    std::vector<Engine::Transform*> list{&child->GetTransform(), nullptr, &other->GetTransform()};
    EXPECT_EQ(Utils::GetAveregePos(list), Vec3(6, 2, 3));
    EXPECT_EQ(Utils::GetAveregePos(std::vector<Engine::Transform*>{nullptr}), Vec3::Zero());
}

TEST_F(UtilsWorld, ClosestTakesTheStrictlyNearestAndKeepsTheFirstOfATie) {
    auto at = [](const char* name, Vec3 p) {
        Engine::Object* o = Engine::CreateObject(name);
        o->GetTransform().SetPosition(p);
        return &o->GetTransform();
    };
    Engine::Transform* far = at("far", {10, 0, 0});
    Engine::Transform* left = at("left", {-2, 0, 0});
    Engine::Transform* right = at("right", {2, 0, 0});
    Engine::Transform* up = at("up", {0, 1.5f, 0});

    EXPECT_EQ(Utils::GetClosest({0, 0, 0}, std::vector<Engine::Transform*>{far, left, right}), left);
    EXPECT_EQ(Utils::GetClosest({0, 0, 0}, std::vector<Engine::Transform*>{far, right, left}), right);
    EXPECT_EQ(Utils::GetClosest({0, 0, 0}, std::vector<Engine::Transform*>{left, nullptr, up}), up);
    EXPECT_EQ(Utils::GetClosest({9, 0, 0}, std::vector<Engine::Transform*>{left, up, far}), far);
    EXPECT_EQ(Utils::GetClosest({0, 0, 0}, std::vector<Engine::Transform*>{}), nullptr);
    EXPECT_EQ(Utils::GetClosest({0, 0, 0}, std::vector<Engine::Transform*>{nullptr}), nullptr);
}

// ---- SafeWhile --------------------------------------------------------------------------------------

struct SafeWhileCase {
    int tries;
    bool condition;
    const char* calls;
};

class UtilsSafeWhile : public ::testing::TestWithParam<SafeWhileCase> {};

TEST_P(UtilsSafeWhile, CallsTheActionTriesTimesThenTheBreakActionOnce) {
    std::string calls;
    Utils::SafeWhile(
        GetParam().tries, GetParam().condition, [&] { calls += 'a'; }, [&] { calls += 'b'; });
    EXPECT_EQ(calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, UtilsSafeWhile,
                         ::testing::Values(SafeWhileCase{3, true, "aaab"}, SafeWhileCase{1, true, "ab"},
                                           SafeWhileCase{0, true, ""}, SafeWhileCase{-2, true, ""},
                                           SafeWhileCase{3, false, ""}));

TEST(UtilsSafeWhileUnset, MissingActionsAreSkipped) {
    int breaks = 0;
    Utils::SafeWhile(2, true, nullptr, [&] { breaks++; });
    EXPECT_EQ(breaks, 1);
    int actions = 0;
    Utils::SafeWhile(
        2, true, [&] { actions++; }, nullptr);
    EXPECT_EQ(actions, 2);
}

// ---- objects: children, layer, nicknames ------------------------------------------------------------

TEST_F(UtilsWorld, ClearChildrenDestroysEveryChildLastFirstAtTheEndOfTheFrame) {
    Engine::Object* parent = Engine::CreateObject("parent");
    for (const char* label : {"c0", "c1", "c2"}) {
        Engine::Object* c = Engine::CreateObject(label);
        c->AddComponent<TestSupport::Probe>()->label = label;
        c->SetParent(parent);
    }
    Engine::Object* grandchild = Engine::CreateObject("g");
    grandchild->SetParent(parent->Children()[1]);
    Engine::Ref<Engine::Object> grand = grandchild;

    Utils::ClearChildren(parent->GetTransform());
    EXPECT_EQ(parent->Children().size(), 3u);  // still there until the frame ends
    TestSupport::ProbeLog().clear();
    world.Frame(1.0f / 60);

    EXPECT_TRUE(parent->Children().empty());
    EXPECT_FALSE(grand.Alive());
    EXPECT_FALSE(parent->Destroyed());
    std::vector<std::string> destroyed;
    for (const auto& line : TestSupport::ProbeLog())
        if (line.ends_with(":destroyed")) destroyed.push_back(line);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"c2:destroyed", "c1:destroyed", "c0:destroyed"}));
}

TEST(UtilsLayers, GroundMaskIsTheBitOfTheGroundLayer) {
    int layer = Engine::World::NameToLayer("Ground");
    ASSERT_GE(layer, 0);
    EXPECT_EQ(Utils::GroundMask(), 1 << layer);
    EXPECT_EQ(Engine::World::LayerToName(layer), "Ground");
}

TEST(UtilsNicknames, AreTheSharedTable) {
    EXPECT_EQ(&Utils::BotNicknames(), &BotNicknamesTable());
    EXPECT_EQ(Utils::BotNicknames().size(), 105u);
}

// ---- the main camera --------------------------------------------------------------------------------

class UtilsCamera : public TestSupport::WorldTest {
protected:
    Engine::Camera* MakeCamera(const char* name, const char* tag = "MainCamera") {
        Engine::Object* o = Engine::CreateObject(name);
        o->SetTag(tag);
        return o->AddComponent<Engine::Camera>();
    }
};

TEST_F(UtilsCamera, MainIsTheFirstTaggedCameraInPlay) {
    EXPECT_EQ(Engine::Camera::Main(), nullptr);
    Engine::Camera* side = MakeCamera("side", "Untagged");
    EXPECT_EQ(Engine::Camera::Main(), nullptr);
    Engine::Camera* first = MakeCamera("first");
    Engine::Camera* second = MakeCamera("second");
    EXPECT_EQ(Engine::Camera::Main(), first);
    EXPECT_EQ(Engine::Camera::AllCameras(), (std::vector<Engine::Camera*>{side, first, second}));

    first->SetEnabled(false);
    EXPECT_EQ(Engine::Camera::Main(), second);
    first->SetEnabled(true);
    EXPECT_EQ(Engine::Camera::Main(), second);  // back in play after the other
    second->GetObject().SetShown(false);
    EXPECT_EQ(Engine::Camera::Main(), first);
}

TEST_F(UtilsCamera, DataSetsTheLensAndTheDefaultsHold) {
    const Engine::TypeInfo* type = Engine::Registry::Find("Camera");
    ASSERT_NE(type, nullptr);
    Engine::Camera* cam = MakeCamera("cam");
    EXPECT_EQ(type->GetField(*cam, "fieldOfView"), 60.0f);
    EXPECT_NEAR(type->GetField(*cam, "nearClip").get<float>(), 0.3f, 1e-6);
    EXPECT_EQ(type->GetField(*cam, "farClip"), 1000.0f);
    EXPECT_EQ(type->GetField(*cam, "orthographic"), false);
    EXPECT_EQ(type->GetField(*cam, "orthographicSize"), 5.0f);
    EXPECT_EQ(type->SetField(*cam, "fieldOfView", 45.0), "");
    EXPECT_EQ(type->SetField(*cam, "orthographic", true), "");
    EXPECT_FLOAT_EQ(cam->fieldOfView, 45.0f);
    EXPECT_TRUE(cam->orthographic);
}

TEST_F(UtilsCamera, CacheHoldsItsCameraUntilThatCameraIsDestroyed) {
    EXPECT_EQ(Utils::MainCamera(), nullptr);
    Engine::Camera* first = MakeCamera("first");
    EXPECT_EQ(Utils::MainCamera(), first);

    // A camera that comes before it, or the cached one losing its tag, does not unseat the cache.
    Engine::Camera* second = MakeCamera("second");
    first->GetObject().SetTag("Untagged");
    EXPECT_EQ(Engine::Camera::Main(), second);
    EXPECT_EQ(Utils::MainCamera(), first);

    Engine::Destroy(&first->GetObject());
    world.Frame(1.0f / 60);
    EXPECT_EQ(Utils::MainCamera(), second);
}

TEST_F(UtilsCamera, CacheIsRefreshedAfterASceneUnload) {
    Engine::Camera* level1 = MakeCamera("level1");
    ASSERT_EQ(Utils::MainCamera(), level1);
    world.UnloadScene();
    world.Frame(1.0f / 60);
    EXPECT_EQ(Utils::MainCamera(), nullptr);
    Engine::Camera* level2 = MakeCamera("level2");
    EXPECT_EQ(Utils::MainCamera(), level2);
}

TEST_F(UtilsCamera, DestroyedCameraLeavesTheListOfCamerasInPlay) {
    Engine::Camera* cam = MakeCamera("cam");
    ASSERT_EQ(Engine::Camera::AllCameras().size(), 1u);
    Engine::DestroyNow(&cam->GetObject());
    EXPECT_TRUE(Engine::Camera::AllCameras().empty());
    EXPECT_EQ(Engine::Camera::Main(), nullptr);
}

}  // namespace
}  // namespace Zorvane::GameKit

namespace {

class UtilsAudio : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Engine::Audio::Reset();
    }
    void TearDown() override {
        Engine::Audio::Reset();
        WorldTest::TearDown();
    }
};

TEST_F(UtilsAudio, PlayAudioMakesAOneShotObjectRemovedASecondAfterTheClip) {
    auto clip = Engine::AudioClip::Generate("zoomOut", 0.5f, 8000, [](float) { return 0.1f; });
    ASSERT_TRUE(clip);
    Engine::AudioSource* voice = Zorvane::GameKit::Utils::PlayAudio(clip, 0.08f, 1.0f);
    ASSERT_NE(voice, nullptr);
    Engine::Ref<Engine::Object> obj = &voice->GetObject();
    EXPECT_EQ(obj->Name(), "zoomOut_source");
    EXPECT_TRUE(voice->IsPlaying());
    EXPECT_FLOAT_EQ(voice->Volume(), 0.08f);
    EXPECT_EQ(voice->SpatialBlend(), 0.0f);
    Frames(89);  // 1.48 s
    EXPECT_TRUE(obj.Alive());
    Frames(2);
    EXPECT_FALSE(obj.Alive());
    EXPECT_EQ(Zorvane::GameKit::Utils::PlayAudio(nullptr, 1, 1), nullptr);
}

}  // namespace

namespace {

TEST(UtilsResources, MapResourceTypesToComponents) {
    using namespace Zorvane::GameKit;
    EXPECT_EQ(Utils::ResourceOne(ResourceTypes::Eggs), ResourceTriple(0, 1, 0));
    EXPECT_EQ(Utils::ResourceOne(ResourceTypes::Meat), ResourceTriple(0, 0, 1));
    EXPECT_EQ(Utils::ResourceOne(static_cast<ResourceTypes>(7)), ResourceTriple(1, 0, 0));
    EXPECT_EQ(Utils::GetResource({3, 4, 5}, ResourceTypes::Meat), 5);
    EXPECT_EQ(Utils::GetResource({3, 4, 5}, ResourceTypes::Eggs), 4);
    EXPECT_EQ(Utils::GetResource({3, 4, 5}, static_cast<ResourceTypes>(-1)), 3);
}

}  // namespace
