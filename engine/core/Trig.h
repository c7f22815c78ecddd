// Trigonometry that rounds the same on every target. The C libraries we ship on (glibc natively,
// musl in the browser build, Bionic on phones) round sin, cos, tan, atan2, asin and acos
// differently in the last bit, and the simulation feeds such results back into itself (rotations,
// steering, the camera's glide), so a seed or a recording would drift apart between builds.
// These use only IEEE-exact operations (+ - * / sqrt, rounding to an integer) in double and round
// once to float: the same bits everywhere, within one float ulp of the true value.
//
// exp, pow, log, fmod and sqrt already agree across those libraries and stay with <cmath>.
#pragma once

namespace Engine::Trig {

float Sin(float radians);
float Cos(float radians);
// Both at once, sharing the range reduction.
void SinCos(float radians, float& sin, float& cos);
float Tan(float radians);
// The angle of (x, y) in [-pi, pi], with the signs of zero and infinity handled as atan2 does.
float Atan2(float y, float x);
float Atan(float x);
// Not a number outside [-1, 1], as the C functions.
float Asin(float x);
float Acos(float x);

}  // namespace Engine::Trig
