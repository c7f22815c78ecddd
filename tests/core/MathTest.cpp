#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Random.h"

using namespace Engine;

namespace {

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Euler, RotationsOfTheAxesMatchHandWorkedCases) {
    struct Case {
        Vec3 euler, input, expected;
    } cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},  // positive yaw turns +z towards +x
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // positive pitch tips forward down
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},   // positive roll lifts +x
        // Roll first, then pitch, then yaw: +x rolls to +y, pitch 90 takes +y to +z, yaw 90 takes +z to +x.
        {{90, 90, 90}, {1, 0, 0}, {1, 0, 0}},
        {{90, 90, 90}, {0, 0, 1}, {0, -1, 0}},
        {{0, 180, 0}, {0, 0, 1}, {0, 0, -1}},
        {{0, -45, 0}, {0, 0, 1}, {-0.70710678f, 0, 0.70710678f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectNear(Quat::Euler(c.euler) * c.input, c.expected);
    }
}

TEST(Euler, AnglesReadBackInTheirRange) {
    const Vec3 cases[] = {{10, 20, 30}, {0, 270, 0}, {-30, 45, 0}, {80, -170, 15}, {0, 0, 359}, {45, 0, -90}};
    for (Vec3 e : cases) {
        Quat q = Quat::Euler(e);
        Vec3 back = q.EulerAngles();
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z << " -> " << back.x << ","
                                        << back.y << "," << back.z);
        for (float a : {back.x, back.y, back.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
        // The rotation is compared, not the angles: -30 is outside the range and has to read back
        // as another triple that turns the same way.
        EXPECT_TRUE(Quat::Euler(back) == q);
    }
}

TEST(Interpolation, LerpClampsAndAnglesTakeTheShortWay) {
    EXPECT_FLOAT_EQ(Lerp(0, 10, 1.5f), 10);
    EXPECT_FLOAT_EQ(Lerp(0, 10, -1), 0);
    EXPECT_FLOAT_EQ(Lerp(2, 4, 0.5f), 3);
    // From 350 to 10 is 20 degrees through the full circle, so halfway is 360, which Repeat360
    // brings to 0.
    EXPECT_NEAR(Repeat360(LerpAngle(350, 10, 0.5f)), 0, 1e-4);
    // The short way from 10 to 350 is -20 degrees; a quarter of it gives 10 - 5 = 5.
    EXPECT_NEAR(LerpAngle(10, 350, 0.25f), 5, 1e-4);
    // 170 is 340 degrees ahead of -170, or 20 behind.
    EXPECT_NEAR(DeltaAngle(-170, 170), -20, 1e-4);
}

TEST(Interpolation, SlerpTurnsTheDirectionAndLerpsTheLength) {
    Vec3 mid = Vec3::Slerp({1, 0, 0}, {0, 0, 2}, 0.5f);
    // Halfway between the lengths 1 and 2, and below, halfway through the right angle between the
    // directions.
    EXPECT_NEAR(mid.Magnitude(), 1.5f, 1e-4);
    EXPECT_NEAR(Vec3::Angle(mid, {1, 0, 0}), 45, 1e-3);
    // Zero length on either side: plain Lerp.
    ExpectNear(Vec3::Slerp({0, 0, 0}, {0, 0, 2}, 0.5f), {0, 0, 1});
    ExpectNear(Vec3::Slerp({4, 0, 0}, {0, 0, 0}, 0.25f), {3, 0, 0});
    // Opposite directions still turn (through some perpendicular) rather than collapse.
    EXPECT_NEAR(Vec3::Slerp({1, 0, 0}, {-1, 0, 0}, 0.5f).Magnitude(), 1, 1e-4);
}

TEST(Vectors, SignedAngleEqualityAndNormalisation) {
    EXPECT_NEAR(Vec3::SignedAngle({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), 90, 1e-4);
    EXPECT_NEAR(Vec3::SignedAngle({0, 0, 1}, {-1, 0, 0}, {0, 1, 0}), -90, 1e-4);
    // Equality allows for rounding: a difference of about 1e-6 passes, one of 1e-4 does not.
    EXPECT_TRUE(Vec3(1, 2, 3) == Vec3(1, 2, 3.000001f));
    EXPECT_FALSE(Vec3(1, 2, 3) == Vec3(1, 2, 3.0001f));
    // Below some length between 0.00001 and 0.00002 a vector has no usable direction and
    // normalises to zero.
    EXPECT_EQ(Vec3(0.00001f, 0, 0).Normalized(), Vec3(0, 0, 0));
    EXPECT_EQ(Vec3(0.00002f, 0, 0).Normalized(), Vec3(1, 0, 0));
    EXPECT_EQ(Vec2(3, 4).Normalized(), Vec2(0.6f, 0.8f));
}

TEST(Matrices, TransformAndInverseAgree) {
    Mat4 m = Mat4::TRS({1, 2, 3}, Quat::Euler(10, 70, -20), {2, 3, 4});
    Vec3 p{0.5f, -1, 2};
    ExpectNear(m.Inverse().MultiplyPoint(m.MultiplyPoint(p)), p);
    // Yaw 90 takes +z to +x, and only then is the position added: {1, 0, 0} + {1, 2, 3} = {2, 2,
    // 3}.
    ExpectNear(Mat4::TRS({1, 2, 3}, Quat::Euler(0, 90, 0), {1, 1, 1}).MultiplyPoint({0, 0, 1}), {2, 2, 3});
}

TEST(RandomSource, BoundsAndReproducibility) {
    Random::Seed(42);
    bool sawMin = false;
    for (int i = 0; i < 20000; i++) {
        int n = Random::Range(0, 3);
        ASSERT_GE(n, 0);
        // The upper bound is left out for whole numbers, but allowed for floats below.
        ASSERT_LT(n, 3);
        float f = Random::Range(0.0f, 1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        sawMin |= n == 0;
    }
    EXPECT_TRUE(sawMin);
    EXPECT_EQ(Random::Range(5, 5), 5);
    // An empty or reversed range gives its first argument.
    EXPECT_EQ(Random::Range(7, 2), 7);
    EXPECT_FLOAT_EQ(Random::Range(2.0f, 2.0f), 2.0f);
    Random::Seed(7);
    float a = Random::Value();
    int b = Random::Range(0, 1000);
    Random::Seed(7);
    // The draws are repeated in the same order, as each one may move the generator on.
    EXPECT_EQ(Random::Value(), a);
    EXPECT_EQ(Random::Range(0, 1000), b);
}

TEST(RandomSource, TheFastStreamDrawsTheSameNumbersInEveryBuild) {
    // xoshiro128** after splitmix64 seeding, worked out apart from this code: a build whose
    // arithmetic differs (a wider integer, a wrong shift) would lay out other fields.
    FastRandom one(1);
    for (uint32_t expected : {0x650941bau, 0x54d30301u, 0x25d2f321u, 0x3fabdca9u, 0x2ab8e0a6u, 0xf9890067u})
        EXPECT_EQ(one(), expected);
    FastRandom zero(0);  // a zero seed still gives a state the generator moves on from
    for (uint32_t expected : {0xdec9045du, 0x9a089d75u, 0xab77d362u}) EXPECT_EQ(zero(), expected);

    FastRandom values(3);
    for (int i = 0; i < 20000; i++) {
        float f = values.Range(-2.0f, 5.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 5.0f);
    }
}

TEST(RandomSource, TheSeedStartsTheFastStreamWithoutTheTwoStreamsMovingEachOther) {
    Random::Seed(11);
    const uint32_t fastFirst = Random::Fast()(), fastSecond = Random::Fast()();
    const uint32_t shared = Random::Next();
    Random::Seed(11);
    for (int i = 0; i < 1000; i++) Random::Next();
    EXPECT_EQ(Random::Fast()(), fastFirst) << "the shared stream's draws moved the fast one";
    EXPECT_EQ(Random::Fast()(), fastSecond);
    Random::Seed(11);
    for (int i = 0; i < 1000; i++) Random::Fast()();
    EXPECT_EQ(Random::Next(), shared) << "bulk draws moved the stream the game's choices draw from";
    Random::Seed(12);
    EXPECT_NE(Random::Fast()(), fastFirst);
}

// Hands out a script of draws, so the arithmetic of Below can be followed draw by draw.
struct ScriptedDraws {
    using result_type = uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }
    std::vector<uint32_t> draws;
    size_t used = 0;
    result_type operator()() { return draws.at(used++); }
};

TEST(RandomSource, BelowRejectsTheBiasedLowDrawsAndCombinesTwoDrawsForWideRanges) {
    struct Case {
        uint64_t n;
        std::vector<uint32_t> draws;
        uint64_t expected;
        size_t used;
    } cases[] = {
        {0, {}, 0, 0},                   // an empty range draws nothing
        {1, {}, 0, 0},                   // so does a range of one
        {3, {0, 5}, 2, 2},               // 2^32 mod 3 = 1: the draw 0 would favour 0, drawn again
        {3, {1}, 1, 1},                  // the first fair draw is kept
        {10, {0xffffffffu}, 5, 1},       // the top draw is fair: 2^32 mod 10 = 6
        {uint64_t{1} << 32, {7}, 7, 1},  // a full 32-bit range takes every draw
        // Past 32 bits two draws make one; 2^64 mod (2^33 + 1) = 3 * 2^31 + 1, so a first pair
        // below that is drawn again.
        {(uint64_t{1} << 33) + 1, {0, 0, 3, 0}, (uint64_t{3} << 32) % ((uint64_t{1} << 33) + 1), 4},
    };
    for (auto& c : cases) {
        ScriptedDraws g{c.draws};
        EXPECT_EQ(Random::Below(g, c.n), c.expected) << c.n;
        EXPECT_EQ(g.used, c.used) << c.n;
    }
}

TEST(RandomSource, BelowIsUniformOverASmallRange) {
    std::mt19937 gen(99);
    std::array<int, 7> counts{};
    const int draws = 70000;
    for (int i = 0; i < draws; i++) counts[Random::Below(gen, 7)]++;
    for (int n : counts) EXPECT_NEAR(static_cast<double>(n) / draws, 1.0 / 7, 0.01);
}

}  // namespace
