#include "Random.h"

#include <chrono>

namespace lmd {

namespace {
uint32_t g_state = 0;
uint32_t (*g_clockSeedSource)() = nullptr;
thread_local uint32_t* t_own = nullptr; // this thread's own generator, when it has one

uint32_t& State() {
    return t_own ? *t_own : g_state;
}
} // namespace

tOwnGenerator::tOwnGenerator(uint32_t state) : state_(state), previous_(t_own) {
    t_own = &state_;
}
tOwnGenerator::~tOwnGenerator() {
    t_own = previous_;
}

uint32_t RandomInt(uint32_t n) {
    return RandomIntFrom(State(), n);
}

uint32_t RandomStateAfter(uint32_t state, uint64_t draws) {
    // One draw is the map S -> a S + c; `step` holds that map applied 2^k times and `total`
    // the maps of the bits of `draws` taken so far (all are powers of one map, so they
    // commute).
    uint32_t stepMul = 134775813u, stepAdd = 1u;
    uint32_t totalMul = 1u, totalAdd = 0u;
    for (; draws; draws >>= 1) {
        if (draws & 1) {
            totalMul = stepMul * totalMul;
            totalAdd = stepMul * totalAdd + stepAdd;
        }
        stepAdd = stepMul * stepAdd + stepAdd;
        stepMul = stepMul * stepMul;
    }
    return totalMul * state + totalAdd;
}

uint32_t RandomState() {
    return State();
}
void SetRandomState(uint32_t state) {
    State() = state;
}

void SetClockSeedSource(uint32_t (*source)()) {
    g_clockSeedSource = source;
}

uint32_t ClockSeed() {
    if (g_clockSeedSource) return g_clockSeedSource();
    using namespace std::chrono;
    return static_cast<uint32_t>(steady_clock::now().time_since_epoch().count());
}

void RandomizeFromClock() {
    State() = ClockSeed();
}

} // namespace lmd
