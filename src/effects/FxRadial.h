// Row kernels of the radial effects: each position's distance from the image centre and the
// mixes of the radial tone effects. Each has a plain version and a 512-bit one chosen at run
// time (Vectors512()) with exactly the same bits.
#pragma once

namespace lmd {

// The distances below this leave a pixel alone: only the centre pixel of an image of even
// width and height, whose distance is 0.
constexpr double kRadialCentre = 0.000001;

// q = e / corner for columns 0 ... n - 1 of one row, where e = sqrt(dx^2 + dy2) rounded to the
// float it is stored as, dx = x - cx. Returns the column whose e is below kRadialCentre (its q
// is meaningless), or -1.
int RadialRowQ(double cx, double dy2, double corner, int n, double* q);

// The weights of the radial tone effects for n positions: a pixel becomes C wa + b wb with b
// its brightness. Saturation: h = q^3 stored, wa = 1 - h stored, wb = h. Reverse: h = three
// square roots of q, each stored; wa = h, wb = 1 - h.
void RadialToneWeights(bool reverse, const double* q, int n, double* wa, double* wb);

// Pixels x0 ... x1 - 1 of a row of channels r, g, b: C = C wa + b wb (rounded to float), b
// the brightness 0.3 R + 0.59 G + 0.11 B in double precision limited to 0 ... 1 (NaN passes).
void RadialToneMix(float* r, float* g, float* b, const double* wa, const double* wb, int x0,
                   int x1);

// r = q^2 rounded to float for columns 0 ... n - 1 of one row (q as RadialRowQ gives it), and NaN
// at the column RadialRowQ returns, which is returned as well.
int RadialRowR(double cx, double dy2, double corner, int n, float* r);

// RadialBlur on 512-bit vectors (only when Vectors512()): in raster order over the interior of
// each plane, a pixel with a value v > 0 at a distance e > 0 from the centre (cx, cy) keeps
// v - m, m = v r, r = (e / corner)^2 rounded to float, and each of its four neighbours gains
// m / 4. Sixteen rows at once, each two columns behind the one above; up to three planes side
// by side, the planes shared among the threads.
void RadialBlurLanes(float* const* planes, int count, int width, int height, double cx, double cy,
                     double corner);

} // namespace lmd
