// ScreenConfetti: the burst that fills the whole screen for a moment when a level is won. Paper
// pieces shoot up from both bottom corners and a spray from the top, reach across the screen,
// flutter down turning, then fade, and the layer hides again: the celebration settles and the
// end screen's buttons stand clear.
//   - The pieces are made once, on the first burst, under this object, and never take the
//     pointer. Their flight follows a fixed seed, so a run draws the same burst every time.
//   - It runs on real time: a camera visit that holds the game clock does not freeze it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace Verdalith {

class ScreenConfetti : public Engine::Component {
public:
    int32_t pieces = 90;
    float flightTime = 2.4f;  // seconds until the pieces start to fade
    float fadeTime = 0.6f;
    int32_t seed = 20260;

    void Burst();
    bool Bursting() const { return age >= 0; }
    // How much of the screen the pieces cover between them, as the fraction of a 4 x 4 grid of
    // cells holding at least one piece in view (what a burst "fills").
    float Coverage() const;
    float Age() const { return age; }

    void OnFrame() override;

private:
    struct Piece {
        Engine::Object* object = nullptr;
        Engine::Vec2 position, velocity;
        float angle = 0, spin = 0, sway = 0, phase = 0;
        Engine::Color color;
    };
    void Make();
    void Place();
    std::vector<Piece> flying;
    float age = -1;
};

}  // namespace Verdalith
