// The drive that the level-frame benchmarks time: the level settles, then a finger takes the
// joystick and steers the mower round a loop of four corners, up through the fields at x = 0
// and back down through those at x = 5, for as long as the benchmark runs.
//
// The finger goes down, crosses the drag threshold in a frame of its own (the stick takes its
// origin where the drag begins, so a press and a long move in one frame would read zero), then
// every frame moves to full deflection towards the next corner. Steering towards corners,
// rather than sending the mower back to the start, keeps the drive on its loop without a
// teleport, which the mower's own physics step would undo. At each corner the load is
// delivered, as a building would take it, so the cutter never closes on a full trailer.
//
// A drive that does not drive times a standing level and says nothing, so both ends check it:
// Start drives until the cutter has taken its first blades and names what is missing when it
// cannot (no mower, no stick wired to it, the level not in play, a mower that stays put or
// cuts nothing), and Finish checks the timed frames covered ground, turned corners and cut.
// Every figure is in the game's own time (fixed 1/60 s frames), so the checks hold on any machine.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/scene/World.h"
#include "engine/ui/UIInput.h"
#include "src/mowing/Joy.h"
#include "src/mowing/Lawnmower.h"
#include "src/state/GameController.h"

namespace LevelDrive {

// The loop's corners, world x and z: the scene's mower starts at the origin, its fields lie
// between z = 4.5 and 17.5 at x = 0 and x = 5, the building beyond them at z = 26.
inline constexpr float kCorners[4][2] = {{0, 1}, {0, 17}, {5, 17}, {5, 1}};
inline constexpr float kCornerReach = 1.0f;
// The finger's origin on the 540 x 960 headless screen, and a reach past the stick's radius
// (64 px) so it is held at full deflection.
inline constexpr Engine::Vec2 kPress{270, 250};
inline constexpr Engine::Vec2 kOrigin{270, 262};
inline constexpr float kReach = 80;

struct Drive {
    int corner = 1;
    int cornersReached = 0;
    double metres = 0;
    long long blades = 0;
    Engine::Vec3 last;
    bool timing = false;
};
inline Drive drive;

inline Verdalith::Lawnmower* Mower() {
    return Verdalith::Lawnmower::Player();
}

inline Engine::Vec3 Where() {
    Verdalith::Lawnmower* m = Mower();
    return m ? m->GetTransform().Position() : Engine::Vec3{};
}

// The cut grass on the mower goes to the count (when timing) and off the mower.
inline void Deliver() {
    Verdalith::Lawnmower* m = Mower();
    if (!m || m->CutAmount() == 0) return;
    if (drive.timing) drive.blades += m->CutAmount();
    m->SetCutAmount(0);
}

// Moves the finger towards the current corner, taking the next one once it is reached. The
// scene's camera looks straight down the z axis (pitched, not turned), so the stick's x is the
// world's x and its y the world's z.
inline void Steer() {
    const Engine::Vec3 at = Where();
    float dx = kCorners[drive.corner][0] - at.x, dz = kCorners[drive.corner][1] - at.z;
    if (std::sqrt(dx * dx + dz * dz) < kCornerReach) {
        Deliver();
        drive.cornersReached++;
        drive.corner = (drive.corner + 1) % 4;
        dx = kCorners[drive.corner][0] - at.x;
        dz = kCorners[drive.corner][1] - at.z;
    }
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length <= 0) return;
    Engine::UIInput::PointerMove(0, {kOrigin.x + dx / length * kReach, kOrigin.y + dz / length * kReach});
}

inline constexpr float kFrame = 1.0f / 60;
// The roll into the first field takes about two seconds; far more means the mower is not driving.
inline constexpr int kRollInFrames = 8 * 60;
// The mower covers about 5 m a second on the loop (6 at full speed, less while it cuts); under 2
// it is stuck or barely moving.
inline constexpr double kLeastMetresPerSecond = 2;

inline std::string Describe(const char* what, Verdalith::Lawnmower& m) {
    const Engine::Vec3 at = m.GetTransform().Position();
    const Zorvane::GameKit::Joy* joy = m.joy.Get();
    char text[256];
    std::snprintf(text, sizeof text, "%s (mower at %.2f, %.2f; stick %s, value %.2f, %.2f; speed %.2f)", what,
                  static_cast<double>(at.x), static_cast<double>(at.z),
                  joy && joy->Pressing() ? "held" : "not held", static_cast<double>(joy ? joy->Value().x : 0),
                  static_cast<double>(joy ? joy->Value().y : 0), static_cast<double>(m.Speed()));
    return text;
}

// Sets the drive going and rolls the mower into the first field. Empty when the mower is
// driving and cutting, else why it is not.
inline std::string Start(Engine::World& world) {
    drive = Drive{};
    for (int i = 0; i < 90; i++) world.Frame(kFrame);  // fields filled
    Verdalith::Lawnmower* m = Mower();
    if (!m) return "the scene has no mower";
    if (!m->joy.Get()) return "the mower has no joystick: its Lawnmower.joy is not wired in the scene";
    if (Zorvane::GameKit::GameController::GameState() != Zorvane::GameKit::GameStates::Game)
        return "the level is not in play, so the mower ignores its stick";
    const Engine::Vec3 from = Where();
    Engine::UIInput::PointerDown(0, kPress);
    world.Frame(kFrame);
    Engine::UIInput::PointerMove(0, kOrigin);  // the drag begins: the stick's origin
    world.Frame(kFrame);
    int frames = 0;
    for (; frames < kRollInFrames && m->CutAmount() == 0; frames++) {
        Steer();
        world.Frame(kFrame);
    }
    if (m->CutAmount() == 0) {
        const Engine::Vec3 at = Where();
        const float dx = at.x - from.x, dz = at.z - from.z;
        const std::string why =
            Describe(std::sqrt(dx * dx + dz * dz) < 0.5f ? "the mower stood still with a finger on the stick"
                                                         : "the mower drove but its cutter took no grass",
                     *m);
        Engine::UIInput::PointerUp(0, kOrigin);
        return why;
    }
    Deliver();
    drive.cornersReached = 0;
    drive.last = Where();
    drive.timing = true;
    return {};
}

// Called once per timed frame, after it, with the count of frames so far (from 1): adds the
// frame's travel and steers for the next one.
inline void KeepInTheFields(int /*frames*/) {
    const Engine::Vec3 at = Where();
    const float dx = at.x - drive.last.x, dz = at.z - drive.last.z;
    drive.metres += std::sqrt(dx * dx + dz * dz);
    drive.last = at;
    Steer();
}

inline void Stop() {
    Deliver();
    drive.timing = false;
    Engine::UIInput::PointerUp(0, kOrigin);
}

// After Stop, with the count of timed frames: empty when they were frames of driving round the
// loop and cutting, else what went wrong. Too few frames to judge pass.
inline std::string Finish(long long frames) {
    const double seconds = static_cast<double>(frames) * kFrame;
    char text[160];
    if (seconds >= 1 && drive.metres < seconds * kLeastMetresPerSecond) {
        std::snprintf(text, sizeof text, "%lld frames of driving covered only %.1f m", frames, drive.metres);
        return text;
    }
    // One leg of the loop is 16 m at most, a lap 42 m: ten seconds pass a corner and a field.
    if (seconds >= 10 && drive.cornersReached == 0)
        return "ten seconds of driving reached no corner of the loop";
    if (seconds >= 10 && drive.blades == 0) return "ten seconds of driving cut no grass";
    return {};
}

// Over the timed frames: the ground covered and the blades the cutter took.
inline double MetresDriven() {
    return drive.metres;
}
inline double BladesCut() {
    return static_cast<double>(drive.blades);
}
inline int CornersReached() {
    return drive.cornersReached;
}

}  // namespace LevelDrive
