// Camera: a point of view in the scene. For now it only carries its lens settings and tells which
// cameras are in play; the renderer that draws through it comes later.
//   Camera::Main() is the first camera in play whose object is tagged "MainCamera".
#pragma once

#include <vector>

#include "engine/scene/Component.h"

namespace Engine {

class Camera : public Component {
public:
    ~Camera() override;

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view's height in world units

    void OnEnabled() override;
    void OnDisabled() override;

    // Enabled cameras on shown objects, in the order they came into play.
    static const std::vector<Camera*>& AllCameras();
    // The first of AllCameras tagged "MainCamera"; null when there is none.
    static Camera* Main();

private:
    void Leave();
};

}  // namespace Engine
