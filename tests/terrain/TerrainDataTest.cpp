/*
 * Tests the terrain's alpha map and height map, first on bare TerrainData and then through JSON,
 * asset files and Terrain components. Most map tests fill a small map with values that encode
 * their own position, so a swapped axis or a stray write shows up as a wrong number. Regions are
 * passed as x, y, width, height, while the arrays are indexed by row, column, layer. The asset
 * tests work in a temporary asset root, which their fixture must set up before anything is loaded
 * and restore afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/SceneData.h"
#include "engine/terrain/Terrain.h"
#include "tests/support/Probe.h"

using namespace Engine;

namespace {

// A value no texel has by default and that tells where it came from.
float Mark(int x, int y, int layer) {
    // Texel (2, 1) in layer 0 gives 0.121. Marks stay distinct while x is below 10 and layer below
    // 9. On the 8 x 6 x 3 map they run from 0.001 to 0.573, so none equals the default weights 0
    // and 1.
    return 0.001f * static_cast<float>(100 * y + 10 * x + layer + 1);
}

// An 8 x 6 map of 3 layers where every weight is its own mark.
TerrainData MarkedMap() {
    TerrainData d(8, 6, 3);
    d.name = "marked";
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            for (int l = 0; l < 3; l++) d.SetAlpha(x, y, l, Mark(x, y, l));
    return d;
}

using TerrainDataTest = TestSupport::WorldTest;

TEST_F(TerrainDataTest, NewMapIsAllFirstLayer) {
    TerrainData d(4, 2, 3);
    EXPECT_EQ(d.AlphamapWidth(), 4);
    EXPECT_EQ(d.AlphamapHeight(), 2);
    EXPECT_EQ(d.AlphamapLayers(), 3);
    // The width of 4 becomes the columns and the height of 2 the rows.
    FloatArray3D all = d.GetAlphamaps(0, 0, 4, 2);
    ASSERT_EQ(all.Rows(), 2);
    ASSERT_EQ(all.Columns(), 4);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(all(r, c, 0), 1.0f);
            EXPECT_EQ(all(r, c, 1), 0.0f);
            EXPECT_EQ(all(r, c, 2), 0.0f);
        }
}

TEST_F(TerrainDataTest, RegionReadsRowsAsYAndColumnsAsX) {
    TerrainData d = MarkedMap();
    // Element (0, 0) is texel (2, 1), and the last one, (3, 2), is texel (4, 4).
    FloatArray3D r = d.GetAlphamaps(2, 1, 3, 4);  // x 2..4, y 1..4
    ASSERT_EQ(r.Rows(), 4);
    ASSERT_EQ(r.Columns(), 3);
    ASSERT_EQ(r.Layers(), 3);
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 3; col++)
            for (int l = 0; l < 3; l++) EXPECT_EQ(r(row, col, l), Mark(2 + col, 1 + row, l));
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(TerrainDataTest, RegionWriteRoundTripsAndLeavesTheRestAlone) {
    TerrainData d = MarkedMap();
    // The array takes rows before columns: this one is 2 high and 3 wide.
    FloatArray3D w(2, 3, 3);
    for (int row = 0; row < 2; row++)
        for (int col = 0; col < 3; col++)
            for (int l = 0; l < 3; l++) w(row, col, l) = static_cast<float>(row * 10 + col) + 0.5f * l;
    EXPECT_TRUE(d.SetAlphamaps(4, 3, w));
    EXPECT_EQ(d.GetAlphamaps(4, 3, 3, 2), w);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) {
            // The write covers x 4 to 6 and y 3 to 4. Every other texel must keep its mark.
            bool inside = x >= 4 && x < 7 && y >= 3 && y < 5;
            if (inside) continue;
            for (int l = 0; l < 3; l++) EXPECT_EQ(d.Alpha(x, y, l), Mark(x, y, l)) << x << "," << y;
        }
}

struct OutsideCase {
    const char* what;
    int x, y, w, h;
};

// GoogleTest finds this overload by argument lookup and prints the case's description in place of
// its raw bytes.
void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.what;
}

class TerrainRegionOutside : public TestSupport::WorldTest,
                             public ::testing::WithParamInterface<OutsideCase> {};

// Sanitizers turn any access outside the map into a failure, so these also prove the bounds.
TEST_P(TerrainRegionOutside, ReadsZeroAndWritesOnlyInside) {
    const OutsideCase& c = GetParam();
    TerrainData d = MarkedMap();
    // A region that sticks out is not cut down: the result has the full requested size, with zeros
    // where there is no map. For x = -2 and width 4, columns 0 and 1 are zero, and columns 2 and 3
    // hold texels 0 and 1.
    FloatArray3D r = d.GetAlphamaps(c.x, c.y, c.w, c.h);
    ASSERT_EQ(r.Rows(), c.h) << c.what;
    ASSERT_EQ(r.Columns(), c.w) << c.what;
    for (int row = 0; row < c.h; row++)
        for (int col = 0; col < c.w; col++) {
            // The sums are made in 64 bits, because INT_MAX - 1 plus a column of 2 would overflow
            // an int.
            long long x = static_cast<long long>(c.x) + col, y = static_cast<long long>(c.y) + row;
            bool inside = x >= 0 && x < 8 && y >= 0 && y < 6;
            for (int l = 0; l < 3; l++)
                EXPECT_EQ(r(row, col, l), inside ? Mark(static_cast<int>(x), static_cast<int>(y), l) : 0.0f)
                    << c.what << " at " << x << "," << y;
        }
    EXPECT_TRUE(Log::Contains("leaves the 8 x 6 alpha map")) << c.what;

    FloatArray3D ones(c.h, c.w, 3, 7.0f);
    // The false result reports that part of the region was left out. The part that overlaps the
    // map is still written, as the loop below checks.
    EXPECT_FALSE(d.SetAlphamaps(c.x, c.y, ones)) << c.what;
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) {
            bool covered = x >= static_cast<long long>(c.x) && x < static_cast<long long>(c.x) + c.w &&
                           y >= static_cast<long long>(c.y) && y < static_cast<long long>(c.y) + c.h;
            EXPECT_EQ(d.Alpha(x, y, 1), covered ? 7.0f : Mark(x, y, 1)) << c.what << " at " << x << "," << y;
        }
}

// Every case must leave the 8 x 6 map somewhere, since the test expects a logged message and a
// false result each time. The 8 x 8 square fits the width, but its rows 6 and 7 lie below the map.
INSTANTIATE_TEST_SUITE_P(Table, TerrainRegionOutside,
                         ::testing::Values(OutsideCase{"left of the map", -2, 1, 4, 2},
                                           OutsideCase{"above the map", 3, -3, 2, 5},
                                           OutsideCase{"past the right edge", 6, 0, 5, 2},
                                           OutsideCase{"past the bottom edge", 0, 4, 3, 4},
                                           OutsideCase{"square of the width on a short map", 0, 0, 8, 8},
                                           OutsideCase{"wholly outside", 20, 20, 2, 2},
                                           OutsideCase{"near the int limit", INT_MAX - 1, INT_MAX - 1, 3, 3},
                                           OutsideCase{"near the negative limit", INT_MIN, INT_MIN, 2, 2}));

// Unlike a region that merely sticks out, one with an impossible size gives an empty array and not
// one padded with zeros.
TEST_F(TerrainDataTest, EmptyAndHugeRegionsAreRefused) {
    TerrainData d = MarkedMap();
    struct Case {
        int w, h;
    };
    for (Case c :
         {Case{0, 3}, Case{3, 0}, Case{-1, 2}, Case{TerrainData::MaxAlphamapSize + 1, 1}, Case{1, INT_MAX}}) {
        // The log is emptied for each case, or the message of an earlier one would satisfy the
        // check.
        Log::Clear();
        FloatArray3D r = d.GetAlphamaps(0, 0, c.w, c.h);
        EXPECT_TRUE(r.Empty()) << c.w << " x " << c.h;
        EXPECT_TRUE(Log::Contains("cannot read")) << c.w << " x " << c.h;
    }
    EXPECT_TRUE(d.SetAlphamaps(0, 0, FloatArray3D())) << "writing nothing is no fault";
}

TEST_F(TerrainDataTest, WriteWithOtherLayerCountIsRefusedWhole) {
    TerrainData d = MarkedMap();
    FloatArray3D two(2, 2, 2, 9.0f);
    EXPECT_FALSE(d.SetAlphamaps(0, 0, two));
    EXPECT_TRUE(Log::Contains("refused a write of 2 layers into a map of 3"));
    // The first and last texels of the refused 2 x 2 block still hold their marks, so not even the
    // two layers that would fit were written.
    EXPECT_EQ(d.Alpha(0, 0, 0), Mark(0, 0, 0));
    EXPECT_EQ(d.Alpha(1, 1, 1), Mark(1, 1, 1));
}

TEST_F(TerrainDataTest, SizesAreClampedIntoTheirLimits) {
    TerrainData d(0, -5, 99);
    EXPECT_EQ(d.AlphamapWidth(), 1);
    EXPECT_EQ(d.AlphamapHeight(), 1);
    EXPECT_EQ(d.AlphamapLayers(), TerrainData::MaxLayers);
    // Width 0 and height -5 both rise to 1, and 99 layers fall to the maximum. Each correction
    // logs one message.
    EXPECT_EQ(Log::CountContaining("TerrainData:"), 3);
    TerrainData big(4096, 4096, 32);
    EXPECT_EQ(big.AlphamapWidth(), TerrainData::MaxAlphamapSize);
    // The layer count has a second limit, the total number of weights, so a map of the largest
    // size gets fewer layers than MaxLayers.
    EXPECT_EQ(big.AlphamapLayers(), 4) << "the layers what the weight budget leaves";
}

TEST_F(TerrainDataTest, HeightsSampleBilinearly) {
    TerrainData d(2, 2, 1);
    EXPECT_EQ(d.SampleHeight(3, 3), 0.0f) << "no height map";
    d.SetSize({10, 20, 10});
    // Two samples a side put the heights on the corners of the 10 x 10 ground. Stored heights are
    // fractions of the vertical size, 20. The resolution has to be set before the heights, as
    // there is no height map until then.
    d.SetHeightmapResolution(2);
    d.SetHeight(1, 0, 1.0f);  // x = 10, z = 0
    d.SetHeight(1, 1, 0.5f);  // x = 10, z = 10
    EXPECT_FLOAT_EQ(d.SampleHeight(5, 0), 10.0f);
    EXPECT_FLOAT_EQ(d.SampleHeight(10, 5), 15.0f);
    // The four corners are 0, 1, 0 and 0.5. Their mean of 0.375 times 20 gives 7.5.
    EXPECT_FLOAT_EQ(d.SampleHeight(5, 5), 0.25f * (1.0f + 0.5f) * 20.0f);
    EXPECT_FLOAT_EQ(d.SampleHeight(-50, 0), 0.0f) << "edge value outside";
    // Positions beyond the ground take the height of the nearest edge: x = 50 reads as x = 10,
    // where the height is 1.0 times 20.
    EXPECT_FLOAT_EQ(d.SampleHeight(50, 0), 20.0f);
    d.SetHeight(5, 5, 1.0f);  // outside: ignored
    EXPECT_EQ(d.Height(5, 5), 0.0f);
}

// ---- JSON and assets ----------------------------------------------------------------

class TerrainAssets : public TestSupport::WorldTest {
protected:
    // The asset root is global, so the old one is kept for TearDown. The process id in the folder
    // name keeps test programs running side by side apart. Loaded terrain data is cleared as well,
    // so that none from another root is found under the same path.
    void SetUp() override {
        WorldTest::SetUp();
        savedRoot = Assets::Root();
        root = std::filesystem::temp_directory_path() / ("verdalith-terrain-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Terrains");
        Assets::SetRoot(root.string());
        TerrainDatas::Clear();
    }
    void TearDown() override {
        TerrainDatas::Clear();
        Assets::SetRoot(savedRoot);
        std::filesystem::remove_all(root);
        WorldTest::TearDown();
    }
    void WriteAsset(const std::string& path, const std::string& text) {
        // A fatal failure here leaves only this helper. The calling test runs on and fails again
        // where it needs the asset.
        ASSERT_TRUE(Files::WriteText((root / (path + ".json")).string(), text));
    }
    // Wraps a JSON list of objects into a whole scene and builds it. A parse error is returned in
    // the result's error, so callers look for both kinds of failure in one place.
    BuildResult Build(const std::string& objects) {
        Json doc;
        std::string error;
        if (!SceneData::Parse(R"({"objects": )" + objects + "}", "terrain.json", doc, error)) {
            BuildResult r;
            r.error = error;
            return r;
        }
        return SceneData::Build(doc, "terrain.json");
    }
    std::filesystem::path root;
    std::string savedRoot;
};

// Weights run by layer first, then x, then y: texel (0, 0) has 0.6 and 0.4, and the third pair,
// 0.2 and 0.8, is texel (0, 1). That makes 2 x 2 x 2 = 8 numbers.
const char* const Meadow = R"({"alphamapWidth": 2, "alphamapHeight": 2, "alphamapLayers": 2,
    "alphas": [0.6, 0.4,  0.5, 0.5,  0.2, 0.8,  1, 0], "size": [20, 5, 20]})";

TEST_F(TerrainAssets, SceneTerrainsNamingOneAssetShareItsData) {
    WriteAsset("Terrains/Meadow", Meadow);
    BuildResult r = Build(R"([{"id": "a", "components": [{"type": "Terrain", "data": "Terrains/Meadow"}]},
                              {"id": "b", "components": [{"type": "Terrain", "data": "Terrains/Meadow"}]}])");
    ASSERT_TRUE(r.ok) << r.error;
    for (Object* o : r.roots) world.Activate(o);
    Terrain* a = r.roots[0]->GetComponent<Terrain>();
    Terrain* b = r.roots[1]->GetComponent<Terrain>();
    ASSERT_NE(a->Data(), nullptr);
    EXPECT_EQ(a->Data(), b->Data());
    EXPECT_EQ(a->Data()->name, "Meadow");
    EXPECT_EQ(a->Data()->Size(), Vec3(20, 5, 20));
    // Texel (1, 0) is the second in the first row.
    EXPECT_FLOAT_EQ(a->GetAlphamaps(1, 0, 1, 1)(0, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(a->GetAlphamaps(0, 1, 1, 1)(0, 0, 1), 0.8f);

    FloatArray3D w(1, 1, 2);
    w(0, 0, 0) = 0;
    w(0, 0, 1) = 1;
    a->SetAlphamaps(0, 0, w);
    EXPECT_EQ(b->GetAlphamaps(0, 0, 1, 1), w) << "edits go to the shared data";
    // Both terrains are in play, and the active one is the one that was activated first.
    EXPECT_EQ(Terrain::Active(), a);
    EXPECT_EQ(Terrain::ActiveTerrains().size(), 2u);
}

TEST_F(TerrainAssets, SwappingDataChangesWhatIsRead) {
    Object* o = CreateObject("Ground");
    auto* t = o->AddComponent<Terrain>();
    EXPECT_TRUE(t->GetAlphamaps(0, 0, 1, 1).Empty());
    EXPECT_FALSE(t->SetAlphamaps(0, 0, FloatArray3D(1, 1, 1)));
    // The read and the write each log one message, and neither fails harder than an empty or false
    // result.
    EXPECT_EQ(Log::CountContaining("no terrain data"), 2);
    EXPECT_EQ(t->AlphamapWidth(), 0);

    auto first = std::make_shared<TerrainData>(4, 4, 2);
    auto second = std::make_shared<TerrainData>(16, 16, 4);
    second->SetAlpha(0, 0, 3, 1.0f);
    t->SetData(first);
    EXPECT_EQ(t->AlphamapWidth(), 4);
    t->SetData(second);
    // The terrain keeps no sizes of its own from the first map: width, layers and weights all
    // follow the new data.
    EXPECT_EQ(t->AlphamapWidth(), 16);
    EXPECT_EQ(t->AlphamapLayers(), 4);
    EXPECT_EQ(t->GetAlphamaps(0, 0, 1, 1)(0, 0, 3), 1.0f);

    o->SetShown(false);
    EXPECT_EQ(Terrain::Active(), nullptr) << "a hidden terrain is not in play";
}

TEST_F(TerrainAssets, SavedDataLoadsBackTheSame) {
    TerrainData d = MarkedMap();
    d.SetSize({30, 4, 40});
    d.SetHeightmapResolution(3);
    d.SetHeight(2, 1, 0.75f);
    ASSERT_TRUE(d.Save((root / "Terrains/Marked.json").string()));
    auto back = TerrainDatas::Load("Terrains/Marked");
    ASSERT_NE(back, nullptr);
    // The comparison is exact, so the saved text must carry enough digits to restore every float.
    EXPECT_EQ(back->GetAlphamaps(0, 0, 8, 6), d.GetAlphamaps(0, 0, 8, 6));
    EXPECT_EQ(back->Size(), Vec3(30, 4, 40));
    EXPECT_EQ(back->HeightmapResolution(), 3);
    EXPECT_EQ(back->Height(2, 1), 0.75f);
    EXPECT_EQ(back->AssetPath(), "Terrains/Marked");
    // Data loaded from an asset is written back as its path and not as its contents.
    EXPECT_EQ(ValueTraits<std::shared_ptr<TerrainData>>::Write(back), "Terrains/Marked");
}

TEST_F(TerrainAssets, BrokenDataRefusesTheScene) {
    // The data text is pasted in as the value of the component's "data" field, so it may be an
    // inline object, a path or something of the wrong type. The fragment is the part of the error
    // that must appear.
    struct Bad {
        const char* data;
        const char* fragment;
    };
    // Some cases hit less obvious limits. 4294967297 is 2^32 + 1 and would pass as 1 if cut to 32
    // bits. In 1024 x 1024 x 16 each size is allowed alone, but the product is too large.
    const Bad cases[] = {
        {R"({"alphamapWidth": 2, "alphamapHeight": 2, "alphamapLayers": 2, "alphas": [1, 0]})",
         "\"alphas\" must be a list of 8 numbers, got 2 items"},
        {R"({"alphamapWidth": 0, "alphamapHeight": 2, "alphamapLayers": 2})", "\"alphamapWidth\" must be"},
        {R"({"alphamapWidth": 2, "alphamapHeight": 2})", "missing \"alphamapLayers\""},
        {R"({"alphamapWidth": 1, "alphamapHeight": 1, "alphamapLayers": 1, "alpha": [1]})",
         "unknown field 'alpha'"},
        {R"({"alphamapWidth": 1, "alphamapHeight": 1, "alphamapLayers": 1, "heights": [0]})",
         "needs a \"heightmapResolution\""},
        {R"({"alphamapWidth": 1, "alphamapHeight": 1, "alphamapLayers": 1, "alphas": ["x"]})",
         "item 0 must be a finite number"},
        {R"("Terrains/Missing")", "no terrain data asset 'Terrains/Missing'"},
        {R"(7)", "expected a terrain data asset path"},
        // Sizes beyond a phone level, refused before anything is allocated for them.
        {R"({"alphamapWidth": 4096, "alphamapHeight": 4096, "alphamapLayers": 32})",
         "\"alphamapWidth\" must be a whole number in 1..1024"},
        {R"({"alphamapWidth": 1024, "alphamapHeight": 1024, "alphamapLayers": 16})",
         "an alpha map of 1024 x 1024 x 16 weights is more than a level can use"},
        {R"({"alphamapWidth": 1, "alphamapHeight": 1, "alphamapLayers": 1, "heightmapResolution": 4097})",
         "\"heightmapResolution\" must be a whole number in 0..1025"},
        {R"({"alphamapWidth": 1, "alphamapHeight": 1, "alphamapLayers": 4294967297})",
         "\"alphamapLayers\" must be a whole number in 1..16"},
        // Finite as a double, infinite as a float: the saved file would not read back.
        {R"({"alphamapWidth": 1, "alphamapHeight": 1, "alphamapLayers": 1, "alphas": [1e39]})",
         "\"alphas\" item 0 must be a finite number"},
        {R"({"alphamapWidth": 1, "alphamapHeight": 1, "alphamapLayers": 1, "size": [1, -1e39, 1]})",
         "\"size\": item 1: number out of range"},
    };
    for (const Bad& b : cases) {
        BuildResult r = Build(std::string(R"([{"id": "t", "components": [{"type": "Terrain", "data": )") +
                              b.data + "}]}]");
        EXPECT_FALSE(r.ok) << b.data;
        EXPECT_NE(r.error.find(b.fragment), std::string::npos) << b.data << " -> " << r.error;
        // Whatever is wrong inside the data, the error also names the component field that holds
        // it.
        EXPECT_NE(r.error.find("field 'data'"), std::string::npos) << r.error;
    }
    WriteAsset("Terrains/Broken",
               R"({"alphamapWidth": 2, "alphamapHeight": 2, "alphamapLayers": 2, "alphas": [1]})");
    std::string error;
    EXPECT_EQ(TerrainDatas::Load("Terrains/Broken", error), nullptr);
    EXPECT_NE(error.find("Broken.json"), std::string::npos) << "names the file: " << error;
    WriteAsset("Terrains/Overflow", R"({"alphamapWidth": 1, "alphamapHeight": 1, "alphamapLayers": 1e400})");
    EXPECT_EQ(TerrainDatas::Load("Terrains/Overflow", error), nullptr);
    EXPECT_NE(error.find("Overflow.json:1:61: number out of range '1e400'"), std::string::npos) << error;
}

}  // namespace
