#include "engine/core/Math.h"
#include "engine/core/Trig.h"

namespace Engine {

float Repeat360(float d) {
    // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 on the next line.
    float r = std::fmod(d, 360.0f);
    if (r < 0) r += 360.0f;
    // Adding 360 to a tiny negative such as -1e-9 rounds to exactly 360 in float; this turns it
    // into 0 and keeps the upper bound excluded.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

float DeltaAngle(float a, float b) {
    // From 350 to 10 the wrap of -340 gives 20; from 10 to 350 it gives 340, which becomes -20. A
    // half turn comes out as +180 in both directions.
    float d = Repeat360(b - a);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float LerpAngle(float a, float b, float t) {
    // The result is not wrapped: halfway from 350 to 10 is 360, not 0.
    return a + DeltaAngle(a, b) * Clamp01(t);
}

float MoveTowards(float current, float target, float maxDelta) {
    // Returning the target itself once it is within one step prevents overshooting and swinging
    // around it.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vec2 Vec2::Normalized() const {
    float m = Magnitude();
    return m > 0.00001f ? *this / m : Vec2{};
}

Vec2 Vec2::ClampMagnitude(Vec2 v, float maxLength) {
    float sq = v.SqrMagnitude();
    // For (3, 4) and a limit of 2, 25 exceeds 4, so the unit vector (0.6, 0.8) is scaled to (1.2,
    // 1.6).
    if (sq > maxLength * maxLength) return v.Normalized() * maxLength;
    return v;
}

Vec3 Vec3::Normalized() const {
    float m = Magnitude();
    return m > 0.00001f ? *this / m : Vec3{};
}

float Vec3::Angle(Vec3 from, Vec3 to) {
    float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    float c = Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return Engine::Trig::Acos(c) * Rad2Deg;
}

float Vec3::SignedAngle(Vec3 from, Vec3 to, Vec3 axis) {
    float angle = Angle(from, to);
    float s = Dot(axis, Cross(from, to));
    // From +z to +x about +y gives +90, and the reverse gives -90. When s is zero, as for opposite
    // vectors, the angle stays positive.
    return s < 0 ? -angle : angle;
}

Vec3 Vec3::Slerp(Vec3 a, Vec3 b, float t) {
    t = Clamp01(t);
    float la = a.Magnitude(), lb = b.Magnitude();
    if (la < 1e-6f || lb < 1e-6f) return Lerp(a, b, t);
    Vec3 na = a / la, nb = b / lb;
    float c = Clamp(Dot(na, nb), -1.0f, 1.0f);
    float omega = Engine::Trig::Acos(c);
    float length = la + (lb - la) * t;
    if (omega < 1e-5f) return Lerp(na, nb, t).Normalized() * length;
    Vec3 dir;
    if (Pi - omega < 1e-4f) {
        // Opposite directions: turn about any axis perpendicular to a.
        Vec3 axis = Cross(na, Vec3::Up());
        if (axis.SqrMagnitude() < 1e-8f) axis = Cross(na, Vec3::Right());
        dir = Quat::AngleAxis(omega * t * Rad2Deg, axis.Normalized()) * na;
    } else {
        float so = Engine::Trig::Sin(omega);
        dir = na * (Engine::Trig::Sin((1 - t) * omega) / so) + nb * (Engine::Trig::Sin(t * omega) / so);
    }
    return dir.Normalized() * length;
}

Vec3 Vec3::MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float m = d.Magnitude();
    // The zero test still matters when maxDelta is negative, since the division below would
    // otherwise be by zero.
    if (m <= maxDelta || m == 0.0f) return target;
    return current + d / m * maxDelta;
}

Vec3 Vec3::ClampMagnitude(Vec3 v, float maxLength) {
    if (v.SqrMagnitude() > maxLength * maxLength) return v.Normalized() * maxLength;
    return v;
}

Vec3 Vec3::ProjectOnPlane(Vec3 v, Vec3 n) {
    float sq = n.SqrMagnitude();
    if (sq < 1e-15f) return v;
    // Dividing by the squared length lets n have any usable length: v = (1, 2, 3) with n = (0, 2,
    // 0) subtracts n * (4 / 4) and leaves (1, 0, 3).
    return v - n * (Dot(v, n) / sq);
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.Normalized();
    float h = degrees * Deg2Rad * 0.5f;
    float s = Engine::Trig::Sin(h);
    return {n.x * s, n.y * s, n.z * s, Engine::Trig::Cos(h)};
}

Quat Quat::Euler(Vec3 d) {
    Quat yaw = AngleAxis(d.y, {0, 1, 0});
    Quat pitch = AngleAxis(d.x, {1, 0, 0});
    Quat roll = AngleAxis(d.z, {0, 0, 1});
    return yaw * pitch * roll;
}

Quat Quat::operator*(const Quat& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    // Expanded form of q * v * conjugate(q), valid for unit quaternions only. For 90 degrees about
    // +y and v = +z, t is (1.414, 0, 0), t * w adds (1, 0, 0) and the last cross product adds (0,
    // 0, -1), giving +x.
    Vec3 t = Vec3::Cross(u, v) * 2.0f;
    return v + t * w + Vec3::Cross(u, t);
}

Quat Quat::Normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f) return Identity();
    return {x / m, y / m, z / m, w / m};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    if (f.SqrMagnitude() == 0) return Identity();
    Vec3 r = Vec3::Cross(up, f).Normalized();
    if (r.SqrMagnitude() == 0) {
        // Looking straight along up: any right vector will do.
        r = Vec3::Cross(Vec3::Forward(), f).Normalized();
        // Reached when forward and up both lie along the z axis, so neither cross product gives a
        // direction.
        if (r.SqrMagnitude() == 0) r = Vec3::Right();
    }
    Vec3 u = Vec3::Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // The four branches solve for a component that is large enough to divide by; s is four times
    // that component. For a half turn about y the diagonal is (-1, 1, -1), so the m11 branch runs
    // with s = 4 and y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
    t = Clamp01(t);
    float c = Dot(a, b);
    if (c < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    if (c > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
            .Normalized();
    }
    float omega = Engine::Trig::Acos(c), so = Engine::Trig::Sin(omega);
    float wa = Engine::Trig::Sin((1 - t) * omega) / so, wb = Engine::Trig::Sin(t * omega) / so;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float Quat::Angle(Quat a, Quat b) {
    float d = std::fabs(Dot(a, b));
    if (d > 1.0f - 1e-6f) return 0.0f;
    return Engine::Trig::Acos(std::min(d, 1.0f)) * 2.0f * Rad2Deg;
}

Vec3 Quat::EulerAngles() const {
    // Inverse of yaw * pitch * roll: pitch from the forward axis's height, yaw from
    // its ground direction, roll from the up axis.
    Quat q = Normalized();
    float sinPitch = -2.0f * (q.y * q.z - q.w * q.x);
    sinPitch = Clamp(sinPitch, -1.0f, 1.0f);
    float pitch, yaw, roll;
    if (std::fabs(sinPitch) > 0.99999f) {
        pitch = Engine::Trig::Asin(sinPitch);
        yaw = Engine::Trig::Atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
        roll = 0.0f;
    } else {
        pitch = Engine::Trig::Asin(sinPitch);
        yaw = Engine::Trig::Atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        roll = Engine::Trig::Atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    }
    return {Repeat360(pitch * Rad2Deg), Repeat360(yaw * Rad2Deg), Repeat360(roll * Rad2Deg)};
}

Mat4 Mat4::TRS(Vec3 t, Quat q, Vec3 s) {
    Mat4 r;
    // The columns are the rotated axes, each scaled by its own factor, so a point is scaled first,
    // then rotated, then moved by t.
    Vec3 cx = q * Vec3{1, 0, 0} * s.x, cy = q * Vec3{0, 1, 0} * s.y, cz = q * Vec3{0, 0, 1} * s.z;
    r.m[0] = cx.x;
    r.m[1] = cx.y;
    r.m[2] = cx.z;
    r.m[3] = 0;
    r.m[4] = cy.x;
    r.m[5] = cy.y;
    r.m[6] = cy.z;
    r.m[7] = 0;
    r.m[8] = cz.x;
    r.m[9] = cz.y;
    r.m[10] = cz.z;
    r.m[11] = 0;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    r.m[15] = 1;
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += At(row, k) * o.At(k, c);
            r.At(row, c) = s;
        }
    return r;
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
    Vec4 v = *this * Vec4{p.x, p.y, p.z, 1};
    // Divides by w only for projective results; affine matrices give w = 1 and skip it, and a w
    // near zero is left undivided.
    if (std::fabs(v.w) > 1e-12f && std::fabs(v.w - 1.0f) > 1e-7f) return {v.x / v.w, v.y / v.w, v.z / v.w};
    return {v.x, v.y, v.z};
}

Vec4 Mat4::operator*(Vec4 v) const {
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z + At(0, 3) * v.w,
            At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z + At(1, 3) * v.w,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z + At(2, 3) * v.w,
            At(3, 0) * v.x + At(3, 1) * v.y + At(3, 2) * v.z + At(3, 3) * v.w};
}

Vec3 Mat4::MultiplyVector(Vec3 v) const {
    // Leaves out the fourth column, so directions and offsets are not moved by the translation.
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z,
            At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z};
}

// Perspective and view matrices produce OpenGL clip space (right-handed view, z into -1..1);
// the world's +z forward is mapped to the view's -z by LookAt.
Mat4 Mat4::Perspective(float fovY, float aspect, float n, float f) {
    Mat4 r;
    float t = 1.0f / Engine::Trig::Tan(fovY * Deg2Rad * 0.5f);
    for (float& v : r.m) v = 0;
    r.At(0, 0) = t / aspect;
    r.At(1, 1) = t;
    r.At(2, 2) = -(f + n) / (f - n);
    r.At(2, 3) = -2.0f * f * n / (f - n);
    r.At(3, 2) = -1.0f;
    return r;
}

Mat4 Mat4::Orthographic(float l, float rt, float b, float t, float n, float f) {
    Mat4 r;
    r.At(0, 0) = 2.0f / (rt - l);
    r.At(1, 1) = 2.0f / (t - b);
    r.At(2, 2) = -2.0f / (f - n);
    // The offset centres the range: for l = 0 and rt = 800, x = 0 maps to -1 and x = 800 to 1.
    r.At(0, 3) = -(rt + l) / (rt - l);
    r.At(1, 3) = -(t + b) / (t - b);
    r.At(2, 3) = -(f + n) / (f - n);
    return r;
}

Mat4 Mat4::LookAt(Vec3 eye, Vec3 target, Vec3 up) {
    // The world is left-handed (x right, y up, z forward); flipping x makes a right-handed
    // view basis whose -z looks at the target.
    Vec3 f = (target - eye).Normalized();
    Vec3 r = Vec3::Cross(up, f).Normalized();  // world right
    Vec3 u = Vec3::Cross(f, r);
    Mat4 m;
    m.At(0, 0) = r.x;
    m.At(0, 1) = r.y;
    m.At(0, 2) = r.z;
    m.At(0, 3) = -Vec3::Dot(r, eye);
    m.At(1, 0) = u.x;
    m.At(1, 1) = u.y;
    m.At(1, 2) = u.z;
    m.At(1, 3) = -Vec3::Dot(u, eye);
    // The negated forward row gives points ahead of the eye a negative view z, and is why the
    // translation in this row is +Dot(f, eye) while the other two are negative.
    m.At(2, 0) = -f.x;
    m.At(2, 1) = -f.y;
    m.At(2, 2) = -f.z;
    m.At(2, 3) = Vec3::Dot(f, eye);
    return m;
}

Mat4 Mat4::Inverse() const {
    // Builds the adjugate from cofactors, then divides by the determinant. No affine shortcut is
    // taken, so projection matrices can be inverted too.
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // A singular matrix, such as one with a zero scale, yields the identity rather than
    // infinities.
    if (std::fabs(det) < 1e-20f) return r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

}  // namespace Engine
