// Transform: where an object is. Local position, rotation (kept as a quaternion with
// the Euler angles it was set from) and scale, relative to the parent object.
// World: +x right, +y up, +z forward. Euler (x, y, z) applies roll z, then pitch x,
// then yaw y (q = yaw * pitch * roll); a positive yaw turns +z towards +x.
#pragma once

#include "engine/core/Math.h"

namespace Engine {

class Object;

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(Object& owner) : owner(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Object& GetObject() const { return owner; }
    Transform* Parent() const;
    // worldStays keeps the world pose; otherwise the local values are kept.
    void SetParent(Transform* parent, bool worldStays = true);
    int ChildCount() const;
    Transform* GetChild(int index) const;
    Transform* Find(const char* childName) const;

    Vec3 LocalPosition() const { return localPosition; }
    void SetLocalPosition(Vec3 p) { localPosition = p; }
    Quat LocalRotation() const { return localRotation; }
    void SetLocalRotation(Quat q);
    // The angles last set, when the rotation has not changed since; else derived, in [0, 360).
    Vec3 LocalEulerAngles() const { return localEuler; }
    void SetLocalEulerAngles(Vec3 degrees);
    Vec3 LocalScale() const { return localScale; }
    void SetLocalScale(Vec3 s) { localScale = s; }

    Vec3 Position() const;
    void SetPosition(Vec3 p);
    Quat Rotation() const;
    void SetRotation(Quat q);
    Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::Euler(degrees)); }
    Vec3 LossyScale() const;

    Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
    Vec3 Right() const { return Rotation() * Vec3::Right(); }
    Vec3 Up() const { return Rotation() * Vec3::Up(); }
    void SetForward(Vec3 forward);
    void Rotate(Vec3 eulerDegrees, Space relativeTo = Space::Self);
    void Rotate(Vec3 axis, float degrees, Space relativeTo = Space::Self);
    void LookAt(Vec3 worldTarget, Vec3 up = Vec3::Up());
    void SetPositionAndRotation(Vec3 p, Quat q);

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return Rotation().Inverse() * world; }
    Mat4 LocalToWorld() const;
    Mat4 WorldToLocal() const { return LocalToWorld().Inverse(); }

private:
    Object& owner;
    Vec3 localPosition;
    Quat localRotation;
    Vec3 localEuler;
    Vec3 localScale = Vec3::One();
};

}  // namespace Engine
