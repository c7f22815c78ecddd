// The shipped endless level: every variant of its look reaches the screen (meadow paint, outer
// ground, grass), the same variant looks the same at any level, and the level can be won and
// comes back for the next level index at a higher home price. Frames are written as PNGs next
// to the test binary.
#include "tests/play/PlaySupport.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/scene/SceneManager.h"
#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainData.h"
#include "engine/ui/Screen.h"
#include "src/farm/Buildings.h"
#include "src/flow/LevelController.h"
#include "src/mowing/GrassPlane.h"
#include "src/state/GameController.h"
#include "src/tools/Autopilot.h"

using Zorvane::GameKit::GameController;
using Zorvane::GameKit::GameStates;
using Zorvane::GameKit::LevelController;

namespace {

// The build list the game ships, as scene paths.
std::vector<std::string> ShippedScenes() {
    std::string error;
    EXPECT_TRUE(Engine::SceneManager::LoadBuildList(error)) << error;
    std::vector<std::string> paths;
    for (int i = 0; i < Engine::SceneManager::SceneCount(); i++)
        paths.push_back(Engine::SceneManager::ScenePath(i));
    return paths;
}

class EndlessLevel : public PlaySupport::PlayTest {
protected:
    // Launches the shipped game with the saved level at `level`; the loader clamps every level
    // past the hand-made ones onto the last scene.
    void OpenAt(int level) {
        Start(ShippedScenes());
        GameController::SetLevelIndex(level);
        int last = Engine::SceneManager::SceneCount() - 1;
        ASSERT_TRUE(RunUntil(
            [last] {
                return Engine::SceneManager::ActiveSceneIndex() == last && LevelController::Instance();
            },
            3))
            << "the loader opens the last scene for level " << level;
        ASSERT_TRUE(LevelController::Instance()->infiniteLevel) << "the last scene is the endless level";
        std::string errors;
        for (const auto& e : Engine::Log::Entries())
            if (e.level == Engine::LogLevel::Error) errors += "\n  " + e.message;
        EXPECT_TRUE(errors.empty()) << "the level opened with errors:" << errors;
    }
    static size_t Variants() { return LevelController::Instance()->terrainDatas.size(); }
    // Level indexes 0 .. count - 3 have a scene of their own (scene 0 is the loader).
    static int FirstEndlessLevel() {
        std::string error;
        EXPECT_TRUE(Engine::SceneManager::LoadBuildList(error)) << error;
        return Engine::SceneManager::SceneCount() - 2;
    }
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

int Distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

std::string Show(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// What a level looks like where each part of its variant is on screen.
struct Look {
    int level = 0;
    std::string terrain;  // the name of the terrain data drawn
    Rgb meadow, ground, grass;
};

class EndlessLevelLook : public EndlessLevel {
protected:
    static constexpr int Width = 540, Height = 960;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        EndlessLevel::SetUp();
        Engine::Shader::ClearGlobals();  // the terrain's own layer palette
        Engine::Screen::SetSize(Width, Height);
        if (!renderer.InitOffscreen(Width, Height)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
    }
    void TearDown() override {
        renderer.Shutdown();
        Engine::Screen::ResetSize();
        EndlessLevel::TearDown();
    }

    // Opens the level headless until the field has grown, then draws one frame with the
    // renderer that drew every earlier look, and samples it.
    Look Draw(int level) {
        Look look;
        look.level = level;
        // A fresh world with the variant assets read anew, as a relaunch would have; only the
        // renderer carries over from the last look.
        EndlessLevel::TearDown();
        Engine::TerrainDatas::Clear();
        Engine::Materials::Clear();
        EndlessLevel::SetUp();
        Engine::Screen::SetSize(Width, Height);
        OpenAt(level);
        if (HasFatalFailure()) return look;
        auto* field = LevelController::Instance()->grassPlane.Get();
        EXPECT_NE(field, nullptr);
        if (!field) return look;
        EXPECT_TRUE(RunUntil([field] { return field->initialized; }, 3)) << "the field grows";
        renderer.Install();
        Frames(1);

        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer.ReadPixels(rgba, w, h));
        EXPECT_EQ(renderer.LastFrameStats().terrainDraws, 1);
        Engine::Camera* cam = Engine::Camera::Main();
        EXPECT_NE(cam, nullptr);
        if (!cam || rgba.empty()) return look;
        auto sample = [&](Engine::Vec3 world, int half) {
            Engine::Vec3 s = cam->WorldToScreenPoint(world, {float(w), float(h)});
            int cx = static_cast<int>(s.x), cy = h - 1 - static_cast<int>(s.y);  // rows top first
            EXPECT_TRUE(cx - half >= 0 && cy - half >= 0 && cx + half < w && cy + half < h)
                << "(" << world.x << ", " << world.y << ", " << world.z << ") is on screen";
            Rgb sum;
            int n = 0;
            for (int y = std::max(cy - half, 0); y <= std::min(cy + half, h - 1); y++)
                for (int x = std::max(cx - half, 0); x <= std::min(cx + half, w - 1); x++) {
                    const uint8_t* p =
                        &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
                    sum.r += p[0];
                    sum.g += p[1];
                    sum.b += p[2];
                    n++;
                }
            return n ? Rgb{sum.r / n, sum.g / n, sum.b / n} : Rgb{};
        };

        // Points taken from the scene: the painted meadow beside the mower, the outer ground
        // just behind the meadow's near edge, the middle of the field.
        Engine::Terrain* terrain = LevelController::Instance()->terrain.Get();
        EXPECT_NE(terrain, nullptr);
        if (!terrain || !terrain->Data()) return look;
        look.terrain = terrain->Data()->name;
        Engine::Vec3 corner = terrain->GetTransform().Position();
        Engine::Vec3 size = terrain->Data()->Size();
        Engine::Vec3 meadowPoint = corner + Engine::Vec3(size.x * 0.3f, 0, size.z * 0.28f);
        Engine::Vec3 groundPoint(0, 0, corner.z - 2);
        look.meadow = sample(meadowPoint, 3);
        look.ground = sample(groundPoint, 3);
        look.grass = sample(field->GetTransform().Position(), 12);
        std::string png = "endless-level" + std::to_string(level) + ".png";
        EXPECT_TRUE(renderer.CapturePNG(
            (std::filesystem::path(VERDALITH_APP_PATH).parent_path().parent_path() / png).string()));
        return look;
    }

    Engine::Renderer renderer;
};

// The first level index past the hand-made levels (one scene each after the loader) is the
// first to reach the endless scene, and its home is the cheapest endless one; winning it raises
// the level, and Next reloads the same scene, which dresses itself for the next level index at
// that level's price.
TEST_F(EndlessLevel, TheAutopilotWinsItAndNextBringsItBackForTheNextLevel) {
    const int first = FirstEndlessLevel();
    ASSERT_NO_FATAL_FAILURE(OpenAt(first));
    LevelController* level = LevelController::Instance();
    Engine::Ref<Verdalith::Home> home = level->home.Get();
    ASSERT_TRUE(home.Alive());
    EXPECT_EQ(home->Price(), LevelController::HomePrice(first));
    EXPECT_EQ(LevelController::HomePrice(8), Verdalith::ResourceTriple(105, 40, 35));
    ASSERT_NE(level->terrain->Data(), nullptr);
    const std::string firstLook = level->terrain->Data()->name;

    Zorvane::Autopilot::Install();
    ASSERT_TRUE(RunUntil([] { return GameController::GameState() == GameStates::Won; }, 1200))
        << "load "
        << (Verdalith::Lawnmower::Player() ? Verdalith::Lawnmower::Player()->PlayerResources().ToString()
                                           : "-");
    EXPECT_TRUE(home->Bought());
    EXPECT_EQ(GameController::LevelIndex(), first + 1);

    // The autopilot presses Next on the end screen; the old scene's home goes with its scene.
    ASSERT_TRUE(RunUntil(
        [&] {
            return !home.Alive() && LevelController::Instance() &&
                   GameController::GameState() == GameStates::Game;
        },
        10))
        << "the next level starts";
    EXPECT_EQ(Engine::SceneManager::ActiveSceneIndex(), Engine::SceneManager::SceneCount() - 1)
        << "past the last scene the clamp reloads the endless scene";
    level = LevelController::Instance();
    ASSERT_TRUE(level->home.Alive());
    EXPECT_EQ(level->home->Price(), LevelController::HomePrice(first + 1));
    EXPECT_FALSE(level->home->Bought());
    ASSERT_NE(level->terrain->Data(), nullptr);
    EXPECT_EQ(level->terrain->SharedData(), level->terrainDatas[size_t(first + 1) % Variants()]);
    EXPECT_NE(level->terrain->Data()->name, firstLook) << "the next level wears the next variant";
}

// Four endless levels in a row cover the four variants once each.
TEST_F(EndlessLevelLook, EveryVariantLooksClearlyDifferentFromTheOthers) {
    std::vector<Look> looks;
    const int first = FirstEndlessLevel();
    for (int level : {first, first + 1, first + 2, first + 3}) {
        looks.push_back(Draw(level));
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(Variants(), looks.size()) << "the shipped variants, one look each";
    for (size_t i = 0; i < looks.size(); i++)
        for (size_t j = i + 1; j < looks.size(); j++) {
            const Look &a = looks[i], &b = looks[j];
            SCOPED_TRACE(a.terrain + " at level " + std::to_string(a.level) + " and " + b.terrain +
                         " at level " + std::to_string(b.level));
            EXPECT_NE(a.terrain, b.terrain);
            EXPECT_GE(Distance(a.meadow, b.meadow), 40) << Show(a.meadow) << " vs " << Show(b.meadow);
            EXPECT_GE(Distance(a.ground, b.ground), 40) << Show(a.ground) << " vs " << Show(b.ground);
            EXPECT_GE(Distance(a.grass, b.grass), 40) << Show(a.grass) << " vs " << Show(b.grass);
        }
}

// Four levels on, the endless level comes round to the same variant; another variant drawn
// between them must not linger in what the renderer shows.
TEST_F(EndlessLevelLook, TheSameVariantLooksTheSameAtAnyLevel) {
    const int level = FirstEndlessLevel();
    Look first = Draw(level);
    if (HasFatalFailure()) return;
    Look between = Draw(level + 1);
    if (HasFatalFailure()) return;
    Look again = Draw(level + 4);
    if (HasFatalFailure()) return;
    EXPECT_EQ(again.terrain, first.terrain);
    EXPECT_NE(between.terrain, first.terrain);
    EXPECT_LE(Distance(first.meadow, again.meadow), 9) << Show(first.meadow) << " vs " << Show(again.meadow);
    EXPECT_LE(Distance(first.ground, again.ground), 9) << Show(first.ground) << " vs " << Show(again.ground);
    // Blades stand at random places, so the field's average wanders a little.
    EXPECT_LE(Distance(first.grass, again.grass), 24) << Show(first.grass) << " vs " << Show(again.grass);
}

}  // namespace
