// How the renderer turns a frame's mesh renderers into few draw calls: each renderer's box in
// the world (to test against a view), and the order and grouping of its instanced draws. Plain
// arithmetic on the CPU, apart from GL, so it is tested headless.
//
//   - A batch is one instanced draw: renderers that share a key (the mesh, and whether it is
//     drawn dissolved) with their own model matrix, tint and fade each.
//   - Opaque lists are drawn front to back so that early depth rejects what lies behind: a
//     batch's members nearest first, and batches in the order of their nearest member.
//   - Blended lists must keep their far-to-near order, so only neighbours that share a key merge.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Engine::MeshBatching {

// A box in the world, by its centre and half extents along the world axes.
struct Box {
    Vec3 center, half;
};

// The world box around a local box [lo, hi] under an affine model matrix.
Box WorldBox(const Mat4& model, Vec3 lo, Vec3 hi);

struct Item {
    const void* mesh;
    bool faded;   // drawn dissolved, by another program
    float depth;  // along the view, larger is farther

    bool SharesDrawWith(const Item& o) const { return mesh == o.mesh && faded == o.faded; }
};

struct Batch {
    uint32_t first = 0, count = 0;  // a run of the order
};

// `order` receives the items' indices, run by run; `batches` the runs. Both are cleared first.
void FrontToBack(const std::vector<Item>& items, std::vector<uint32_t>& order, std::vector<Batch>& batches);
// The items as given (already sorted far to near), neighbours of one key merged.
void InOrder(const std::vector<Item>& items, std::vector<uint32_t>& order, std::vector<Batch>& batches);

}  // namespace Engine::MeshBatching
