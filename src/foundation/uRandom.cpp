/*
 * Holds one program-wide generator state that every draw, read and reseed shares, so setting a
 * saved state replays the same draws.
 */
#include "uRandom.h"

#include <chrono>

namespace lmd {

namespace {
uint32_t g_state = 0;
}

uint32_t RandomInt(uint32_t n) {
    g_state = g_state * 134775813u + 1u;
    // With S = 2^31 and n = 10 this gives 5.
    return static_cast<uint32_t>((static_cast<uint64_t>(g_state) * n) >> 32);
}

uint32_t RandomState() {
    return g_state;
}
void SetRandomState(uint32_t state) {
    g_state = state;
}

uint32_t ClockSeed() {
    using namespace std::chrono;
    return static_cast<uint32_t>(steady_clock::now().time_since_epoch().count());
}

void RandomizeFromClock() {
    g_state = ClockSeed();
}

} // namespace lmd
