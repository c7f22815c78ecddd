// The one shared pseudo-random source. Float ranges include both bounds; integer
// ranges exclude the upper bound. Seeding makes a whole run reproducible.
#pragma once

#include <cstdint>

namespace Engine {

class Random {
public:
    static void Seed(uint64_t seed);
    static uint64_t CurrentSeed();
    // A float in [min, max], both bounds included.
    static float Range(float min, float max);
    // An integer in [min, max); min when max <= min.
    static int Range(int min, int max);
    // A float in [0, 1].
    static float Value();
    static uint32_t Next();
};

}  // namespace Engine
