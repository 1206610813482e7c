// The effects' hot loops, each in a plain version and a vector version that gives exactly the
// same bits (the same IEEE operations in the same order, several values per instruction).
//
// The plain versions (FxKernelsPlain.cpp) are compiled on every machine; the vector versions
// (FxKernelsSse.cpp: SSE2, and AVX where the processor has it) cover as much of a range as
// they can and leave the rest to the plain ones. The unsuffixed names choose: the vector
// versions unless VectorKernels() is off, which tests use to hold both to the same results.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lmd {

// Posterize: limits each value to 0 ... 1 (NaN passes) and rounds it to the nearest of
// `levels` levels (1 ... 255): nearest(v n) / n with halves to even, in double precision.
void PosterizeValues(float* p, size_t count, double levels);
void PosterizeValuesPlain(float* p, size_t count, double levels);

// Lighten: v >= 0 becomes sqrt(v) rounded to float; anything else (NaN included) 0.
void RootValues(float* p, size_t count);
void RootValuesPlain(float* p, size_t count);

// Noise: p[i] = p[i] + (k - 5) / 100 in double precision, rounded to float, with k the i-th
// draw in 0 ... 9 of the program's generator rule from `state` (the state before the first
// draw).
void NoiseValues(float* p, size_t count, uint32_t state);
void NoiseValuesPlain(float* p, size_t count, uint32_t state);

// Sharpen: out[x] = (s[x] - (s[x - 1] + s[x + 1]) * 0.25) / 0.5 in double precision, rounded to
// float, for x = 1 ... w - 2 of a row s (w >= 3); out must not overlap s.
void SharpenRow(const float* s, float* out, size_t w);
void SharpenRowPlain(const float* s, float* out, size_t w);

// Normalize's measure: the largest value above 0 in p[0 ... count), or 0; NaN is never larger.
float LargestAboveZero(const float* p, size_t count);
float LargestAboveZeroPlain(const float* p, size_t count);

// The box mean's interior rows out[0 ... g - 1] (1 <= g <= 16, columns 1 ... w - 2), from
// the original rows in[0 ... g + 1] that start with the one above out[0]: float column sums,
// then a float running window sum along each row, stored after each update. cols has room
// for g * w floats; every column sum is taken before an output row is written, so out may
// alias in.
void BoxMeanRows(const float* const* in, float* const* out, int g, size_t w, float* cols);
void BoxMeanRowsPlain(const float* const* in, float* const* out, int g, size_t w, float* cols);

} // namespace lmd
