// Our own trigonometry: within one float step of the true value everywhere the game turns, and
// the C functions' answers at the edges (signed zeros, the quadrants of atan2, infinities, out of
// domain). That it rounds the same natively and in wasm is the web tests' native/wasm report.
#include "engine/core/Trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace Engine::Trig;

// How many floats lie between the result and the true value rounded to float.
double FloatSteps(float got, double truth) {
    const float near = static_cast<float>(truth);
    if (got == near) return 0;
    const double step = std::fabs(std::nextafter(near, std::numeric_limits<float>::infinity()) - near);
    return std::fabs(static_cast<double>(got) - truth) / step;
}

TEST(TrigTest, EveryFunctionIsWithinOneFloatStepOverTheRangesTheGameUses) {
    struct Range {
        const char* name;
        float (*ours)(float);
        double (*truth)(double);
        float from, to;
    } ranges[] = {
        {"sin", Sin, [](double x) { return std::sin(x); }, -20000, 20000},
        {"cos", Cos, [](double x) { return std::cos(x); }, -20000, 20000},
        {"tan", Tan, [](double x) { return std::tan(x); }, -1.5f, 1.5f},
        {"asin", Asin, [](double x) { return std::asin(x); }, -1, 1},
        {"acos", Acos, [](double x) { return std::acos(x); }, -1, 1},
        {"atan", Atan, [](double x) { return std::atan(x); }, -1000, 1000},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        double worst = 0;
        float at = 0;
        uint32_t state = 12345;
        for (int i = 0; i < 200000; i++) {
            state = state * 1664525u + 1013904223u;
            const float x = r.from + (r.to - r.from) * static_cast<float>(state >> 8) / 16777216.0f;
            const double steps = FloatSteps(r.ours(x), r.truth(x));
            if (steps > worst) worst = steps, at = x;
        }
        EXPECT_LE(worst, 1.0) << "at " << at;
    }
    uint32_t state = 999;
    double worst = 0;
    for (int i = 0; i < 200000; i++) {
        state = state * 1664525u + 1013904223u;
        const float y = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f * 50.0f;
        state = state * 1664525u + 1013904223u;
        const float x = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f * 50.0f;
        worst = std::max(worst, FloatSteps(Atan2(y, x), std::atan2(static_cast<double>(y), x)));
    }
    EXPECT_LE(worst, 1.0) << "atan2";
}

TEST(TrigTest, TheEdgesAnswerAsTheCFunctionsDo) {
    const float inf = std::numeric_limits<float>::infinity();
    const float pi = static_cast<float>(M_PI);
    struct Case {
        const char* what;
        float got, expected;
    } cases[] = {
        {"atan2(+0, +0)", Atan2(0.0f, 0.0f), 0.0f},
        {"atan2(+0, -0)", Atan2(0.0f, -0.0f), pi},
        {"atan2(-0, -1)", Atan2(-0.0f, -1.0f), -pi},
        {"atan2(1, 0)", Atan2(1.0f, 0.0f), pi / 2},
        {"atan2(-1, 0)", Atan2(-1.0f, 0.0f), -pi / 2},
        {"atan2(1, -1)", Atan2(1.0f, -1.0f), 3 * pi / 4},
        {"atan2(-1, -1)", Atan2(-1.0f, -1.0f), -3 * pi / 4},
        {"atan2(inf, inf)", Atan2(inf, inf), pi / 4},
        {"atan2(1, -inf)", Atan2(1.0f, -inf), pi},
        {"atan(inf)", Atan(inf), pi / 2},
        {"asin(1)", Asin(1.0f), pi / 2},
        {"acos(-1)", Acos(-1.0f), pi},
        {"acos(1)", Acos(1.0f), 0.0f},
        {"cos(0)", Cos(0.0f), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(c.got, c.expected);
    }
    EXPECT_TRUE(std::signbit(Sin(-0.0f)));
    EXPECT_TRUE(std::signbit(Tan(-0.0f)));
    EXPECT_TRUE(std::signbit(Atan2(-0.0f, 1.0f)));
    for (float nan : {Sin(inf), Cos(-inf), Tan(inf), Asin(1.5f), Acos(-1.01f), Atan2(std::nanf(""), 1.0f),
                      Sin(std::nanf(""))})
        EXPECT_TRUE(std::isnan(nan));
    // Far out the answer is still a sine and a cosine of one angle, if not an accurate one.
    float s = 0, c = 0;
    SinCos(3e9f, s, c);
    EXPECT_NEAR(s * s + c * c, 1.0f, 1e-5f);
}

}  // namespace
