/*
 * Checks the arithmetic of the resource triple and how it and the shared enums are read from JSON.
 * Each read returns an error text and fills its target only on success.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/scene/Registry.h"
#include "src/shared/Types.h"

using Zorvane::GameKit::ResourceTriple;

namespace {

TEST(ResourceTripleTest, AddsSubtractsAndComparesPerComponent) {
    ResourceTriple a{3, 1, 0}, b{1, 2, 5};
    EXPECT_EQ(a + b, ResourceTriple(4, 3, 5));
    EXPECT_EQ(a - b, ResourceTriple(2, -1, -5));
    EXPECT_NE(a, b);
    a += b;
    a -= b;
    EXPECT_EQ(a, ResourceTriple(3, 1, 0));
    // 32-bit wrap-around instead of undefined behaviour.
    ResourceTriple big{std::numeric_limits<int32_t>::max(), 0, 0};
    // The largest 32-bit value plus 1 must come out as the smallest one.
    EXPECT_EQ((big + ResourceTriple{1, 0, 0}).x, std::numeric_limits<int32_t>::min());
}

TEST(ResourceTripleTest, ReadsFromDataAsThreeWholeNumbers) {
    ResourceTriple t;
    Engine::LoadContext ctx;
    EXPECT_EQ(Engine::ValueTraits<ResourceTriple>::Read(t, nlohmann::json::array({10, 2, 0}), ctx), "");
    EXPECT_EQ(t, ResourceTriple(10, 2, 0));
    // Two items are too few and 0.5 is no whole number. Both reads are refused, and t keeps (10,
    // 2, 0) although the leading items were valid.
    EXPECT_NE(Engine::ValueTraits<ResourceTriple>::Read(t, nlohmann::json::array({1, 2}), ctx), "");
    EXPECT_NE(Engine::ValueTraits<ResourceTriple>::Read(t, nlohmann::json::array({1, 2, 0.5}), ctx), "");
    EXPECT_EQ(t, ResourceTriple(10, 2, 0));
}

TEST(SharedEnums, ValuesAndNamesInData) {
    using namespace Zorvane::GameKit;
    // These numbers are pinned: reordering the enumerators or inserting one before them fails
    // here.
    EXPECT_EQ(static_cast<int>(GameStates::Lost), 3);
    EXPECT_EQ(static_cast<int>(ResourceTypes::Meat), 1);
    EXPECT_EQ(static_cast<int>(ImpactStyle::Heavy), 2);
    GameStates g{};
    Engine::LoadContext ctx;
    EXPECT_EQ(Engine::ValueTraits<GameStates>::Read(g, "Won", ctx), "");
    EXPECT_EQ(g, GameStates::Won);
    EXPECT_NE(Engine::ValueTraits<GameStates>::Read(g, "Winning", ctx), "");
}

}  // namespace
