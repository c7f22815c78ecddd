#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/Report.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIDrawList.h"

namespace Engine {

static Registration<Camera> cameraType("Camera", [](auto& t) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClip", &Camera::nearClip);
    t.Field("farClip", &Camera::farClip);
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize);
});

namespace {
// Where the view ended up: the camera follows the player, so two runs that played alike agree.
ReportProvider cameraReport([](nlohmann::json& j) {
    if (const Camera* camera = Camera::Main()) {
        Vec3 p = camera->GetTransform().Position();
        j["cameraPosition"] = {p.x, p.y, p.z};
    }
});

// World panels are placed for the main camera.
const bool panelEye = [] {
    UIDrawListBuilder::SetEyeSource([]() -> std::optional<WorldEye> {
        const Camera* camera = Camera::Main();
        if (!camera) return std::nullopt;
        return WorldEye{[camera](Vec3 p) { return camera->WorldToScreenPoint(p); },
                        camera->GetTransform().Right(), camera->nearClip};
    });
    return true;
}();

// Never freed: cameras held by the world may be destroyed after other statics at exit.
std::vector<Camera*>& InPlay() {
    static auto* cameras = new std::vector<Camera*>();
    return *cameras;
}
}  // namespace

// The host disables a component before destroying it, so this only matters for one that never left
// play the ordinary way; the list must never hold a freed camera.
Camera::~Camera() {
    Leave();
}

void Camera::OnEnabled() {
    auto& cameras = InPlay();
    if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) cameras.push_back(this);
}

void Camera::OnDisabled() {
    Leave();
}

void Camera::Leave() {
    auto& cameras = InPlay();
    cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

const std::vector<Camera*>& Camera::AllCameras() {
    return InPlay();
}

Camera* Camera::Main() {
    for (Camera* c : InPlay())
        if (c->GetObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

// ---- Camera: projection ------------------------------------------------------------

Mat4 Camera::ViewMatrix() const {
    const Transform& t = GetTransform();
    Quat r = t.Rotation();
    Vec3 eye = t.Position();
    return Mat4::LookAt(eye, eye + r * Vec3::Forward(), r * Vec3::Up());
}

// Lens values come from scene data; a zero size or field of view, a flat frustum or a bad aspect
// would put infinities into every projected point, so they are bent just far enough to stay finite.
Mat4 Camera::ProjectionMatrix(float aspect) const {
    if (!std::isfinite(aspect) || aspect <= 0) aspect = 1;
    float n = nearClip, f = farClip;
    if (orthographic) {
        float half = std::max(orthographicSize, 1e-4f);
        if (!(f > n)) f = n + 1;
        return Mat4::Orthographic(-half * aspect, half * aspect, -half, half, n, f);
    }
    n = std::max(n, 1e-4f);
    if (!(f > n)) f = n + 1;
    float fov = std::isfinite(fieldOfView) ? Clamp(fieldOfView, 0.01f, 179.0f) : 60.0f;
    return Mat4::Perspective(fov, aspect, n, f);
}

float Camera::ScreenAspect() {
    return static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height());
}

namespace {
Vec2 CurrentScreen() {
    return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}
// A render target is at least one pixel each way; below that the pixel scale is meaningless.
Vec2 Usable(Vec2 size) {
    return {std::isfinite(size.x) ? std::max(size.x, 1.0f) : 1.0f,
            std::isfinite(size.y) ? std::max(size.y, 1.0f) : 1.0f};
}
}  // namespace

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    return WorldToScreenPoint(world, CurrentScreen());
}

Vec3 Camera::WorldToScreenPoint(Vec3 world, Vec2 size) const {
    size = Usable(size);
    Vec4 view = ViewMatrix() * Vec4{world.x, world.y, world.z, 1};
    Vec4 clip = ProjectionMatrix(size.x / size.y) * view;
    // On the camera's own plane a perspective point has no screen position; a tiny w keeps the
    // result finite (far off screen) instead of dividing by zero.
    float w = clip.w;
    if (std::fabs(w) < 1e-12f) w = std::signbit(w) ? -1e-12f : 1e-12f;
    float ndcX = clip.x / w, ndcY = clip.y / w;
    return {(ndcX * 0.5f + 0.5f) * size.x, (ndcY * 0.5f + 0.5f) * size.y, -view.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    return ScreenToWorldPoint(screen, CurrentScreen());
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen, Vec2 size) const {
    size = Usable(size);
    Mat4 p = ProjectionMatrix(size.x / size.y);
    float ndcX = screen.x / size.x * 2.0f - 1.0f, ndcY = screen.y / size.y * 2.0f - 1.0f;
    float depth = screen.z;
    // Inverting the projection for a known depth: perspective divides x and y by the depth,
    // the orthographic projection only scales and shifts them.
    float viewX, viewY;
    if (orthographic) {
        viewX = (ndcX - p.At(0, 3)) / p.At(0, 0);
        viewY = (ndcY - p.At(1, 3)) / p.At(1, 1);
    } else {
        viewX = ndcX * depth / p.At(0, 0);
        viewY = ndcY * depth / p.At(1, 1);
    }
    const Transform& t = GetTransform();
    return t.Position() + t.Rotation() * Vec3{viewX, viewY, depth};
}

}  // namespace Engine
