#include "engine/render/MeshBatching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Engine;
using namespace Engine::MeshBatching;

namespace {

// The batches as strings of the items' names, e.g. {"a1 a3", "b2"}.
std::vector<std::string> Runs(const std::vector<uint32_t>& order, const std::vector<Batch>& batches,
                              const std::vector<std::string>& names) {
    std::vector<std::string> runs;
    for (const Batch& b : batches) {
        std::string run;
        for (uint32_t i = b.first; i < b.first + b.count; i++)
            run += (run.empty() ? "" : " ") + names[order[i]];
        runs.push_back(run);
    }
    return runs;
}

TEST(MeshBatchingTest, OpaqueBatchesGoFrontToBackByTheirNearestMember) {
    const int fence = 0, tree = 0, bale = 0;
    const std::vector<Item> items = {
        {&fence, false, 9}, {&tree, false, 4}, {&fence, false, 2}, {&bale, false, 7},
        {&tree, false, 12}, {&tree, true, 3},  {&fence, false, 5},
    };
    const std::vector<std::string> names = {"f9", "t4", "f2", "b7", "t12", "faded-t3", "f5"};
    std::vector<uint32_t> order;
    std::vector<Batch> batches;
    FrontToBack(items, order, batches);
    // A faded tree is drawn by another program, so it never joins the whole trees' draw.
    const std::vector<std::string> expected = {"f2 f5 f9", "faded-t3", "t4 t12", "b7"};
    EXPECT_EQ(Runs(order, batches, names), expected);
}

TEST(MeshBatchingTest, BlendedListsKeepTheirOrderAndMergeOnlyNeighbours) {
    const int pad = 0, glass = 0;
    const std::vector<Item> items = {{&pad, false, 9}, {&pad, false, 8}, {&glass, false, 7},
                                     {&pad, false, 6}, {&pad, true, 5},  {&pad, true, 4}};
    const std::vector<std::string> names = {"p9", "p8", "g7", "p6", "faded-p5", "faded-p4"};
    std::vector<uint32_t> order;
    std::vector<Batch> batches;
    InOrder(items, order, batches);
    const std::vector<std::string> expected = {"p9 p8", "g7", "p6", "faded-p5 faded-p4"};
    EXPECT_EQ(Runs(order, batches, names), expected);

    FrontToBack({}, order, batches);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(batches.empty()) << "a list emptied since the last frame leaves no batch behind";
}

TEST(MeshBatchingTest, AWorldBoxHoldsTheTurnedAndScaledMesh) {
    struct Case {
        const char* what;
        Vec3 position, euler, scale;
        Vec3 center, half;
    };
    const float diagonal = std::sqrt(2.0f);
    // A mesh box from (-1, 0, -0.5) to (1, 2, 0.5): centre (0, 1, 0), half extents (1, 1, 0.5).
    const Case cases[] = {
        {"placed", {3, 0, -2}, {0, 0, 0}, {1, 1, 1}, {3, 1, -2}, {1, 1, 0.5f}},
        {"scaled", {0, 0, 0}, {0, 0, 0}, {2, 3, 4}, {0, 3, 0}, {2, 3, 2}},
        {"a quarter turn", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 1, 0}, {0.5f, 1, 1}},
        {"an eighth turn",
         {0, 0, 0},
         {0, 45, 0},
         {1, 1, 1},
         {0, 1, 0},
         {1.5f / diagonal, 1, 1.5f / diagonal}},
        {"upside down", {0, 0, 0}, {180, 0, 0}, {1, 1, 1}, {0, -1, 0}, {1, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Mat4 model = Mat4::TRS(c.position, Quat::Euler(c.euler.x, c.euler.y, c.euler.z), c.scale);
        const Box b = WorldBox(model, {-1, 0, -0.5f}, {1, 2, 0.5f});
        for (auto [got, want] : {std::pair{b.center, c.center}, std::pair{b.half, c.half}}) {
            EXPECT_NEAR(got.x, want.x, 1e-4f);
            EXPECT_NEAR(got.y, want.y, 1e-4f);
            EXPECT_NEAR(got.z, want.z, 1e-4f);
        }
    }
}

}  // namespace
