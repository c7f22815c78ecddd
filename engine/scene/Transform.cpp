#include "engine/scene/Transform.h"

#include "engine/core/Assert.h"
#include "engine/scene/Object.h"

namespace Engine {

Transform* Transform::Parent() const {
    Object* p = owner.Parent();
    return p ? &p->GetTransform() : nullptr;
}

void Transform::SetParent(Transform* parent, bool worldStays) {
    owner.SetParent(parent ? &parent->GetObject() : nullptr, worldStays);
}

int Transform::ChildCount() const {
    return static_cast<int>(owner.Children().size());
}

Transform* Transform::GetChild(int index) const {
    const auto& c = owner.Children();
    VERDALITH_ASSERT(index >= 0 && index < static_cast<int>(c.size()),
                     "GetChild takes an index below ChildCount()");
    if (index < 0 || index >= static_cast<int>(c.size())) return nullptr;
    return &c[static_cast<size_t>(index)]->GetTransform();
}

Transform* Transform::Find(const char* childName) const {
    Object* c = owner.FindChild(childName);
    return c ? &c->GetTransform() : nullptr;
}

void Transform::SetLocalRotation(Quat q) {
    localRotation = q.Normalized();
    localEuler = localRotation.EulerAngles();
}

// The angles are stored as given, so 450 degrees reads back as 450 although the rotation is that
// of 90.
void Transform::SetLocalEulerAngles(Vec3 degrees) {
    localEuler = degrees;
    localRotation = Quat::Euler(degrees);
}

Vec3 Transform::Position() const {
    const Transform* p = Parent();
    return p ? p->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vec3 world) {
    const Transform* p = Parent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quat Transform::Rotation() const {
    const Transform* p = Parent();
    return p ? p->Rotation() * localRotation : localRotation;
}

void Transform::SetRotation(Quat q) {
    const Transform* p = Parent();
    // World rotation is parent * local, so the local one is the parent's inverse * world.
    SetLocalRotation(p ? p->Rotation().Inverse() * q : q);
}

// Multiplied axis by axis, ignoring the rotations in between: a scale of 3 under a parent of 2
// gives 6.
Vec3 Transform::LossyScale() const {
    const Transform* p = Parent();
    return p ? Vec3::Scale(p->LossyScale(), localScale) : localScale;
}

void Transform::SetForward(Vec3 forward) {
    // A vector shorter than about 1e-6 gives no direction to face, so the rotation stays as it
    // was.
    if (forward.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quat::LookRotation(forward, Vec3::Up()));
}

void Transform::Rotate(Vec3 eulerDegrees, Space relativeTo) {
    Quat r = Quat::Euler(eulerDegrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (relativeTo == Space::Self)
        SetLocalRotation(localRotation * r);
    else
        SetRotation(r * Rotation());
}

void Transform::Rotate(Vec3 axis, float degrees, Space relativeTo) {
    Quat r = Quat::AngleAxis(degrees, axis);
    if (relativeTo == Space::Self)
        SetLocalRotation(localRotation * r);
    else
        SetRotation(r * Rotation());
}

void Transform::LookAt(Vec3 worldTarget, Vec3 up) {
    Vec3 d = worldTarget - Position();
    if (d.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quat::LookRotation(d, up));
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    // Scale, then rotate, then move: with no rotation, scale 2 and position 5, a local x of 1
    // becomes 7 in the parent's space.
    Vec3 p = localRotation * Vec3::Scale(localScale, local) + localPosition;
    const Transform* parent = Parent();
    return parent ? parent->TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    // The outermost parent is undone first, the reverse of TransformPoint.
    const Transform* parent = Parent();
    Vec3 p = parent ? parent->InverseTransformPoint(world) : world;
    Vec3 q = localRotation.Inverse() * (p - localPosition);
    // An axis scaled to 0 has lost its coordinate; it comes back as 0 instead of infinity or NaN.
    auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    return {safeDiv(q.x, localScale.x), safeDiv(q.y, localScale.y), safeDiv(q.z, localScale.z)};
}

Mat4 Transform::LocalToWorld() const {
    Mat4 local = Mat4::TRS(localPosition, localRotation, localScale);
    const Transform* parent = Parent();
    return parent ? parent->LocalToWorld() * local : local;
}

}  // namespace Engine
