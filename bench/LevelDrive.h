// The drive that the level-frame benchmarks time: the level settles, then a finger holds the
// joystick forward, and every 3 s of driving the mower is sent back to the start.
#pragma once

#include "engine/scene/World.h"
#include "engine/ui/UIInput.h"
#include "src/mowing/Lawnmower.h"

namespace LevelDrive {

inline void Start(Engine::World& world) {
    for (int i = 0; i < 90; i++) world.Frame(1.0f / 60);  // fields filled, mower rolling
    Engine::UIInput::PointerDown(0, {270, 250});
    Engine::UIInput::PointerMove(0, {270, 340});
    for (int i = 0; i < 30; i++) world.Frame(1.0f / 60);
}

// Called once per timed frame with the count of frames so far, from 1.
inline void KeepInTheFields(int frames) {
    if (frames % 180 == 0)
        if (auto* m = Verdalith::Lawnmower::Player()) m->GetTransform().SetPosition({0, 0, 0});
}

inline void Stop() {
    Engine::UIInput::PointerUp(0, {270, 340});
}

}  // namespace LevelDrive
