#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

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

// Scene data names an enumeration value or gives its number (what the scene writer saves); both
// must come back as the value, for every value, and no two values may share a name.
template <typename E>
void ExpectEveryValueSurvivesData() {
    Engine::LoadContext ctx;
    std::set<std::string> names;
    for (const auto& [value, name] : Engine::EnumNames<E>::Get()) {
        EXPECT_TRUE(names.insert(name).second) << name << " names two values";
        E byName{}, byNumber{};
        EXPECT_EQ(Engine::ValueTraits<E>::Read(byName, name, ctx), "");
        EXPECT_EQ(byName, value) << name;
        EXPECT_EQ(Engine::ValueTraits<E>::Read(byNumber, Engine::ValueTraits<E>::Write(value), ctx), "");
        EXPECT_EQ(byNumber, value) << name;
    }
}

TEST(SharedEnums, EveryValueSurvivesDataByNameAndByNumber) {
    using namespace Zorvane::GameKit;
    ExpectEveryValueSurvivesData<GameStates>();
    ExpectEveryValueSurvivesData<ResourceTypes>();
    ExpectEveryValueSurvivesData<ImpactStyle>();
    GameStates g{};
    Engine::LoadContext ctx;
    EXPECT_NE(Engine::ValueTraits<GameStates>::Read(g, "Winning", ctx), "");
}

}  // namespace
