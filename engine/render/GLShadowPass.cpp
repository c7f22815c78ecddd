// GLRenderer's shadow pass: an orthographic sun view around what the camera sees, and the
// depth map the lit programs sample.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"

namespace Engine {

namespace GLPasses {

// An orthographic sun view around where the camera looks, snapped to whole shadow-map texels
// so that the shadows' edges stay still while the camera glides.
Mat4 SunView(const Camera& camera, const View& v, Vec3 sun, float aspect, int mapSize) {
    Vec3 focus;
    float distance;
    if (v.forward.y < -0.05f) {
        distance = std::min(-v.eye.y / v.forward.y, camera.farClip);
        focus = v.eye + v.forward * distance;
    } else {
        distance = 20;
        focus = v.eye + v.forward * distance;
    }
    float radius;
    if (camera.orthographic)
        radius = camera.orthographicSize * std::max(aspect, 1.0f) * 1.5f;
    else
        radius = distance * std::tan(camera.fieldOfView * Deg2Rad * 0.5f) * std::max(aspect, 1.0f) * 1.6f;
    radius = Clamp(radius, 6.0f, 90.0f);
    Vec3 up = std::fabs(sun.y) > 0.99f ? Vec3::Forward() : Vec3::Up();
    Vec3 f = sun;
    Vec3 r = Vec3::Cross(up, f).Normalized();
    Vec3 u = Vec3::Cross(f, r);
    float texel = 2 * radius / static_cast<float>(mapSize);
    float fr = std::round(Vec3::Dot(focus, r) / texel) * texel;
    float fu = std::round(Vec3::Dot(focus, u) / texel) * texel;
    float ff = Vec3::Dot(focus, f);
    focus = r * fr + u * fu + f * ff;
    Vec3 eye = focus - sun * (radius * 3);
    Mat4 lightView = Mat4::LookAt(eye, focus, up);
    Mat4 lightProjection = Mat4::Orthographic(-radius, radius, -radius, radius, 0.1f, radius * 6);
    return lightProjection * lightView;
}

}  // namespace GLPasses

void Renderer::GL::DrawShadowMap(Renderer& r, const View& view) {
    GL& g = *this;
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    glViewport(0, 0, g.shadowSize, g.shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    DrawMeshCasters(r, view);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace Engine
