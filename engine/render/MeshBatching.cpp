#include "engine/render/MeshBatching.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace Engine::MeshBatching {

Box WorldBox(const Mat4& model, Vec3 lo, Vec3 hi) {
    const Vec3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f;
    Box b;
    b.center = model.MultiplyPoint(c);
    // Each world axis reaches as far as the local half extents, turned and scaled onto it, add up.
    const float ex[3] = {e.x, e.y, e.z};
    float half[3] = {0, 0, 0};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) half[row] += std::fabs(model.At(row, col)) * ex[col];
    b.half = {half[0], half[1], half[2]};
    return b;
}

void FrontToBack(const std::vector<Item>& items, std::vector<uint32_t>& order, std::vector<Batch>& batches) {
    order.resize(items.size());
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so renderers at one depth keep the scene's order from frame to frame.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return items[a].depth < items[b].depth; });
    // Batches are opened as their nearest member comes up, then take the rest of their key in
    // the order met, so each stays sorted within.
    std::unordered_map<uintptr_t, uint32_t> batchOf;
    std::vector<std::vector<uint32_t>> members;
    for (uint32_t i : order) {
        const uintptr_t key = reinterpret_cast<uintptr_t>(items[i].mesh) * 2 + (items[i].faded ? 1 : 0);
        auto [it, added] = batchOf.emplace(key, static_cast<uint32_t>(members.size()));
        if (added) members.emplace_back();
        members[it->second].push_back(i);
    }
    order.clear();
    batches.clear();
    for (const std::vector<uint32_t>& m : members) {
        batches.push_back({static_cast<uint32_t>(order.size()), static_cast<uint32_t>(m.size())});
        order.insert(order.end(), m.begin(), m.end());
    }
}

void InOrder(const std::vector<Item>& items, std::vector<uint32_t>& order, std::vector<Batch>& batches) {
    order.resize(items.size());
    std::iota(order.begin(), order.end(), 0u);
    batches.clear();
    for (uint32_t i = 0; i < items.size(); i++) {
        if (!batches.empty() && items[i - 1].SharesDrawWith(items[i]))
            batches.back().count++;
        else
            batches.push_back({i, 1});
    }
}

}  // namespace Engine::MeshBatching
