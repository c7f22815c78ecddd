// NavMesh: a Recast bake of walkable ground with obstacle footprints cut out, and the
// Detour queries over it. Knows nothing of scene objects: NavSurface gathers the input.
//
//   - Ground: world-space triangles; only faces turned up (normal y above the slope limit)
//     are walkable, whichever way a caller wound them.
//   - Obstacles: convex footprints on the ground plane (x, z); the bake removes them and
//     keeps agents `agentRadius` away from them and from the ground's edges.
//   - Every polygon gets the flag WalkableFlag, which the default query filter includes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace Engine {

struct NavBakeSettings {
    float cellSize = 0.2f;    // horizontal voxel size
    float cellHeight = 0.1f;  // vertical voxel size
    float agentRadius = 0.35f;
    float agentHeight = 1.0f;
    float maxClimb = 0.3f;
    float maxSlope = 40.0f;  // degrees
    // The part of the world to bake; ground outside it is ignored.
    Vec3 boundsMin{-20, -3, -20};
    Vec3 boundsMax{20, 3, 20};
};

struct NavBakeInput {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;                // three indices into `vertices` each
    std::vector<std::vector<Vec3>> obstacles;  // convex footprints, corners in order, cut at every height
    NavBakeSettings settings;
};

class NavMesh {
public:
    static constexpr uint16_t WalkableFlag = 1;
    // The bake grid never exceeds this many cells; a larger area is baked with coarser cells.
    static constexpr int64_t MaxCells = 250'000;
    // What a bake accepts (larger is refused): metres. Agent sizes and the climb become cell
    // counts, and the box's sides the grid, so each must stay far inside an int and inside
    // what Recast's byte-sized distances hold; no level comes near any of these.
    static constexpr float MinCellSize = 0.01f;
    static constexpr float MaxCellSize = 20.0f;
    static constexpr float MaxAgentRadius = 50.0f;
    static constexpr float MaxAgentHeight = 20.0f;
    static constexpr float MaxClimb = 20.0f;
    static constexpr float MaxSide = 4000.0f;  // each side of the box baked

    // The baked mesh, or null with a reason in `error` (settings out of range, a box narrower
    // than a cell, no ground, nothing left walkable, a Recast or Detour failure).
    static std::unique_ptr<NavMesh> Bake(const NavBakeInput& input, std::string& error);
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // The closest point of the mesh within `halfExtents` of `p`; false when there is none.
    bool NearestPoint(Vec3 p, Vec3 halfExtents, Vec3& out, uint64_t* polygon = nullptr) const;
    // The corners of the shortest way from `from` to `to` (both first brought onto the mesh);
    // empty when either end has no mesh near it. Ends at the closest reachable point.
    std::vector<Vec3> FindPath(Vec3 from, Vec3 to) const;
    int PolygonCount() const { return polygons; }
    float CellSize() const { return cellSize; }

    dtNavMesh* Detour() const { return mesh; }
    dtNavMeshQuery* Query() const { return query; }
    const dtQueryFilter& Filter() const;

private:
    NavMesh();
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    std::unique_ptr<dtQueryFilter> filter;
    int polygons = 0;
    float cellSize = 0;
};

}  // namespace Engine
