#include "engine/core/Trig.h"

#include <cmath>
#include <limits>

namespace Engine::Trig {

namespace {

constexpr double HalfPi = 1.57079632679489661923;
constexpr double TwoOverPi = 0.63661977236758134308;
// pi/2 split in two: the first part has few enough bits that k * part is exact for any k a
// float argument needs; the second carries the rest.
constexpr double HalfPiHigh = 1.57079632673412561417e+00;
constexpr double HalfPiLow = 6.07710050650619224932e-11;

// Taylor series on [-pi/4, pi/4]; the first omitted terms are below 1e-11, far under a float ulp.
double SinPoly(double r) {
    const double r2 = r * r;
    return r + r * r2 *
                   (-1.0 / 6 +
                    r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800)))));
}

double CosPoly(double r) {
    const double r2 = r * r;
    return 1.0 + r2 * (-0.5 + r2 * (1.0 / 24 +
                                    r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 +
                                                                                 r2 * (1.0 / 479001600))))));
}

// x = k * pi/2 + r with |r| <= pi/4 (a little more far from zero); returns k mod 4.
int Reduce(double x, double& r) {
    // Far out the split constant's error would grow past the result itself. Nothing in the game
    // turns that far; the remainder keeps the answer a sine at least, if not an accurate one.
    if (std::fabs(x) > 1e6) x = std::fmod(x, 4.0 * HalfPi);
    const double k = std::nearbyint(x * TwoOverPi);
    r = (x - k * HalfPiHigh) - k * HalfPiLow;
    return static_cast<int>(static_cast<long long>(std::fmod(k, 4.0) + 4.0) & 3);
}

void SinCosDouble(double x, double& s, double& c) {
    double r = 0;
    const int q = Reduce(x, r);
    const double ps = SinPoly(r), pc = CosPoly(r);
    switch (q) {
        case 0:
            s = ps, c = pc;
            break;
        case 1:
            s = pc, c = -ps;
            break;
        case 2:
            s = -ps, c = -pc;
            break;
        default:
            s = -pc, c = ps;
            break;
    }
}

// atan on [0, 1]: two half-angle steps bring the argument under tan(pi/16) ~ 0.199, where the
// series' first omitted term is below 1e-13.
double AtanUnit(double a) {
    for (int i = 0; i < 2; i++) a = a / (1.0 + std::sqrt(1.0 + a * a));
    const double a2 = a * a;
    const double series =
        a *
        (1.0 + a2 * (-1.0 / 3 +
                     a2 * (1.0 / 5 +
                           a2 * (-1.0 / 7 +
                                 a2 * (1.0 / 9 + a2 * (-1.0 / 11 + a2 * (1.0 / 13 + a2 * (-1.0 / 15))))))));
    return 4.0 * series;
}

// atan2 for y >= 0, x >= 0 (either may be infinite, not both zero).
double AtanQuadrant(double y, double x) {
    if (std::isinf(y) && std::isinf(x)) return HalfPi * 0.5;
    if (y <= x) return AtanUnit(y / x);
    return HalfPi - AtanUnit(x / y);
}

double Atan2Double(double y, double x) {
    const bool negativeY = std::signbit(y), negativeX = std::signbit(x);
    const double ay = std::fabs(y), ax = std::fabs(x);
    double a = 0;
    if (ay == 0.0)
        a = 0.0;
    else if (ax == 0.0)
        a = HalfPi;
    else
        a = AtanQuadrant(ay, ax);
    if (negativeX) a = 2.0 * HalfPi - a;
    return negativeY ? -a : a;
}

bool NonFinite(float x) {
    return !std::isfinite(x);
}

}  // namespace

void SinCos(float radians, float& sin, float& cos) {
    if (NonFinite(radians)) {
        sin = cos = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    double s = 0, c = 0;
    SinCosDouble(radians, s, c);
    sin = static_cast<float>(s);
    cos = static_cast<float>(c);
}

float Sin(float radians) {
    // sin(-0) is -0, which the reduction would turn into +0.
    if (radians == 0.0f) return radians;
    float s = 0, c = 0;
    SinCos(radians, s, c);
    return s;
}

float Cos(float radians) {
    float s = 0, c = 0;
    SinCos(radians, s, c);
    return c;
}

float Tan(float radians) {
    if (radians == 0.0f) return radians;
    if (NonFinite(radians)) return std::numeric_limits<float>::quiet_NaN();
    double s = 0, c = 0;
    SinCosDouble(radians, s, c);
    return static_cast<float>(s / c);
}

float Atan2(float y, float x) {
    if (std::isnan(y) || std::isnan(x)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(Atan2Double(y, x));
}

float Atan(float x) {
    return Atan2(x, 1.0f);
}

float Asin(float x) {
    if (!(x >= -1.0f && x <= 1.0f)) return std::numeric_limits<float>::quiet_NaN();
    const double d = x;
    return static_cast<float>(Atan2Double(d, std::sqrt((1.0 - d) * (1.0 + d))));
}

float Acos(float x) {
    if (!(x >= -1.0f && x <= 1.0f)) return std::numeric_limits<float>::quiet_NaN();
    const double d = x;
    return static_cast<float>(Atan2Double(std::sqrt((1.0 - d) * (1.0 + d)), d));
}

}  // namespace Engine::Trig
