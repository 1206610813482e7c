// Plane primitives the effects are built from.
//
// A plane is width x height 32-bit floats, row-major, index y * width + x, y = 0 the top row.
// Primitives change a plane in place or add into a destination plane; they never allocate
// result images for the caller (BoxBlur3x3 keeps copies of a few rows). Every formula is
// evaluated in double precision and rounded to float when stored; where a comment marks an
// intermediate as "stored", it is rounded to float at that point, because the stored effects
// of old presets depend on it. Light formulas: S0(a, b) = (a - b + 1) * b and
// S1(a, b) = (1 - b) * a + b * b; kind 0 or 1 selects one, any other kind changes nothing.
#pragma once

#include "FxPixel.h"

#include <cstdint>

#include <functional>

namespace lmd {

// Point operations on one plane.
void SquareValues(float* plane, int width, int height);
// q = 5v stored, limited to 0 ... 1; w = 1 - q stored; v = w^4.
void RampPower4(float* plane, int width, int height);
// q = 5v stored, limited to 0 ... 1; v = 1 - q.
void InverseRamp5(float* plane, int width, int height);

// out = 0.3 R + 0.59 G + 0.11 B stored, then limited to 0 ... 1.
void Luminance(const float* r, const float* g, const float* b, int width, int height, float* out);
// A = (A (1 - t) + B t + add) * mul, with 1 - t stored first.
void MixAddMul(float* a, const float* b, int width, int height, float t, float add, float mul);
// A = (A B + add) * mul.
void MulAddMul(float* a, const float* b, int width, int height, float add, float mul);
// A = (S_kind(A, B) + add) * mul.
void LightAddMul(float* a, const float* b, int width, int height, int kind, float add, float mul);
// The blend of soften, blur and sketch with the image as it was before the effect, chosen by
// `blend`: 1 add (A = A / 2 + B / 2), 2 multiply (A = A B), 3 mask (A = S_maskKind(A, B));
// anything else leaves A as it is. Soften and blur blend their result (A) with the luminance
// the image had (B) through S0; sketch blends its drawing (B) onto the image as it was (A)
// through S1.
void BlendWithBefore(float* a, const float* b, int width, int height, int blend, int maskKind);

// Blends mix a result m into A with amount t (0 ... 1); u = 1 - t is stored first and
// A = A u + m t.
void BlendMix(float* a, const float* b, int width, int height, float t);      // m = B
void BlendAdd(float* a, const float* b, int width, int height, float t);      // m = B + A
void BlendSubtract(float* a, const float* b, int width, int height, float t); // m = B - A
void BlendMultiply(float* a, const float* b, int width, int height, float t); // m = A B stored
void BlendLight(float* a, const float* b, int width, int height, float t, int kind);
// Writes the second plane: B = A u + S_kind(A, B) t, S stored.
void BlendLightUnder(const float* a, float* b, int width, int height, float t, int kind);
void BlendMax(float* a, const float* b, int width, int height, float t);
void BlendMin(float* a, const float* b, int width, int height, float t);
// m = A L 1.7 stored, limited to at most 1 (L a luminance plane).
void BlendGrey(const float* l, float* a, int width, int height, float t);
// m = A (1 - L) 1.7 with 1 - L stored, limited to at most 1.
void BlendNegGrey(const float* l, float* a, int width, int height, float t);

// Mean of the 3 x 3 window cut to the plane. Interior rows keep float column sums and a
// float running window sum, in this order, so results match bit for bit. Works in place,
// interior rows in parallel.
// Planes narrower or lower than 2 are left unchanged.
void BoxBlur3x3(float* plane, int width, int height);
// Adds a four-armed sparkle: two diagonals of arm length `size` and a cross of half that,
// drawn with a float accumulator; pixels outside the plane are skipped.
void AddStar(float* plane, int width, int height, int cx, int cy, int size, float intensity);
// The intensities of the stars centred on row y, columns x0 ... x1 - 1, into out[0 ... x1 - x0).
using tRowIntensities = std::function<void(int y, int x0, int x1, float* out)>;
// Adds, for every pixel (x, y) in raster order, the sparkle AddStar(plane, width, height, x,
// y, size, intensity) with the intensity given for (x, y): every value gets exactly the same
// additions in the same order, but whole rows of stars are added by vector loops, on
// several threads. `intensities` must be safe to call from several threads at once. The
// calling thread passes each row to onRow (if set) before drawing it, for progress; the
// rows of other strips of columns may be drawn meanwhile. Requires a plane without -0
// values (a star plane).
void AddStarField(float* plane, int width, int height, int size, const tRowIntensities& intensities,
                  const std::function<void(int)>& onRow);
// Ramps add shape(d): 0 below 0, 1 above 1, otherwise d squared `power` times (stored each).
void AddRadialRamp(float* plane, int width, int height, int cx, int cy, float radius, int power);
void AddEllipticRamp(float* plane, int width, int height, int cx, int cy, float rx, float ry,
                     int power);
// shape(|x - cx| / sx) + shape(|y - cy| / sy), added in four passes.
void AddFrameRamp(float* plane, int width, int height, int cx, int cy, float sx, float sy,
                  int power);
// dst += 1 - min(8.5 (|s - s(down-right)| + |s - s(right)|), 1), all but the last row/column.
void AddEdgeLight(const float* src, int width, int height, float* dst);
// dst += (neighbour - value) over the four directions, in four passes.
void AddNeighbourDifferences(const float* src, int width, int height, float* dst);
// Interior pixels with v > 0: dst += v - (lowest strictly lower neighbour).
void AddDropToLowest(const float* src, int width, int height, float* dst);

// The light formula selected by kind (0 or 1), in double precision.
inline double LightFormula(int kind, double a, double b) {
    return kind == 0 ? (a - b + 1.0) * b : (1.0 - b) * a + b * b;
}

} // namespace lmd
