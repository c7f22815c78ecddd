// The one shared pseudo-random source. Float ranges include both bounds; integer
// ranges exclude the upper bound. Seeding makes a whole run reproducible.
// Bulk draws (particles, a field of blades growing back) come from a second, fast stream
// (Random::Fast) that the same seed starts, so they neither cost a Mersenne Twister draw
// each nor move the stream the game's own choices draw from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace Engine {

// xoshiro128**: four 32-bit words of state, a handful of shifts, rotations and multiplies a
// draw. Integer arithmetic only, so every build (native, wasm, Android) draws the same numbers
// from one seed.
class FastRandom {
public:
    using result_type = uint32_t;
    static constexpr uint32_t min() { return 0; }
    static constexpr uint32_t max() { return std::numeric_limits<uint32_t>::max(); }

    explicit FastRandom(uint64_t seed = 0) { Seed(seed); }
    // The state comes from splitmix64 over the seed, which never leaves it all zero (the one
    // state the generator cannot leave) for any seed.
    void Seed(uint64_t seed) {
        for (std::size_t i = 0; i < state.size(); i += 2) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            state[i] = static_cast<uint32_t>(z);
            state[i + 1] = static_cast<uint32_t>(z >> 32);
        }
    }
    uint32_t operator()() {
        const uint32_t result = Rotl(state[1] * 5, 7) * 9;
        const uint32_t t = state[1] << 9;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = Rotl(state[3], 11);
        return result;
    }
    // A float in [0, 1], both bounds included: the top 24 bits, which a float holds exactly.
    float Value() { return static_cast<float>((*this)() >> 8) * (1.0f / 16777215.0f); }
    // A float in [min, max], both bounds included.
    float Range(float min, float max) { return min + (max - min) * Value(); }

private:
    static uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    std::array<uint32_t, 4> state;
};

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
    // The fast stream for bulk draws, started again by every Seed. Take the reference once for
    // a batch of draws.
    static FastRandom& Fast();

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
