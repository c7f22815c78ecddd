#include "tests/play/PlaySupport.h"

#include "engine/platform/Assets.h"
#include "src/flow/GameController.h"
#include "src/tools/Autopilot.h"

namespace {

class AutopilotPlay : public PlaySupport::PlayTest {};

// The shipped first level, played by the autopilot alone: mowing, paying the sprinkler, the
// craft table and both farms, carrying their boxes, and finally buying the home.
TEST_F(AutopilotPlay, WinsTheFirstLevelByItself) {
    Start({Engine::Assets::Root() + "/scenes/Level1.json"});
    Zorvane::Autopilot::Install();
    EXPECT_TRUE(RunUntil(
        [] { return Zorvane::GameKit::GameController::GameState() == Zorvane::GameKit::GameStates::Won; },
        400))
        << "load "
        << (Verdalith::Lawnmower::Player() ? Verdalith::Lawnmower::Player()->PlayerResources().ToString()
                                           : "-");
    EXPECT_EQ(Zorvane::GameKit::GameController::LevelIndex(), 1);
}

}  // namespace
