// The program-wide pseudo-random generator. Its exact sequence is part of the random effects:
// a stored seed must reproduce the same picture.
#pragma once

#include <cstdint>

namespace lmd {

// Draws an integer in 0 ... n-1: S := S * 134775813 + 1 (mod 2^32), result (S * n) >> 32.
uint32_t RandomInt(uint32_t n);
uint32_t RandomState();
void SetRandomState(uint32_t state);
// Seeds from the clock: the low 32 bits of a nanosecond counter.
void RandomizeFromClock();
uint32_t ClockSeed();

} // namespace lmd
