#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Engine {

static Registration<Camera> cameraType("Camera", [](auto& t) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClip", &Camera::nearClip);
    t.Field("farClip", &Camera::farClip);
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize);
});

namespace {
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

}  // namespace Engine
