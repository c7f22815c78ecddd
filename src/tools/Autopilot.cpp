// Autopilot: the component that plays a level by itself — the goal each frame, the way there
// on the path grid, the virtual finger on the joystick, and the record of every level played.
// Sections: registration and report · the goal and the way there · the finger · the record.
#include "src/tools/Autopilot.h"

#include <cmath>
#include <limits>

#include "engine/platform/Report.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/UIInput.h"
#include "src/farm/Buyable.h"
#include "src/flow/LevelController.h"
#include "src/flow/LevelHints.h"
#include "src/mowing/Lawnmower.h"
#include "src/screens/GameUI.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"
#include "src/tools/AutopilotGoal.h"

namespace Zorvane {

using Engine::Vec2;
using Engine::Vec3;
using GameKit::GameController;
using GameKit::GameStates;
using Verdalith::ResourceTriple;

namespace {
Engine::Registration<Autopilot> autopilotType("Autopilot", [](auto& t) {
    t.Field("fingerReach", &Autopilot::fingerReach);
    t.Field("nextDelay", &Autopilot::nextDelay);
});

// Adds no entry at all when no level has been recorded. Seconds are rounded to hundredths and
// bundles to tenths, so 12.346 seconds is reported as 12.35.
Engine::ReportProvider autopilotReport([](nlohmann::json& j) {
    if (Autopilot::Runs().empty()) return;
    nlohmann::json levels = nlohmann::json::array();
    for (const Autopilot::LevelRun& r : Autopilot::Runs())
        levels.push_back({{"level", r.level},
                          {"scene", r.scene},
                          {"seconds", std::round(r.seconds * 100) / 100},
                          {"trips", r.trips},
                          {"bundlesMown", std::round(r.bundles * 10) / 10},
                          {"deposits", r.deposits},
                          {"won", r.won}});
    j["autopilot"] = {{"levels", levels}};
});

// Drops the height, so that distances and directions are measured along the ground.
Vec3 Flat(Vec3 v) {
    return {v.x, 0, v.z};
}

}  // namespace

void Autopilot::Install() {
    if (Engine::World::Get().FindComponent<Autopilot>()) return;
    Engine::Object* o = Engine::CreateObject("Autopilot");
    o->KeepAcrossLoads();
    o->AddComponent<Autopilot>();
    GameKit::LevelHints::playingItself = [] {
        return Engine::World::Get().FindComponent<Autopilot>() != nullptr;
    };
}

// ---------------------------------------------------------------------------------------------
// The goal and the way there

std::optional<Vec3> Autopilot::ChooseGoal() {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    if (!mower) return std::nullopt;
    Vec3 at = Flat(mower->GetTransform().Position());
    if (lastZone.Alive() && Vec3::Distance(at, Flat(lastZone->GetTransform().Position())) > 4.0f)
        lastZone.Reset();
    return GoalChoice(*mower, lastZone.Get()).Choose();
}

Vec3 Autopilot::NextWaypoint(Vec3 at) {
    if (!gridReady || !goal) return goal.value_or(at);
    Vec3 to = *goal;
    if (grid.Clear(at, to)) return to;
    if (!routeGoal || Vec3::Distance(*routeGoal, to) > 0.75f || ++routeAge > 30 || route.empty()) {
        route = grid.FindPath(at, to);
        routeGoal = to;
        routeAge = 0;
    }
    if (route.empty()) return to;
    // Drop the points already passed, then head for the farthest point still in plain sight.
    size_t nearest = 0;
    float nearestDist = std::numeric_limits<float>::max();
    for (size_t k = 0; k < route.size(); k++) {
        float d = Vec3::Distance(at, route[k]);
        if (d < nearestDist) nearestDist = d, nearest = k;
    }
    route.erase(route.begin(), route.begin() + static_cast<long>(nearest));
    Vec3 aim = route.front();
    for (size_t k = 1; k < route.size() && Vec3::Distance(at, route[k]) < 8.0f; k++)
        if (grid.Clear(at, route[k])) aim = route[k];
    if (Vec3::Distance(at, aim) < 0.4f && route.size() > 1) aim = route[1];
    return aim;
}

// ---------------------------------------------------------------------------------------------
// The finger

void Autopilot::Steer(Vec3 towards) {
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    Engine::Camera* cam = GameKit::Utils::MainCamera();
    if (!mower || !cam) return;
    Vec3 at = Flat(mower->GetTransform().Position());
    Vec3 d = Flat(towards - at);
    // Close enough to the goal: the finger is lifted.
    if (d.Magnitude() < 0.3f) {
        Release();
        return;
    }
    // Progress is measured straight to the goal, not to the waypoint, which changes along the way.
    float distance = d.Magnitude();
    d = Flat(NextWaypoint(at) - at);
    if (d.Magnitude() < 0.05f) d = Flat(towards - at);
    d = d.Normalized();
    // Walls stop the mower; when the goal has not come nearer for a while, go round sideways.
    float now = Engine::Time::TimeSinceStart();
    if (distance < bestDistance - 0.3f) {
        bestDistance = distance;
        // Only a gain of more than 0.3 counts as progress. After 2.5 seconds without one, a detour
        // runs for a second, on alternating sides. The clock restarts at the detour's end: one
        // begun at 10 ends at 11, and the next cannot start until after 13.5.
        bestTime = now;
    } else if (now - bestTime > 2.5f && detourUntil < now) {
        detourUntil = now + 1.0f;
        detourSide = -detourSide;
        bestDistance = distance;
        bestTime = now + 1.0f;
        route.clear();
    }
    // Turns the direction by a quarter on the ground, left or right according to the sign of
    // detourSide.
    if (now < detourUntil) d = Vec3(-d.z * detourSide, 0, d.x * detourSide);
    // The joystick's axes turn through the camera's right and up, flattened onto the ground:
    // solve for the stick deflection that drives along d.
    Vec3 r = Flat(cam->GetTransform().Right()), u = Flat(cam->GetTransform().Up());
    // Cramer's rule for stick.x * r + stick.y * u = d. The determinant vanishes when the two
    // flattened axes are parallel or one is zero, as for a camera looking level; the pointer then
    // stays where it is.
    float det = r.x * u.z - r.z * u.x;
    if (std::fabs(det) < 1e-6f) return;
    Vec2 stick{(d.x * u.z - d.z * u.x) / det, (r.x * d.z - r.z * d.x) / det};
    // A tilted camera shortens the flattened up axis and stretches the solution; normalising makes
    // the drag fingerReach pixels long in any direction.
    stick = stick.Normalized();
    if (!pressed) {
        // Down just below the press point, then onto it: the drag begins there, so a stick that
        // centres where a drag begins centres on the press point.
        Engine::UIInput::PointerDown(pointerId, pressPoint - Vec2(0, 12));
        Engine::UIInput::PointerMove(pointerId, pressPoint);
        pressed = true;
    }
    Engine::UIInput::PointerMove(pointerId, pressPoint + stick * fingerReach);
}

// Sends one pointer up per press and does nothing without a press, so callers need not check
// first.
void Autopilot::Release() {
    if (!pressed) return;
    Engine::UIInput::PointerUp(pointerId, pressPoint);
    pressed = false;
}

// ---------------------------------------------------------------------------------------------
// The record

void Autopilot::Track() {
    GameKit::LevelController* current = GameKit::LevelController::Instance();
    // A different level, or none, discards the grid, the route and the last zone, which all belong
    // to the old scene.
    if (current != level.Get()) {
        level.Reset(current);
        levelFrames = 0;
        gridReady = false;
        route.clear();
        routeGoal.reset();
        lastZone.Reset();
        tracking = false;
        if (current && GameController::GameState() == GameStates::Game) {
            LevelRun run;
            run.level = GameController::LevelIndex();
            run.scene = Engine::SceneManager::ActiveSceneName();
            runs.push_back(run);
            tracking = true;
        }
        gathered = false;
        if (Verdalith::Lawnmower* m = Verdalith::Lawnmower::Player()) {
            // Takes the present load as the baseline, so that what is already on board is not
            // counted as mown or gathered.
            lastCut = m->CutAmount();
            lastLoad = m->PlayerResources();
        }
    }
    levelFrames++;
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    // ResetRuns may empty the list in the middle of a level, and back() must not be called on an
    // empty one.
    if (!tracking || !mower || runs.empty()) return;
    LevelRun& run = runs.back();
    int32_t cut = mower->CutAmount();
    ResourceTriple load = mower->PlayerResources();
    if (cut > lastCut) {
        // The cut amount is in finer units than bundles; a rise of half of GrassPerCut adds 0.5.
        run.bundles += (cut - lastCut) / static_cast<double>(Verdalith::Lawnmower::GrassPerCut);
        gathered = true;
    }
    if (load.y > lastLoad.y || load.z > lastLoad.z) gathered = true;
    // A fall in grass, eggs or meat since last frame is read as a deposit. Two falls with nothing
    // gathered in between make two deposits but one trip.
    if (cut < lastCut || load.y < lastLoad.y || load.z < lastLoad.z) {
        run.deposits++;
        if (gathered) run.trips++;
        gathered = false;
        // The zone it paid into: the nearest shown deposit zone.
        Vec3 at = Flat(mower->GetTransform().Position());
        // The same 4 units at which ChooseGoal forgets a zone. With none closer, lastZone stays
        // empty.
        float best = 4.0f;
        lastZone.Reset();
        for (Verdalith::Buyable* b : Engine::World::Get().FindComponents<Verdalith::Buyable>())
            if (Engine::Object* z = b->depositZone.Get()) {
                float d = Vec3::Distance(at, Flat(z->GetTransform().Position()));
                if (d < best) best = d, lastZone.Reset(z);
            }
    }
    // Stored only after the comparisons above, which need last frame's values.
    lastCut = cut;
    lastLoad = load;
    run.seconds = GameKit::LevelController::LevelTime();
    if (GameController::GameState() == GameStates::Won) {
        run.won = true;
        // Ends the record, so the seconds stop at the win.
        tracking = false;
    }
}

void Autopilot::OnFrame() {
    Track();
    GameStates state = GameController::GameState();
    if (state == GameStates::Won || state == GameStates::Lost) {
        Release();
        goal.reset();
        float now = Engine::Time::TimeSinceStart();
        if (endTime < 0) endTime = now;
        if (now - endTime >= nextDelay) {
            endTime = -1;
            if (auto* ui = GameKit::GameUI::Instance()) ui->Next();
        }
        return;
    }
    endTime = -1;
    if (state == GameStates::Pre) {
        Release();
        return;
    }
    // Colliders join play with their objects; a few frames in, every wall of the level is there.
    if (!gridReady && levelFrames >= 3) {
        grid = PathGrid::OfWorld();
        gridReady = true;
    }
    std::optional<Vec3> next = ChooseGoal();
    if (!next || !goal || Vec3::Distance(*next, *goal) > 1.0f) {
        bestDistance = 1e9f;
        bestTime = Engine::Time::TimeSinceStart();
    }
    goal = next;
    if (goal)
        Steer(*goal);
    else
        Release();
}

// Lifts the finger, which would otherwise stay pressed with no frames left to release it.
void Autopilot::OnDisabled() {
    Release();
}

}  // namespace Zorvane
