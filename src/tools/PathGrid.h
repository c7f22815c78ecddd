// PathGrid: the autopilot's map of a level — a coarse grid over the ground plan where every
// cell near a solid, unmoving volume (fence, tree, building) is a wall — and the shortest way
// between two points on it.
//   - Overlap zones and moving bodies (animals, boxes) never block: the mower drives through them.
//   - A wall keeps the mower's own circle plus a little room from every way found.
//   - Built once a level's colliders are in play; cells outside the grid count as walls.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Zorvane {

class PathGrid {
public:
    float x0 = 0, z0 = 0, cell = 0.5f;
    int w = 0, h = 0;
    std::vector<uint8_t> blocked;

    // The grid of the world as it stands: every solid volume in play marked, the level's extent
    // and a margin covered (at most 400 cells a side).
    static PathGrid OfWorld();

    bool Blocked(int i, int j) const {
        return i < 0 || j < 0 || i >= w || j >= h || blocked[size_t(j * w + i)];
    }
    bool BlockedAt(Engine::Vec3 p) const;
    int CellX(float x) const { return static_cast<int>(std::floor((x - x0) / cell)); }
    int CellZ(float z) const { return static_cast<int>(std::floor((z - z0) / cell)); }
    Engine::Vec3 Center(int i, int j) const { return {x0 + (i + 0.5f) * cell, 0, z0 + (j + 0.5f) * cell}; }
    // The straight way between two points is free.
    bool Clear(Engine::Vec3 a, Engine::Vec3 b) const;
    // Cell centres from near `from` to near `to`, then `to` itself; empty when no way leads there.
    std::vector<Engine::Vec3> FindPath(Engine::Vec3 from, Engine::Vec3 to) const;
};

}  // namespace Zorvane
