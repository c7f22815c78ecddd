#include "engine/core/Random.h"

#include <random>

namespace Engine {
namespace {
// The fast stream's seed is the shared seed mixed with a constant of its own, so the two
// streams do not start alike.
constexpr uint64_t FastStreamSalt = 0x5DEECE66DA3B9F21ull;

struct RandomState {
    uint64_t seed;
    std::mt19937 gen;
    FastRandom fast;
    RandomState()
        : seed(std::random_device{}()), gen(static_cast<uint32_t>(seed)), fast(seed ^ FastStreamSalt) {}
};
RandomState& State() {
    static RandomState s;
    return s;
}
}  // namespace

void Random::Seed(uint64_t seed) {
    State().seed = seed;
    State().gen.seed(static_cast<uint32_t>(seed ^ (seed >> 32)));
    State().fast.Seed(seed ^ FastStreamSalt);
}
uint64_t Random::CurrentSeed() {
    return State().seed;
}
uint32_t Random::Next() {
    return State().gen();
}
FastRandom& Random::Fast() {
    return State().fast;
}

float Random::Value() {
    // Dividing by the largest draw makes 1.0 reachable, so both bounds are included.
    return static_cast<float>(static_cast<double>(Next()) / static_cast<double>(std::mt19937::max()));
}

float Random::Range(float min, float max) {
    return min + (max - min) * Value();
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(Below(State().gen, span)));
}

}  // namespace Engine
