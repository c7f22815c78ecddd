// NavMesh: the Recast bake (one tile, the steps of a solo mesh) and the Detour queries.
// The bake's steps: check the settings, gather the walkable triangles, size the grid,
// rasterise, cut out obstacles and divide into regions, build polygons, pack Detour's tile.
#include "engine/navigation/NavMesh.h"
#include "engine/core/Trig.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine {

namespace {

// Recast's objects, freed however the bake ends.
struct RecastScratch {
    // The pointers start null, so the destructor can run at whichever step Bake returns; Recast's
    // free functions accept null.
    rcHeightfield* heightfield = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* polyMesh = nullptr;
    rcPolyMeshDetail* detail = nullptr;
    ~RecastScratch() {
        rcFreeHeightField(heightfield);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(polyMesh);
        rcFreePolyMeshDetail(detail);
    }
};

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Within(float v, float lowest, float highest) {
    return v >= lowest && v <= highest;  // false for NaN
}

// Settings a bake can hold: each becomes a cell count or a grid side below.
bool CheckSettings(const NavBakeSettings& s, std::string& error) {
    if (!Within(s.cellSize, NavMesh::MinCellSize, NavMesh::MaxCellSize) ||
        !Within(s.cellHeight, NavMesh::MinCellSize, NavMesh::MaxCellSize) ||
        !Within(s.agentRadius, 0, NavMesh::MaxAgentRadius) || !(s.agentHeight > 0) ||
        !Within(s.agentHeight, 0, NavMesh::MaxAgentHeight) || !Within(s.maxClimb, 0, NavMesh::MaxClimb) ||
        !std::isfinite(s.maxSlope)) {
        error =
            "cell sizes must lie within 0.01 to 20, the agent's height above 0 and at most 20, its radius "
            "0 to 50 and the climb 0 to 20";
        return false;
    }
    if (!Finite(s.boundsMin) || !Finite(s.boundsMax) || s.boundsMax.x <= s.boundsMin.x ||
        s.boundsMax.z <= s.boundsMin.z || s.boundsMax.y <= s.boundsMin.y) {
        error = "the area to bake is empty";
        return false;
    }
    Vec3 side = s.boundsMax - s.boundsMin;
    if (!(std::max({side.x, side.y, side.z}) <= NavMesh::MaxSide)) {
        error = "the area to bake is more than 4000 across";
        return false;
    }
    return true;
}

// The ground triangles Recast rasterises, as flat arrays.
struct Walkable {
    std::vector<float> verts;
    std::vector<int> tris;
    int VertexCount() const { return static_cast<int>(verts.size() / 3); }
    int TriangleCount() const { return static_cast<int>(tris.size() / 3); }
};

// Only faces turned up can be walked on; wind each so that its normal points +y, as
// Recast's slope test expects, and keep the ones inside the baked area.
Walkable WalkableTriangles(const NavBakeInput& input) {
    const NavBakeSettings& s = input.settings;
    Walkable w;
    const float minUp = Engine::Trig::Cos(std::clamp(s.maxSlope, 0.0f, 89.0f) * 3.14159265f / 180.0f);
    for (size_t t = 0; t + 2 < input.triangles.size(); t += 3) {
        int ia = input.triangles[t], ib = input.triangles[t + 1], ic = input.triangles[t + 2];
        auto n = static_cast<int>(input.vertices.size());
        if (ia < 0 || ib < 0 || ic < 0 || ia >= n || ib >= n || ic >= n) continue;
        Vec3 a = input.vertices[ia], b = input.vertices[ib], c = input.vertices[ic];
        if (!Finite(a) || !Finite(b) || !Finite(c)) continue;
        Vec3 normal = Vec3::Cross(b - a, c - a);
        float len = normal.Magnitude();
        if (len < 1e-8f) continue;
        if (std::fabs(normal.y) / len < minUp) continue;
        if (normal.y < 0) std::swap(b, c);
        float lo = std::min({a.x, b.x, c.x}), hi = std::max({a.x, b.x, c.x});
        float lz = std::min({a.z, b.z, c.z}), hz = std::max({a.z, b.z, c.z});
        if (hi < s.boundsMin.x || lo > s.boundsMax.x || hz < s.boundsMin.z || lz > s.boundsMax.z) continue;
        for (Vec3 v : {a, b, c}) {
            w.tris.push_back(w.VertexCount());
            w.verts.insert(w.verts.end(), {v.x, v.y, v.z});
        }
    }
    return w;
}

// Recast's cell counts for the settings. Cells grow where the settings would need more than
// the grid or Recast's distances hold: a huge area (the cell cap), a wide agent (erosion
// distances are bytes, two steps a cell), a tall agent or high climb (span heights in a
// compact field are bytes). False when the box is narrower than one cell on a side: Recast
// would be handed an empty height field.
bool GridFor(const NavBakeSettings& s, rcConfig& cfg, std::string& error) {
    cfg = rcConfig{};
    cfg.cs = std::max(s.cellSize, s.agentRadius / 120.0f);
    cfg.ch = std::max({s.cellHeight, s.agentHeight / 250.0f, s.maxClimb / 250.0f});
    float bmin[3] = {s.boundsMin.x, s.boundsMin.y, s.boundsMin.z};
    float bmax[3] = {s.boundsMax.x, s.boundsMax.y, s.boundsMax.z};
    // A huge area would take more memory than a phone has: coarser cells instead.
    double area = static_cast<double>(bmax[0] - bmin[0]) * (bmax[2] - bmin[2]);
    if (area / (cfg.cs * cfg.cs) > static_cast<double>(NavMesh::MaxCells))
        cfg.cs = static_cast<float>(std::sqrt(area / static_cast<double>(NavMesh::MaxCells))) * 1.01f;
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    if (cfg.width < 1 || cfg.height < 1) {
        error = "the area to bake is narrower than one cell (" + std::to_string(cfg.width) + " x " +
                std::to_string(cfg.height) + " cells of " + std::to_string(cfg.cs) + ")";
        return false;
    }
    cfg.walkableSlopeAngle = std::clamp(s.maxSlope, 0.0f, 89.0f);
    cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agentHeight / cfg.ch)));
    cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    // Long outline edges are split for better polygons, but never into so many pieces that
    // triangulating a wide area's outline takes seconds.
    cfg.maxEdgeLen = std::max(static_cast<int>(12.0f / cfg.cs), std::max(cfg.width, cfg.height) / 16);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    return true;
}

// The ground as a compact height field of the spans an agent fits on.
bool Rasterise(rcContext& ctx, const rcConfig& cfg, Walkable& ground, RecastScratch& r, std::string& error) {
    std::vector<unsigned char> areas(static_cast<size_t>(ground.TriangleCount()), 0);
    r.heightfield = rcAllocHeightfield();
    if (!r.heightfield || !rcCreateHeightfield(&ctx, *r.heightfield, cfg.width, cfg.height, cfg.bmin,
                                               cfg.bmax, cfg.cs, cfg.ch)) {
        error = "Recast could not make its height field";
        return false;
    }
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, ground.verts.data(), ground.VertexCount(),
                            ground.tris.data(), ground.TriangleCount(), areas.data());
    if (!rcRasterizeTriangles(&ctx, ground.verts.data(), ground.VertexCount(), ground.tris.data(),
                              areas.data(), ground.TriangleCount(), *r.heightfield, cfg.walkableClimb)) {
        error = "Recast could not rasterise the ground";
        return false;
    }
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.heightfield);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.heightfield);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.heightfield);

    r.compact = rcAllocCompactHeightfield();
    if (!r.compact ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.heightfield, *r.compact)) {
        error = "Recast could not compact its height field";
        return false;
    }
    rcFreeHeightField(r.heightfield);
    r.heightfield = nullptr;
    return true;
}

// Cuts the obstacles' footprints out, keeps agents a radius from every edge and divides what
// is left into regions.
bool CutAndDivide(rcContext& ctx, const rcConfig& cfg, const std::vector<std::vector<Vec3>>& obstacles,
                  RecastScratch& r, std::string& error) {
    // Footprints go before the erosion, so that it keeps agents a radius away from them too.
    for (const auto& footprint : obstacles) {
        if (footprint.size() < 3) continue;
        std::vector<float> poly;
        bool ok = true;
        for (Vec3 p : footprint) {
            ok = ok && Finite(p);
            poly.insert(poly.end(), {p.x, 0.0f, p.z});
        }
        if (!ok) continue;
        rcMarkConvexPolyArea(&ctx, poly.data(), static_cast<int>(footprint.size()), cfg.bmin[1], cfg.bmax[1],
                             RC_NULL_AREA, *r.compact);
    }
    // Watershed regions give the best polygons but grow costly with wide open ground; a large
    // grid is split in sweeps instead.
    const bool large = static_cast<int64_t>(cfg.width) * cfg.height > NavMesh::MaxCells / 4;
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.compact) ||
        (large ? !rcBuildRegionsMonotone(&ctx, *r.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea)
               : (!rcBuildDistanceField(&ctx, *r.compact) ||
                  !rcBuildRegions(&ctx, *r.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea)))) {
        error = "Recast could not divide the ground into regions";
        return false;
    }
    return true;
}

// The regions' outlines as polygons, with the detail mesh that gives them their heights.
bool BuildPolygons(rcContext& ctx, const rcConfig& cfg, RecastScratch& r, std::string& error) {
    r.contours = rcAllocContourSet();
    if (!r.contours ||
        !rcBuildContours(&ctx, *r.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.contours)) {
        error = "Recast could not trace the regions' outlines";
        return false;
    }
    r.polyMesh = rcAllocPolyMesh();
    if (!r.polyMesh || !rcBuildPolyMesh(&ctx, *r.contours, cfg.maxVertsPerPoly, *r.polyMesh)) {
        error = "Recast could not build polygons";
        return false;
    }
    if (r.polyMesh->npolys == 0) {
        error = "nothing is left to walk on once the obstacles are cut out";
        return false;
    }
    r.detail = rcAllocPolyMeshDetail();
    if (!r.detail || !rcBuildPolyMeshDetail(&ctx, *r.polyMesh, *r.compact, cfg.detailSampleDist,
                                            cfg.detailSampleMaxError, *r.detail)) {
        error = "Recast could not build the detail mesh";
        return false;
    }
    // Detour's default filter passes no polygon without flags: agents would never move.
    for (int i = 0; i < r.polyMesh->npolys; i++)
        r.polyMesh->flags[i] = r.polyMesh->areas[i] == RC_WALKABLE_AREA ? NavMesh::WalkableFlag : 0;
    return true;
}

// The polygons packed as Detour's one tile; null on failure.
unsigned char* PackTile(const NavBakeSettings& s, const rcConfig& cfg, const RecastScratch& r, int& dataSize,
                        std::string& error) {
    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = r.polyMesh->verts;
    params.vertCount = r.polyMesh->nverts;
    params.polys = r.polyMesh->polys;
    params.polyAreas = r.polyMesh->areas;
    params.polyFlags = r.polyMesh->flags;
    params.polyCount = r.polyMesh->npolys;
    params.nvp = r.polyMesh->nvp;
    params.detailMeshes = r.detail->meshes;
    params.detailVerts = r.detail->verts;
    params.detailVertsCount = r.detail->nverts;
    params.detailTris = r.detail->tris;
    params.detailTriCount = r.detail->ntris;
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.maxClimb;
    rcVcopy(params.bmin, r.polyMesh->bmin);
    rcVcopy(params.bmax, r.polyMesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        error = "Detour could not pack the mesh (too many vertices or polygons)";
        return nullptr;
    }
    return data;
}

}  // namespace

NavMesh::NavMesh() : filter(std::make_unique<dtQueryFilter>()) {
    filter->setIncludeFlags(WalkableFlag);
    filter->setExcludeFlags(0);
}

// The query points at the mesh, so it goes first. The destructor is defined here because the
// header only forward declares dtQueryFilter, and the unique_ptr member needs the full type to
// delete it.
NavMesh::~NavMesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
}

const dtQueryFilter& NavMesh::Filter() const {
    return *filter;
}

std::unique_ptr<NavMesh> NavMesh::Bake(const NavBakeInput& input, std::string& error) {
    const NavBakeSettings& s = input.settings;
    if (!CheckSettings(s, error)) return nullptr;
    Walkable ground = WalkableTriangles(input);
    if (ground.tris.empty()) {
        error = "no walkable ground inside the area to bake";
        return nullptr;
    }
    rcConfig cfg;
    if (!GridFor(s, cfg, error)) return nullptr;

    rcContext ctx(false);
    RecastScratch r;
    if (!Rasterise(ctx, cfg, ground, r, error) || !CutAndDivide(ctx, cfg, input.obstacles, r, error) ||
        !BuildPolygons(ctx, cfg, r, error))
        return nullptr;
    int dataSize = 0;
    unsigned char* data = PackTile(s, cfg, r, dataSize, error);
    if (!data) return nullptr;

    std::unique_ptr<NavMesh> out(new NavMesh());
    out->mesh = dtAllocNavMesh();
    if (!out->mesh || dtStatusFailed(out->mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);  // a tile that failed to load is not the mesh's to free
        error = "Detour could not load the mesh";
        return nullptr;
    }
    out->query = dtAllocNavMeshQuery();
    if (!out->query || dtStatusFailed(out->query->init(out->mesh, 2048))) {
        error = "Detour could not make a query";
        return nullptr;
    }
    out->polygons = r.polyMesh->npolys;
    out->cellSize = cfg.cs;
    return out;
}

bool NavMesh::NearestPoint(Vec3 p, Vec3 halfExtents, Vec3& out, uint64_t* polygon) const {
    if (!Finite(p) || !Finite(halfExtents)) return false;
    float center[3] = {p.x, p.y, p.z}, ext[3] = {halfExtents.x, halfExtents.y, halfExtents.z}, nearest[3];
    dtPolyRef ref = 0;
    // Detour reports success with a zero reference when no polygon lies in the box, so both are
    // tested. `out` and `polygon` are written only on success.
    if (dtStatusFailed(query->findNearestPoly(center, ext, filter.get(), &ref, nearest)) || !ref)
        return false;
    out = {nearest[0], nearest[1], nearest[2]};
    if (polygon) *polygon = ref;
    return true;
}

// Both ends are brought onto the mesh, findPath gives the chain of polygons between them, and
// findStraightPath pulls that chain tight into corner points.
std::vector<Vec3> NavMesh::FindPath(Vec3 from, Vec3 to) const {
    const Vec3 ext{2, 4, 2};
    Vec3 a, b;
    uint64_t ra = 0, rb = 0;
    if (!NearestPoint(from, ext, a, &ra) || !NearestPoint(to, ext, b, &rb)) return {};
    constexpr int MaxPolys = 256;
    dtPolyRef path[MaxPolys];
    int count = 0;
    float sa[3] = {a.x, a.y, a.z}, sb[3] = {b.x, b.y, b.z};
    // Success includes partial results: a goal that cannot be reached, or a chain of more than 256
    // polygons, which is cut at that length.
    if (dtStatusFailed(query->findPath(ra, rb, sa, sb, filter.get(), path, &count, MaxPolys)) || count == 0)
        return {};
    // A partial path ends on the polygon nearest the goal: aim for its closest point.
    float end[3] = {sb[0], sb[1], sb[2]};
    if (path[count - 1] != rb) query->closestPointOnPoly(path[count - 1], sb, end, nullptr);
    float corners[MaxPolys * 3];
    int ncorners = 0;
    if (dtStatusFailed(
            query->findStraightPath(sa, end, path, count, corners, nullptr, nullptr, &ncorners, MaxPolys)))
        return {};
    std::vector<Vec3> out;
    for (int i = 0; i < ncorners; i++)
        out.push_back({corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]});
    return out;
}

}  // namespace Engine
