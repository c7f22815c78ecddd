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
#pragma once

#include <cmath>

#include "engine/scene/World.h"
#include "engine/ui/UIInput.h"
#include "src/mowing/Lawnmower.h"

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

inline void Start(Engine::World& world) {
    drive = Drive{};
    for (int i = 0; i < 90; i++) world.Frame(1.0f / 60);  // fields filled
    Engine::UIInput::PointerDown(0, kPress);
    world.Frame(1.0f / 60);
    Engine::UIInput::PointerMove(0, kOrigin);  // the drag begins: the stick's origin
    world.Frame(1.0f / 60);
    for (int i = 0; i < 30; i++) {  // rolling
        Steer();
        world.Frame(1.0f / 60);
    }
    Deliver();
    drive.last = Where();
    drive.timing = true;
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
