#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/scene/SceneManager.h"
#include "src/flow/SceneSwitcher.h"
#include "src/shared/SceneManagement.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

using namespace Zorvane::GameKit;
namespace fs = std::filesystem;

namespace {

// Five scenes 0..4; scene 0 holds the given switcher entry.
class SceneSwitching : public TestSupport::WorldTest {
protected:
    // The base class goes first here and last in TearDown, so its world is there for as long as
    // this fixture needs it.
    void SetUp() override {
        WorldTest::SetUp();
        GameController::Reset();
        // The process id keeps test processes running side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("verdalith-switch-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        GameController::Reset();
        fs::remove_all(dir);
        WorldTest::TearDown();
    }
    // The argument is pasted unescaped into the JSON components array of scene 0, so it must be
    // valid JSON objects separated by commas.
    void Build(const std::string& scene0Components) {
        std::vector<std::string> paths;
        for (int i = 0; i < 5; i++) {
            fs::path p = dir / ("s" + std::to_string(i) + ".json");
            // The stream is a temporary: it is flushed and closed at the end of this statement,
            // before LoadNow reads the file.
            std::ofstream(p) << R"({"objects": [{"id": "marker", "name": "Scene)" << i
                             << R"(", "components": [)" << (i == 0 ? scene0Components : "") << "]}]}";
            paths.push_back(p.string());
        }
        Engine::SceneManager::SetBuildList(paths);
        std::string error;
        ASSERT_TRUE(Engine::SceneManager::LoadNow(0, error)) << error;
    }
    int Active() { return SceneManagement::GetActiveSceneIndex(); }
    fs::path dir;
};

TEST_F(SceneSwitching, NumbersAreClampedNeverWrapped) {
    Build("");
    struct Case {
        int from;
        std::function<void()> load;
        int expected;
    } cases[] = {
        {0, [] { SceneManagement::Load(-3); }, 0},        {0, [] { SceneManagement::Load(9); }, 4},
        {0, [] { SceneManagement::LoadScenePrev(); }, 0}, {4, [] { SceneManagement::LoadSceneNext(); }, 4},
        {2, [] { SceneManagement::LoadSceneNext(); }, 3}, {3, [] { SceneManagement::RestartScene(); }, 3},
    };
    for (const auto& c : cases) {
        std::string error;
        // LoadNow switches at once, without a frame, so the one frame below belongs to the load
        // under test.
        ASSERT_TRUE(Engine::SceneManager::LoadNow(c.from, error));
        c.load();
        Frames(1);
        EXPECT_EQ(Active(), c.expected) << "from scene " << c.from;
    }
    EXPECT_FALSE(SceneManagement::IsLastScene());
    SceneManagement::Load(4);
    Frames(1);
    EXPECT_TRUE(SceneManagement::IsLastScene());
    // From scene 4 this leads to 3. The wait is bounded: if the load never finishes, the loop ends
    // and the check on the active scene fails instead of hanging.
    auto handle = SceneManagement::LoadScenePrevAsync();
    // The parse runs on another thread: give it real time, however busy the machine.
    for (int i = 0; i < 10000 && !handle.IsDone(); i++) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Active(), 3);
}

TEST_F(SceneSwitching, SwitcherActsOnALaterFrameAfterItsDelay) {
    Build(R"({"type": "SceneSwitcher", "delay": 0.5})");
    // The counts are exact: switching a frame early fails the first check, a frame late the
    // second.
    Frames(30);
    EXPECT_EQ(Active(), 0);
    Frames(1);
    EXPECT_EQ(Active(), 1);
}

TEST_F(SceneSwitching, ZeroDelayStillWaitsAFrame) {
    Build(R"({"type": "SceneSwitcher"})");
    Frames(1);
    EXPECT_EQ(Active(), 0) << "the sequence waited, so the load is asked on the next frame";
    Frames(1);
    EXPECT_EQ(Active(), 1);
}

TEST_F(SceneSwitching, SwitcherWithoutStartOnlyServesButtons) {
    Build(R"({"type": "SceneSwitcher", "onStart": false})");
    Frames(60);
    EXPECT_EQ(Active(), 0);
    // Calls the component directly, as a button would; onStart set to false must not disable this.
    Engine::World::Get().FindComponent<SceneSwitcher>()->LoadScene(3);
    Frames(1);
    EXPECT_EQ(Active(), 3);
}

TEST_F(SceneSwitching, LoaderOpensTheSavedLevelClamped) {
    // A save may hold any int32: the loader opens a level for each and never itself.
    for (auto [level, scene] :
         {std::pair{0, 1}, {2, 3}, {3, 4}, {7, 4}, {INT32_MAX, 4}, {-1, 1}, {-7, 1}, {INT32_MIN, 1}}) {
        // Has to come before Build, which already loads the scene holding the loader. The scene is
        // the level limited to 0..3, plus 1: level 2 opens scene 3, 7 opens 4 and -7 opens 1.
        // Adding 1 to INT32_MAX before limiting it would overflow.
        GameController::SetLevelIndex(level);
        Build(R"({"type": "SceneLoader"})");
        Frames(2);
        EXPECT_EQ(Active(), scene) << "level index " << level;
    }
}

}  // namespace
