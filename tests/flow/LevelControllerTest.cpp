#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/platform/Services.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/terrain/Terrain.h"
#include "src/farm/Buildings.h"
#include "src/flow/LevelController.h"
#include "src/mowing/GrassPlane.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

using namespace Zorvane::GameKit;

namespace {

class LevelControllerTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GameController::Reset();
        Engine::AnalyticsClient::Reset();
    }
    void TearDown() override {
        GameController::Reset();
        WorldTest::TearDown();
    }
    LevelController* Level(bool endless, int variants) {
        // The object stays dormant until every reference and variant is in place, because the
        // controller does its set-up work on activation.
        Engine::Object* o = world.CreateDormant("level");
        auto* lc = o->AddComponent<LevelController>();
        lc->infiniteLevel = endless;
        Engine::Object* env = Engine::CreateObject("env");
        lc->terrain = env->AddComponent<Engine::Terrain>();
        lc->grassPlane = env->AddComponent<Verdalith::GrassPlane>();
        lc->grassPile = Engine::CreateObject("pile")->AddComponent<Engine::MeshRenderer>();
        lc->ground = Engine::CreateObject("ground")->AddComponent<Engine::MeshRenderer>();
        lc->home = Engine::CreateObject("home")->AddComponent<Verdalith::Home>();
        // A recognisable price, so that the tests can tell whether the controller replaced it.
        lc->home->price = {1, 2, 3};
        for (int i = 0; i < variants; i++) {
            lc->terrainDatas.push_back(std::make_shared<Engine::TerrainData>(4, 4, 2));
            lc->grassColors.push_back({0.1f * static_cast<float>(i), 1, 0, 1});
            auto pile = std::make_shared<Engine::Material>();
            pile->name = "pile" + std::to_string(i);
            lc->grassPileMaterials.push_back(pile);
            auto ground = std::make_shared<Engine::Material>();
            ground->name = "ground" + std::to_string(i);
            lc->groundMaterials.push_back(ground);
        }
        world.Activate(o);
        return lc;
    }
};

TEST_F(LevelControllerTest, TheEndlessLevelIsDressedForTheLevelIndex) {
    // The variant is the level index modulo the four variants: 9 gives 1, 4 gives 0. The expected
    // prices follow 15n - 15, 5n and 5n - 5, so level 9 costs 120, 45, 40. Level 0 is not clamped
    // and comes out negative.
    struct Case {
        int level, variant;
        ResourceTriple price;
    } cases[] = {{9, 1, {120, 45, 40}}, {3, 3, {30, 15, 10}}, {4, 0, {45, 20, 15}}, {0, 0, {-15, 0, -5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        GameController::SetLevelIndex(c.level);
        LevelController* lc = Level(true, 4);
        EXPECT_EQ(lc->terrain->SharedData(), lc->terrainDatas[static_cast<size_t>(c.variant)]);
        EXPECT_EQ(lc->grassPlane->Color(), lc->grassColors[static_cast<size_t>(c.variant)]);
        EXPECT_EQ(lc->grassPile->SharedMaterial()->name, "pile" + std::to_string(c.variant));
        EXPECT_EQ(lc->ground->SharedMaterial()->name, "ground" + std::to_string(c.variant));
        EXPECT_EQ(lc->home->Price(), c.price);
        // Removes this case's scene before the next controller is created.
        world.Reset();
    }
}

TEST_F(LevelControllerTest, AHandMadeLevelOnlyStartsAndTimes) {
    LevelController* lc = Level(false, 2);
    EXPECT_EQ(LevelController::Instance(), lc);
    EXPECT_EQ(GameController::GameState(), GameStates::Game);
    EXPECT_EQ(lc->home->Price(), ResourceTriple(1, 2, 3));
    EXPECT_EQ(lc->terrain->SharedData(), nullptr);
    ASSERT_EQ(Engine::AnalyticsClient::Buffered().size(), 1u);
    EXPECT_EQ(Engine::AnalyticsClient::Buffered()[0].name, "level_start");

    Frames(60);
    // Sixty frames make one second.
    EXPECT_NEAR(LevelController::LevelTime(), 1.0f, 1e-3);
    GameController::GameOver(true);
    Frames(60);
    GameController::Next();
    Frames(60);
    EXPECT_NEAR(LevelController::LevelTime(), 1.0f, 1e-3) << "only Game counts";
    // The clock carries on from where it stopped: the 120 frames after the game ended add nothing,
    // and 30 more bring 1.0 to 1.5.
    GameController::StartGame();
    Frames(30);
    EXPECT_NEAR(LevelController::LevelTime(), 1.5f, 1e-3);
}

TEST_F(LevelControllerTest, MissingVariantsAreReportedNotRead) {
    // With no variants there is nothing to choose from, so the controller logs the problem and
    // leaves the home's price alone as well.
    LevelController* lc = Level(true, 0);
    EXPECT_TRUE(Engine::Log::Contains("needs terrain variants"));
    EXPECT_EQ(lc->home->Price(), ResourceTriple(1, 2, 3));
}

}  // namespace
