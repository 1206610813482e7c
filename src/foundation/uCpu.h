// Which vector width the kernels may use. Every width gives the same bits (the same IEEE
// operations in the same order); the wider one only does more values per instruction.
#pragma once

namespace lmd {

// True when the processor has 256-bit AVX vectors and their use has not been switched off.
bool WideVectors();
// Tests switch the wide paths off to run the narrow ones on any machine; benchmarks compare.
void SetWideVectors(bool allowed);

} // namespace lmd
