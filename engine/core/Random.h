// The one shared pseudo-random source. Float ranges include both bounds; integer
// ranges exclude the upper bound. Seeding makes a whole run reproducible.
#pragma once

#include <cstdint>
#include <limits>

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

    // An integer in [0, n) from a generator of 32-bit draws; 0 when n <= 1. Our own arithmetic
    // rather than std::uniform_int_distribution, whose draws differ between standard libraries,
    // so one seed plays the same run in every build (native, wasm, Android).
    template <typename Generator>
    static uint64_t Below(Generator& generator, uint64_t n) {
        static_assert(Generator::min() == 0 && Generator::max() == std::numeric_limits<uint32_t>::max(),
                      "Below needs a generator of full 32-bit draws");
        if (n <= 1) return 0;
        if (n <= (uint64_t{1} << 32)) {
            // Draws below 2^32 mod n would favour the low results; they are drawn again.
            const uint64_t skip = ((uint64_t{1} << 32) - n) % n;
            for (;;) {
                const uint64_t x = static_cast<uint32_t>(generator());
                if (x >= skip) return x % n;
            }
        }
        const uint64_t skip = (0 - n) % n;
        for (;;) {
            const uint64_t hi = static_cast<uint32_t>(generator());
            const uint64_t x = (hi << 32) | static_cast<uint32_t>(generator());
            if (x >= skip) return x % n;
        }
    }
};

}  // namespace Engine
