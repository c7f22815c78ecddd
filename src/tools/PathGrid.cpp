#include "src/tools/PathGrid.h"

#include <algorithm>
#include <limits>
#include <queue>

#include "engine/physics/Collider.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"

namespace Zorvane {

using Engine::Vec3;

namespace {
// The mower's own circle plus a little room, so a way on the grid never grazes a wall.
constexpr float Clearance = 1.0f;
constexpr float Cell = 0.5f;

Vec3 Flat(Vec3 v) {
    return {v.x, 0, v.z};
}
}  // namespace

bool PathGrid::BlockedAt(Vec3 p) const {
    return Blocked(CellX(p.x), CellZ(p.z));
}

bool PathGrid::Clear(Vec3 a, Vec3 b) const {
    float d = Vec3::Distance(a, b);
    int steps = std::max(1, static_cast<int>(d / (cell * 0.5f)));
    for (int s = 0; s <= steps; s++)
        if (BlockedAt(Vec3::Lerp(a, b, static_cast<float>(s) / static_cast<float>(steps)))) return false;
    return true;
}

PathGrid PathGrid::OfWorld() {
    // Solid, unmoving volumes: walls for the mower. Overlap zones and moving bodies (animals,
    // boxes) never stop it.
    struct Footprint {
        Engine::Transform* t;
        Vec3 center;
        float hx, hz, r;  // box half sizes in the object's frame, or a circle's radius
    };
    std::vector<Footprint> solids;
    Engine::World& world = Engine::World::Get();
    float minX = -10, maxX = 10, minZ = -10, maxZ = 10;
    auto grow = [&](Vec3 p, float r) {
        minX = std::min(minX, p.x - r);
        maxX = std::max(maxX, p.x + r);
        minZ = std::min(minZ, p.z - r);
        maxZ = std::max(maxZ, p.z + r);
    };
    auto solid = [](Engine::Collider* c) { return !c->isTrigger && c->InPlay() && !c->AttachedRigidbody(); };
    for (Engine::BoxCollider* c : world.FindComponents<Engine::BoxCollider>()) {
        if (!solid(c)) continue;
        Engine::Transform& t = c->GetTransform();
        Vec3 s = t.LossyScale();
        Footprint f{&t, c->center, std::fabs(c->size.x * s.x) * 0.5f, std::fabs(c->size.z * s.z) * 0.5f, 0};
        solids.push_back(f);
        grow(t.TransformPoint(c->center), std::max(f.hx, f.hz) + 2);
    }
    for (Engine::SphereCollider* c : world.FindComponents<Engine::SphereCollider>()) {
        if (!solid(c)) continue;
        Engine::Transform& t = c->GetTransform();
        Vec3 s = t.LossyScale();
        float r = std::fabs(c->radius) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        solids.push_back({&t, c->center, 0, 0, r});
        grow(t.TransformPoint(c->center), r + 2);
    }
    PathGrid grid;
    grid.cell = Cell;
    grid.x0 = std::floor(minX);
    grid.z0 = std::floor(minZ);
    grid.w = std::min(400, static_cast<int>(std::ceil((maxX - grid.x0) / Cell)) + 1);
    grid.h = std::min(400, static_cast<int>(std::ceil((maxZ - grid.z0) / Cell)) + 1);
    grid.blocked.assign(static_cast<size_t>(grid.w * grid.h), 0);
    for (const Footprint& f : solids) {
        Vec3 c = f.t->TransformPoint(f.center);
        float reach = (f.r > 0 ? f.r : std::hypot(f.hx, f.hz)) + Clearance;
        Vec3 fwd = Flat(f.t->Forward()).Normalized(), right(fwd.z, 0, -fwd.x);
        for (int j = grid.CellZ(c.z - reach); j <= grid.CellZ(c.z + reach); j++)
            for (int i = grid.CellX(c.x - reach); i <= grid.CellX(c.x + reach); i++) {
                if (i < 0 || j < 0 || i >= grid.w || j >= grid.h) continue;
                Vec3 d = grid.Center(i, j) - c;
                d.y = 0;
                float dist;
                if (f.r > 0) {
                    dist = d.Magnitude() - f.r;
                } else {
                    float lx = std::fabs(Vec3::Dot(d, right)) - f.hx,
                          lz = std::fabs(Vec3::Dot(d, fwd)) - f.hz;
                    dist =
                        std::hypot(std::max(lx, 0.0f), std::max(lz, 0.0f)) + std::min(std::max(lx, lz), 0.0f);
                }
                if (dist < Clearance) grid.blocked[static_cast<size_t>(j * grid.w + i)] = 1;
            }
    }
    return grid;
}

std::vector<Vec3> PathGrid::FindPath(Vec3 from, Vec3 to) const {
    auto nearestFree = [&](int& i, int& j) {
        if (!Blocked(i, j)) return true;
        for (int r = 1; r < 12; r++)
            for (int dj = -r; dj <= r; dj++)
                for (int di = -r; di <= r; di++)
                    if ((std::abs(di) == r || std::abs(dj) == r) && !Blocked(i + di, j + dj)) {
                        i += di, j += dj;
                        return true;
                    }
        return false;
    };
    int si = CellX(from.x), sj = CellZ(from.z), gi = CellX(to.x), gj = CellZ(to.z);
    if (!nearestFree(si, sj) || !nearestFree(gi, gj)) return {};
    const int n = w * h;
    std::vector<float> cost(static_cast<size_t>(n), std::numeric_limits<float>::max());
    std::vector<int> came(static_cast<size_t>(n), -1);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    auto estimate = [&](int i, int j) {
        float dx = std::fabs(float(i - gi)), dz = std::fabs(float(j - gj));
        return std::max(dx, dz) + 0.41421f * std::min(dx, dz);
    };
    int start = sj * w + si, target = gj * w + gi;
    cost[size_t(start)] = 0;
    open.push({estimate(si, sj), start});
    while (!open.empty()) {
        auto [f, c] = open.top();
        open.pop();
        if (c == target) break;
        int ci = c % w, cj = c / w;
        if (f - estimate(ci, cj) > cost[size_t(c)] + 1e-4f) continue;
        for (int dj = -1; dj <= 1; dj++)
            for (int di = -1; di <= 1; di++) {
                if (!di && !dj) continue;
                int ni = ci + di, nj = cj + dj;
                if (Blocked(ni, nj)) continue;
                if (di && dj && (Blocked(ci + di, cj) || Blocked(ci, cj + dj))) continue;
                int nc = nj * w + ni;
                float g = cost[size_t(c)] + (di && dj ? 1.41421f : 1.0f);
                if (g < cost[size_t(nc)]) {
                    cost[size_t(nc)] = g;
                    came[size_t(nc)] = c;
                    open.push({g + estimate(ni, nj), nc});
                }
            }
    }
    if (came[size_t(target)] < 0 && target != start) return {};
    std::vector<Vec3> path;
    for (int c = target; c >= 0; c = came[size_t(c)]) path.push_back(Center(c % w, c / w));
    std::reverse(path.begin(), path.end());
    path.push_back(to);
    return path;
}

}  // namespace Zorvane
