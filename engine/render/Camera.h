// Camera: a point of view in the scene — its lens settings, which cameras are in play, and the
// projection between the world and the screen that the renderer and game code share.
//   Camera::Main() is the first camera in play whose object is tagged "MainCamera".
//
// Projection conventions (one set, so that what is drawn and what code computes agree):
//   - World: +x right, +y up, +z forward. The camera looks along its transform's forward (+z)
//     with its transform's up as up; its scale plays no part.
//   - ViewMatrix(): world to view space as OpenGL has it — right-handed, the camera at the
//     origin looking down -z, +x right, +y up (Mat4::LookAt).
//   - ProjectionMatrix(aspect): view to OpenGL clip space, z in -1..1 after the divide
//     (Mat4::Perspective with the vertical fieldOfView, or Mat4::Orthographic with
//     orthographicSize as half the height). aspect = width / height.
//   - Screen points: pixels with the origin at the bottom-left corner and y up, over
//     Screen::Width() x Screen::Height() unless a size is passed (a scaled render target).
//     Their z is the distance in world units in front of the camera along its forward axis;
//     a point behind the camera has z < 0 and its x and y come out mirrored, as any
//     perspective projection gives them, so callers that care test z first.
#pragma once

#include <vector>

#include "engine/core/Math.h"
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

    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix(float aspect) const;
    // Screen::Width() / Screen::Height().
    static float ScreenAspect();
    Vec3 WorldToScreenPoint(Vec3 world) const;
    Vec3 WorldToScreenPoint(Vec3 world, Vec2 screenSize) const;
    // The world point at depth screen.z in front of the camera that projects to (x, y).
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 ScreenToWorldPoint(Vec3 screen, Vec2 screenSize) const;

    // Enabled cameras on shown objects, in the order they came into play.
    static const std::vector<Camera*>& AllCameras();
    // The first of AllCameras tagged "MainCamera"; null when there is none.
    static Camera* Main();

private:
    void Leave();
};

}  // namespace Engine
