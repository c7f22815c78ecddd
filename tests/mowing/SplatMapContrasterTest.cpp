/*
 * Runs an editing tool on small terrain maps and checks the layer weights it leaves behind.
 * Contrast hardens weights to 0 or 1, CopySplatmap takes them from another map, and BackUp puts
 * back what the last successful edit replaced. The undo is one step deep, so an edit that is
 * refused must leave both the map and the saved weights alone. Tests build a map with Make, paint
 * single texels, run the operations and compare whole maps through All.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainData.h"
#include "src/mowing/SplatMapContraster.h"
#include "tests/support/Probe.h"

namespace Verdalith {
namespace {

using Weights = std::vector<float>;

class SplatMapContrasterTest : public TestSupport::WorldTest {
protected:
    // A terrain of `width` x `height` texels whose every texel holds `fill`, with the tool on it.
    SplatMapContraster* Make(int width, int height, const Weights& fill) {
        // The number of weights in `fill` sets the layer count, so {0.7, 0.3, 0} makes a map of
        // three layers. Each call also replaces `data` and `terrain`, so the checks that follow
        // look at the newest map.
        data = std::make_shared<Engine::TerrainData>(width, height, static_cast<int>(fill.size()));
        data->name = "meadow";
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) Paint(*data, x, y, fill);
        Engine::Object* o = Engine::CreateObject("terrain");
        terrain = o->AddComponent<Engine::Terrain>();
        terrain->SetData(data);
        auto* tool = o->AddComponent<SplatMapContraster>();
        tool->terrain.Reset(terrain);
        return tool;
    }
    static void Paint(Engine::TerrainData& d, int x, int y, const Weights& w) {
        // Writes just the layers that `w` names; a shorter list leaves the later layers as they
        // were.
        for (size_t l = 0; l < w.size(); l++) d.SetAlpha(x, y, static_cast<int>(l), w[l]);
    }
    // Comparing the returned vectors with == is exact, with no float tolerance.
    static Weights At(const Engine::TerrainData& d, int x, int y) {
        Weights w;
        for (int l = 0; l < d.AlphamapLayers(); l++) w.push_back(d.Alpha(x, y, l));
        return w;
    }
    // Every texel, row by row.
    static std::vector<Weights> All(const Engine::TerrainData& d) {
        std::vector<Weights> out;
        for (int y = 0; y < d.AlphamapHeight(); y++)
            for (int x = 0; x < d.AlphamapWidth(); x++) out.push_back(At(d, x, y));
        return out;
    }

    // Shared with the terrain, so the map stays readable here after a test gives the terrain other
    // data or none.
    std::shared_ptr<Engine::TerrainData> data;
    Engine::Terrain* terrain = nullptr;
};

TEST_F(SplatMapContrasterTest, ContrastHardensTheFirstTwoLayersTexelByTexel) {
    struct Case {
        Weights before, after;
    };
    const std::vector<Case> cases = {
        {{0.6f, 0.4f, 0.0f}, {1, 0, 0}},    {{0.5f, 0.5f, 0.0f}, {0, 1, 0}},  // a tie goes to layer 1
        {{0.2f, 0.3f, 0.5f}, {0, 1, 0.5f}},  // later layers are kept, so the sum leaves 1
        {{0.1f, 0.0f, 0.9f}, {1, 0, 0.9f}},  // only layers 0 and 1 are compared
        {{0.0f, 0.0f, 1.0f}, {0, 1, 1.0f}},
    };
    // One texel per case on a 3 x 2 map, so a mix-up of rows and columns shows too.
    SplatMapContraster* tool = Make(3, 2, {0.7f, 0.3f, 0.0f});
    // Case i goes to column i % 3 and row i / 3: case 4 lands on (1, 1), and the five cases leave
    // (2, 1) with the fill.
    for (size_t i = 0; i < cases.size(); i++)
        Paint(*data, static_cast<int>(i % 3), static_cast<int>(i / 3), cases[i].before);

    tool->Contrast();

    for (size_t i = 0; i < cases.size(); i++) {
        Weights got = At(*data, static_cast<int>(i % 3), static_cast<int>(i / 3));
        for (size_t l = 0; l < got.size(); l++)
            EXPECT_FLOAT_EQ(got[l], cases[i].after[l]) << "case " << i << " layer " << l;
    }
    // Only the painting skipped this texel. Contrast still hardens its fill of 0.7 against 0.3 to
    // {1, 0, 0}.
    EXPECT_EQ(At(*data, 2, 1), (Weights{1, 0, 0})) << "the untouched texel";
}

TEST_F(SplatMapContrasterTest, ContrastEditsEveryTexelOfAMapThatIsNotSquare) {
    // A square of the map's width would leave the map (wide) or miss rows of it (tall).
    struct Shape {
        int width, height;
    };
    for (Shape s : {Shape{5, 2}, Shape{2, 5}, Shape{1, 4}}) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        // The log carries over from one shape to the next, and the error count below is meant for
        // this shape alone.
        Engine::Log::Clear();
        SplatMapContraster* tool = Make(s.width, s.height, {0.3f, 0.7f});
        // The last texel is the only one where layer 0 wins, at (4, 1) on the 5 x 2 map, so a pass
        // that stops a row or column early is caught.
        Paint(*data, s.width - 1, s.height - 1, {0.8f, 0.2f});

        tool->Contrast();

        EXPECT_EQ(Engine::Log::ErrorCount(), 0);
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++) {
                bool corner = x == s.width - 1 && y == s.height - 1;
                EXPECT_EQ(At(*data, x, y), corner ? (Weights{1, 0}) : (Weights{0, 1})) << x << ", " << y;
            }
        // Rows go with height and columns with width; on 5 x 2 a swap of the two would fail.
        EXPECT_EQ(tool->backup.Rows(), s.height);
        EXPECT_EQ(tool->backup.Columns(), s.width);
    }
}

TEST_F(SplatMapContrasterTest, BackUpRestoresTheWeightsBeforeContrastExactlyEveryTime) {
    SplatMapContraster* tool = Make(3, 3, {0.55f, 0.25f, 0.2f});
    Paint(*data, 1, 2, {0.125f, 0.375f, 0.5f});
    Paint(*data, 0, 1, {0.5f, 0.5f, 0.0f});
    // Hardening throws the first two weights away: 0.5 against 0.5 and 0.125 against 0.375 both
    // end as {0, 1}. They can return only from a saved copy, never by calculation.
    const std::vector<Weights> original = All(*data);

    tool->Contrast();
    // Without a real change here, a BackUp that did nothing would pass.
    ASSERT_NE(All(*data), original);
    tool->BackUp();
    EXPECT_EQ(All(*data), original);

    // The backup stays: a later stray edit is undone back to the same state.
    Paint(*data, 2, 2, {0, 0, 1});
    tool->BackUp();
    EXPECT_EQ(All(*data), original);
}

TEST_F(SplatMapContrasterTest, CopySplatmapTakesTheSourcePaintAndBackUpUndoesIt) {
    SplatMapContraster* tool = Make(2, 3, {1, 0});
    Paint(*data, 1, 1, {0.4f, 0.6f});
    const std::vector<Weights> original = All(*data);
    auto source = std::make_shared<Engine::TerrainData>(2, 3, 2);
    // Layer 0 numbers the texels, 0.1 at (1, 0) and 0.2 at (0, 1), so a copy with x and y
    // exchanged would not match.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++) Paint(*source, x, y, {0.1f * static_cast<float>(x + 2 * y), 0.5f});
    tool->splatSource = source;

    tool->CopySplatmap();
    EXPECT_EQ(All(*data), All(*source));
    tool->BackUp();
    EXPECT_EQ(All(*data), original);
}

TEST_F(SplatMapContrasterTest, ALargerSourceGivesItsRegionOfTheTerrainsSize) {
    SplatMapContraster* tool = Make(2, 3, {1, 0});
    const std::vector<Weights> original = All(*data);
    auto source = std::make_shared<Engine::TerrainData>(5, 4, 2);
    // The numbering steps by the source's width of 5, so (0, 1) holds 0.5. A copy that stepped
    // through the source by the terrain's width of 2 would pick up 0.2 there.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) Paint(*source, x, y, {0.1f * static_cast<float>(x + 5 * y), 0.5f});
    tool->splatSource = source;

    tool->CopySplatmap();
    // The region starts at the source's corner (0, 0), and texels keep their coordinates without
    // scaling.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++) EXPECT_EQ(At(*data, x, y), At(*source, x, y)) << x << ", " << y;
    tool->BackUp();
    EXPECT_EQ(All(*data), original);
}

TEST_F(SplatMapContrasterTest, ASourceShapedUnlikeTheTerrainIsRefusedAndTheUndoKept) {
    struct Case {
        const char* what;
        int width, height, layers;
    };
    // A source must be at least as wide and as high as the map and have the same number of layers.
    // The 2 x 5 one has 10 texels against the map's 9, so comparing totals would let it through.
    const Case cases[] = {
        {"smaller", 2, 2, 2},
        {"narrower, though taller", 2, 5, 2},
        {"other layers", 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Log::Clear();
        SplatMapContraster* tool = Make(3, 3, {0.6f, 0.4f});
        const std::vector<Weights> original = All(*data);
        // Gives the refused copy a backup to lose: had it saved the contrasted map first, BackUp
        // would bring that back and not the original.
        tool->Contrast();
        const std::vector<Weights> contrasted = All(*data);
        tool->splatSource = std::make_shared<Engine::TerrainData>(c.width, c.height, c.layers);

        tool->CopySplatmap();

        EXPECT_EQ(All(*data), contrasted) << "a smaller source would have painted zeros past its edge";
        EXPECT_TRUE(Engine::Log::Contains("CopySplatmap source"));
        tool->BackUp();
        EXPECT_EQ(All(*data), original) << "the refused copy must not have replaced the backup";
    }
}

TEST_F(SplatMapContrasterTest, ContrastOnASingleLayerChangesNothingAndKeepsTheUndo) {
    SplatMapContraster* tool = Make(2, 2, {0.5f});
    const std::vector<Weights> original = All(*data);
    auto source = std::make_shared<Engine::TerrainData>(2, 2, 1);
    // Makes the copy differ from the fill of 0.5, so the map after CopySplatmap can be told from
    // the original.
    Paint(*source, 0, 0, {0.25f});
    tool->splatSource = source;
    tool->CopySplatmap();
    const std::vector<Weights> copied = All(*data);

    // Refused for want of a second layer to compare. The saved weights are still those from before
    // the copy, which BackUp then returns.
    tool->Contrast();

    EXPECT_EQ(All(*data), copied);
    EXPECT_TRUE(Engine::Log::Contains("at least two texture layers"));
    tool->BackUp();
    EXPECT_EQ(All(*data), original);
}

TEST_F(SplatMapContrasterTest, NothingToEditMeansNothingHappens) {
    SplatMapContraster* tool = Make(2, 2, {0.6f, 0.4f});
    const std::vector<Weights> original = All(*data);

    tool->BackUp();        // no backup yet
    tool->CopySplatmap();  // no source
    EXPECT_EQ(All(*data), original);
    EXPECT_EQ(Engine::Log::ErrorCount(), 0);

    tool->terrain.Reset();
    tool->Contrast();
    // The source fits the map, so the cleared terrain reference is the only reason left for the
    // copy to do nothing.
    tool->splatSource = std::make_shared<Engine::TerrainData>(2, 2, 2);
    tool->CopySplatmap();
    EXPECT_EQ(All(*data), original);
    // An attempt with nothing to edit must not save anything either, or a later BackUp would act
    // on it.
    EXPECT_TRUE(tool->backup.Empty());

    // A terrain with no data is a designer's slip worth a line in the log.
    tool->terrain.Reset(terrain);
    terrain->SetData(nullptr);
    tool->Contrast();
    EXPECT_TRUE(Engine::Log::Contains("needs a terrain with data"));
    EXPECT_TRUE(tool->backup.Empty());
}

TEST_F(SplatMapContrasterTest, BackUpRefusesAMapSwappedForAnotherShape) {
    SplatMapContraster* tool = Make(3, 3, {0.6f, 0.4f});
    tool->Contrast();
    auto other = std::make_shared<Engine::TerrainData>(4, 2, 2);
    Paint(*other, 3, 1, {0.3f, 0.7f});
    const std::vector<Weights> untouched = All(*other);
    // The swap comes after Contrast, so the backup is 3 x 3 while the terrain now holds 4 x 2.
    // BackUp has to compare shapes when it runs and write nothing if they differ.
    terrain->SetData(other);

    tool->BackUp();

    EXPECT_EQ(All(*other), untouched);
    EXPECT_TRUE(Engine::Log::Contains("the backup is"));
}

TEST_F(SplatMapContrasterTest, SceneDataSetsTheSourceAndCallsTheOperationsByName) {
    SplatMapContraster* tool = Make(2, 1, {0.2f, 0.8f});
    const Engine::TypeInfo* type = Engine::Registry::Find("SplatMapContraster");
    ASSERT_NE(type, nullptr);
    // The weights run texel by texel with the layers of a texel side by side: 0.9 and 0.1 belong
    // to (0, 0), 0.3 and 0.7 to (1, 0).
    Engine::Json source = {
        {"alphamapWidth", 2}, {"alphamapHeight", 1}, {"alphamapLayers", 2}, {"alphas", {0.9, 0.1, 0.3, 0.7}}};
    // SetField answers with a text, and an empty one stands for success.
    ASSERT_EQ(type->SetField(*tool, "splatSource", source), "");

    ASSERT_TRUE(type->Call(*tool, "CopySplatmap"));
    EXPECT_EQ(At(*data, 0, 0), (Weights{0.9f, 0.1f}));
    ASSERT_TRUE(type->Call(*tool, "Contrast"));
    EXPECT_EQ(All(*data), (std::vector<Weights>{{1, 0}, {0, 1}}));
    // Contrast saved the map anew, so this returns to the copied weights and not to the 0.2 and
    // 0.8 from before the copy.
    ASSERT_TRUE(type->Call(*tool, "BackUp"));
    EXPECT_EQ(All(*data), (std::vector<Weights>{{0.9f, 0.1f}, {0.3f, 0.7f}}));
}

}  // namespace
}  // namespace Verdalith
