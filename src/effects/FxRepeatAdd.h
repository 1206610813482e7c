// Long runs of one float addition, fast-forwarded exactly.
#pragma once

#include <cstdint>

namespace lmd {

// The value of acc after `count` repetitions of acc = acc + step in float arithmetic (round to
// nearest, ties to even), bit for bit, in a few steps per binary exponent instead of `count`.
float RepeatAdd(float acc, float step, uint64_t count);

} // namespace lmd
