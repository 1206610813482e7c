// Whether the kernels may use vectors, and which width. Every width gives the same bits (the
// same IEEE operations in the same order); the wider one only does more values per
// instruction.
#pragma once

namespace lmd {

// True unless switched off; then every kernel runs its plain version, one value at a time.
// Tests switch them off to hold the plain and the vector versions to the same results.
bool VectorKernels();
void SetVectorKernels(bool allowed);

// True when the processor has 256-bit AVX vectors and neither they nor the vector kernels have
// been switched off.
bool WideVectors();
// Tests switch the wide paths off to run the narrow ones on any machine; benchmarks compare.
void SetWideVectors(bool allowed);

// True when the processor has 512-bit AVX-512F vectors and the wide vectors are allowed; the
// switch for the wide paths covers these as well.
bool Vectors512();

} // namespace lmd
