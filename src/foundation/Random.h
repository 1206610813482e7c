// The program-wide pseudo-random generator. Its exact sequence is part of the random effects:
// a stored seed must reproduce the same picture.
#pragma once

#include <cstdint>

namespace lmd {

// Draws an integer in 0 ... n-1: S := S * 134775813 + 1 (mod 2^32), result (S * n) >> 32.
uint32_t RandomInt(uint32_t n);
// The same draw from a state of the caller's own (for work split over threads).
inline uint32_t RandomIntFrom(uint32_t& state, uint32_t n) {
    state = state * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(state) * n) >> 32);
}
// The state `draws` draws after `state`, found without drawing them, so that a long sequence
// can be cut into pieces that start where the plain sequence would be.
uint32_t RandomStateAfter(uint32_t state, uint64_t draws);
uint32_t RandomState();
void SetRandomState(uint32_t state);
// Seeds from the clock: the low 32 bits of a nanosecond counter.
void RandomizeFromClock();
uint32_t ClockSeed();
// For the lifetime of the object, the generator of the calling thread is a state of its own,
// starting at `state`: background work (a preview) draws exactly what the same run would draw
// from that state, and the program-wide generator is not touched.
class tOwnGenerator {
public:
    explicit tOwnGenerator(uint32_t state);
    ~tOwnGenerator();
    tOwnGenerator(const tOwnGenerator&) = delete;
    tOwnGenerator& operator=(const tOwnGenerator&) = delete;

private:
    uint32_t state_;
    uint32_t* previous_;
};

// Replaces the clock as the source of ClockSeed (tests make clock-seeded effects repeatable);
// null restores the clock.
void SetClockSeedSource(uint32_t (*source)());

} // namespace lmd
