#include "src/farm/OccluderFade.h"

#include <algorithm>
#include <cmath>

#include "engine/render/MeshLibrary.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "src/farm/CameraScript.h"
#include "src/mowing/Lawnmower.h"

namespace Verdalith {

using Engine::Vec3;

namespace {

Engine::Registration<OccluderFade> occluderFadeType("OccluderFade", [](auto& t) {
    t.Field("fadedTo", &OccluderFade::fadedTo);
    t.Field("fadeTime", &OccluderFade::fadeTime);
    t.Field("radius", &OccluderFade::radius);
    t.Field("lookHeight", &OccluderFade::lookHeight);
});

bool PartOf(const Engine::Object& o, const Engine::Object& root) {
    for (const Engine::Object* p = &o; p; p = p->Parent())
        if (p == &root) return true;
    return false;
}

// Slab test of the segment a + t(b - a), t in [0, 1], against the box [lo, hi].
bool SegmentMeetsBox(Vec3 a, Vec3 b, Vec3 lo, Vec3 hi) {
    float t0 = 0, t1 = 1;
    const float from[3] = {a.x, a.y, a.z}, d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; k++) {
        if (std::fabs(d[k]) < 1e-8f) {
            if (from[k] < l[k] || from[k] > h[k]) return false;
            continue;
        }
        float u = (l[k] - from[k]) / d[k], v = (h[k] - from[k]) / d[k];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

bool OccluderFade::Blocks(const Engine::MeshRenderer& renderer, Vec3 from, Vec3 to, float pad) {
    const Engine::MeshData* mesh = Engine::MeshLibrary::Find(renderer.Mesh());
    if (!mesh) return false;
    const Engine::Transform& t = renderer.GetTransform();
    // Most renderers are nowhere near the sight line: a ball round the mesh's box rules them out
    // before its corners are turned into the world.
    Vec3 half = (mesh->boundsMax - mesh->boundsMin) * 0.5f, mid = (mesh->boundsMin + mesh->boundsMax) * 0.5f;
    Vec3 s = t.LossyScale();
    float ball = half.Magnitude() * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) + pad;
    Vec3 c = t.TransformPoint(mid), ab = to - from;
    float len2 = Vec3::Dot(ab, ab);
    float along = len2 > 0 ? Engine::Clamp01(Vec3::Dot(c - from, ab) / len2) : 0;
    if (Vec3::Distance(from + ab * along, c) > ball) return false;
    // The mesh's box turned into the world, and the world box around it.
    Vec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int corner = 0; corner < 8; corner++) {
        Vec3 local((corner & 1) ? mesh->boundsMax.x : mesh->boundsMin.x,
                   (corner & 2) ? mesh->boundsMax.y : mesh->boundsMin.y,
                   (corner & 4) ? mesh->boundsMax.z : mesh->boundsMin.z);
        Vec3 w = t.TransformPoint(local);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    Vec3 grow(pad, pad, pad);
    return SegmentMeetsBox(from, to, lo - grow, hi + grow);
}

void OccluderFade::AfterFrame() {
    Lawnmower* mower = Lawnmower::Player();
    const bool looking = mower && !CameraScript::attention;
    Vec3 eye = GetTransform().Position();
    Vec3 target = looking ? mower->GetTransform().Position() + Vec3(0, lookHeight, 0) : eye;
    float step = fadeTime > 0 ? Engine::Time::UnscaledDeltaTime() / fadeTime : 1.0f;
    float floor = Engine::Clamp01(fadedTo);

    std::erase_if(faded, [](const Engine::Ref<Engine::MeshRenderer>& r) { return !r.Alive(); });
    for (Engine::MeshRenderer* r : Engine::World::Get().FindComponents<Engine::MeshRenderer>()) {
        bool inTheWay = looking && r->Enabled() && !PartOf(r->GetObject(), mower->GetObject()) &&
                        Blocks(*r, eye, target, radius);
        if (!inTheWay && r->fade >= 1.0f) continue;
        float goal = inTheWay ? floor : 1.0f;
        r->fade = r->fade > goal ? std::max(goal, r->fade - step) : std::min(goal, r->fade + step);
        bool known = std::any_of(faded.begin(), faded.end(), [r](const auto& f) { return f.Get() == r; });
        if (!known) faded.emplace_back(r);
    }
    // A renderer hidden or switched off while faded is not seen above: it eases back all the same.
    for (const auto& f : faded)
        if (Engine::MeshRenderer* r = f.Get(); r && !r->GetObject().ShownInScene())
            r->fade = std::min(1.0f, r->fade + step);
    std::erase_if(faded, [](const Engine::Ref<Engine::MeshRenderer>& r) {
        return !r.Alive() || r.Get()->fade >= 1.0f;
    });
}

void OccluderFade::OnDisabled() {
    for (const auto& f : faded)
        if (Engine::MeshRenderer* r = f.Get()) r->fade = 1.0f;
    faded.clear();
}

}  // namespace Verdalith
