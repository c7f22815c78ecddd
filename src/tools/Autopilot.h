// Autopilot: plays a level by itself, as a finger on the joystick would, for headless runs
// and benchmarks. Each frame it picks a goal (AutopilotGoal.h) — boxes a building still asks
// for, a building its load can pay into, standing grass while the trailer has room — finds a
// way there round the level's solid objects on a coarse grid (PathGrid.h), and drags the
// joystick along it; on the end screen it presses Next. It also keeps a record of every level
// it played (time to win, trips, bundles mown, deposits) for the run report and the balance table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "src/shared/GameTypes.h"
#include "src/tools/PathGrid.h"

namespace Zorvane {

namespace GameKit {
class LevelController;
}

class Autopilot : public Engine::Component {
public:
    float fingerReach = 80;  // pixels the virtual finger moves from its press point
    float nextDelay = 2.0f;  // seconds on the end screen before pressing Next
    int pointerId = 200;
    Engine::Vec2 pressPoint{270, 250};

    // One level as the autopilot played it.
    struct LevelRun {
        int level = 0;       // level index
        std::string scene;   // scene name
        float seconds = 0;   // level time until the win (or until the record ended)
        int trips = 0;       // drives that gathered a load and then paid it in
        double bundles = 0;  // grass mown, in bundles
        int deposits = 0;    // deposits that took something from the load
        bool won = false;
    };

    void OnFrame() override;
    void OnDisabled() override;

    // Where it is heading, for tests and the report.
    std::optional<Engine::Vec3> Goal() const { return goal; }
    static void Install();  // one kept autopilot for the run
    // Every level played since the autopilot was installed, the current one last.
    static const std::vector<LevelRun>& Runs() { return runs; }
    static void ResetRuns() { runs.clear(); }

private:
    std::optional<Engine::Vec3> ChooseGoal();
    Engine::Vec3 NextWaypoint(Engine::Vec3 at);
    void Steer(Engine::Vec3 towards);
    void Release();
    void Track();

    std::optional<Engine::Vec3> goal;
    // Stuck against a wall: the best distance lately, when it was reached, and a detour.
    float bestDistance = 1e9f;
    float bestTime = 0;
    float detourUntil = -1;
    float detourSide = 1;
    bool pressed = false;
    float endTime = -1;

    // The level being played, its obstacle grid and the way to the goal.
    Engine::Ref<GameKit::LevelController> level;
    int levelFrames = 0;
    PathGrid grid;
    bool gridReady = false;
    std::vector<Engine::Vec3> route;
    std::optional<Engine::Vec3> routeGoal;
    int routeAge = 0;
    // The deposit zone just paid into: the mower's one-deposit latch opens only once it has
    // left, so that building is not a goal again until then.
    Engine::Ref<Engine::Object> lastZone;

    // What the mower carried last frame, for the record.
    int32_t lastCut = 0;
    Verdalith::ResourceTriple lastLoad;
    bool gathered = false;
    bool tracking = false;
    static inline std::vector<LevelRun> runs;
};

}  // namespace Zorvane
