// GLRenderer's shadow pass: an orthographic sun view over the ground the camera sees, and the
// depth map the lit programs sample, of the casters inside that view.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"

namespace Engine {

namespace GLPasses {

namespace {

// The lowest ground a view is cut off at: what lies below it receives no shadow anyone sees.
constexpr float FloorY = -1.0f;
// How far from the eye shadows are drawn; past this, a view that reaches the horizon would
// spread the map's texels over ground too distant to show them.
constexpr float ShadowDistance = 60.0f;
// Room around the seen ground for what casts onto it from just outside.
constexpr float CasterMargin = 2.0f;

}  // namespace

// An orthographic sun view over the ground the camera sees (its view cut at the floor and at
// the shadow distance), snapped to whole texels and sized in whole metres, so that the shadows'
// edges stay still while the camera glides.
Mat4 SunView(const Camera& camera, const View& v, Vec3 sun, float aspect, int mapSize) {
    (void)aspect;
    Vec3 up = std::fabs(sun.y) > 0.99f ? Vec3::Forward() : Vec3::Up();
    Vec3 f = sun;
    Vec3 r = Vec3::Cross(up, f).Normalized();
    Vec3 u = Vec3::Cross(f, r);

    const Mat4 inverse = v.viewProjection.Inverse();
    const float nearD = camera.orthographic ? 0.0f : camera.nearClip;
    const float farD = std::max(camera.farClip, nearD + 1e-3f);
    const float t = Clamp01((ShadowDistance - nearD) / (farD - nearD));
    float minR = 1e30f, maxR = -1e30f, minU = 1e30f, maxU = -1e30f, minF = 1e30f, maxF = -1e30f;
    auto take = [&](Vec3 p) {
        const float pr = Vec3::Dot(p, r), pu = Vec3::Dot(p, u), pf = Vec3::Dot(p, f);
        minR = std::min(minR, pr);
        maxR = std::max(maxR, pr);
        minU = std::min(minU, pu);
        maxU = std::max(maxU, pu);
        minF = std::min(minF, pf);
        maxF = std::max(maxF, pf);
    };
    for (int i = 0; i < 4; i++) {
        const float x = i % 2 ? 1.0f : -1.0f, y = i / 2 ? 1.0f : -1.0f;
        const Vec3 a = inverse.MultiplyPoint({x, y, -1}), b = inverse.MultiplyPoint({x, y, 1});
        Vec3 end = a + (b - a) * t;
        // A ray into the ground stops there.
        if (end.y < FloorY && a.y > FloorY) end = a + (end - a) * ((a.y - FloorY) / (a.y - end.y));
        take(a);
        take(end);
    }
    // Whole metres, so the size only steps as the view turns, and a square texel grid; the
    // centre then moves in whole texels.
    const float half =
        Clamp(std::ceil(std::max(maxR - minR, maxU - minU) * 0.5f + CasterMargin), 6.0f, 90.0f);
    const float texel = 2 * half / static_cast<float>(mapSize);
    const float fr = std::round((minR + maxR) * 0.5f / texel) * texel;
    const float fu = std::round((minU + maxU) * 0.5f / texel) * texel;
    // The box starts well towards the sun, so that tall casters beside the view still cast, and
    // reaches past the lowest ground seen.
    const float depth = (maxF - minF) + half * 3 + CasterMargin;
    Vec3 focus = r * fr + u * fu + f * minF;
    Vec3 eye = focus - sun * (half * 3);
    Mat4 lightView = Mat4::LookAt(eye, focus, up);
    Mat4 lightProjection = Mat4::Orthographic(-half, half, -half, half, 0.1f, depth);
    return lightProjection * lightView;
}

}  // namespace GLPasses

void Renderer::GL::DrawShadowMap(Renderer& r, const View& view) {
    GL& g = *this;
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    glViewport(0, 0, g.shadowSize, g.shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Only the faces turned from the sun: a closed caster's far side gives the same outline,
    // and the ground, facing the sun, draws nothing at all (it has nothing under it to shade).
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    DrawMeshCasters(r, view);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
}

}  // namespace Engine
