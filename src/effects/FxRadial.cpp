/*
 * Computes, for one image row, each column's distance ratio q from the centre, the radial tone
 * weights derived from q, and the mix of those weights into three channels. Each public function
 * first runs a 512-bit helper over whole groups of eight positions when Vectors512() holds, then
 * the plain helper finishes the remaining columns. Both paths must produce identical bits, since
 * either may handle any column. Callers fill q, turn it into wa and wb, then mix.
 */
#include "FxRadial.h"

#include "FxPixel.h"

#include "../foundation/Cpu.h"

#include <cmath>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define LMD_RADIAL_512 1
#endif

namespace lmd {

namespace {

#define LMD_RADIAL_INLINE inline __attribute__((always_inline))

// Starts at x0 so it can finish the columns RowQ512 left. Returns the last column whose e is below
// kRadialCentre, or -1.
int RowQPlain(double cx, double dy2, double corner, int x0, int n, double* q) {
    int centre = -1;
    for (int x = x0; x < n; ++x) {
        const double dx = x - cx;
        const double e = Store(std::sqrt(dx * dx + dy2));
        if (e < kRadialCentre) centre = x;
        q[x] = e / corner;
    }
    return centre;
}

void WeightsPlain(bool reverse, const double* q, int x0, int n, double* wa, double* wb) {
    for (int x = x0; x < n; ++x) {
        if (reverse) {
            // Reverse: three stored square roots, e.g. q = 0.0625 gives 0.25, then 0.5, then about
            // 0.7071, so wa ≈ 0.7071 and wb ≈ 0.2929.
            double h = Store(std::sqrt(q[x]));
            h = Store(std::sqrt(h));
            h = Store(std::sqrt(h));
            wa[x] = h;
            wb[x] = 1.0 - h;
        } else {
            // Otherwise q = 0.5 gives h = 0.125, wa = 0.875, wb = 0.125.
            const double h = Store(q[x] * q[x] * q[x]);
            wa[x] = Store(1.0 - h);
            wb[x] = h;
        }
    }
}

// The mix, written so that the compiler vectorises it for whichever processor the function it
// is inlined into is built for.
LMD_RADIAL_INLINE void MixBody(float* __restrict r, float* __restrict g, float* __restrict b,
                               const double* __restrict wa, const double* __restrict wb, int x0,
                               int x1) {
    for (int x = x0; x < x1; ++x) {
        // The brightness is taken once, before any channel is overwritten, so all three channels
        // mix with the same l.
        const double l = ClampKeepNaN(GreyDouble(r[x], g[x], b[x]), 0.0, 1.0);
        r[x] = Store(r[x] * wa[x] + l * wb[x]);
        g[x] = Store(g[x] * wa[x] + l * wb[x]);
        b[x] = Store(b[x] * wa[x] + l * wb[x]);
    }
}

// The same body in a default-target function gives the plain path.
void MixPlain(float* r, float* g, float* b, const double* wa, const double* wb, int x0, int x1) {
    MixBody(r, g, b, wa, wb, x0, x1);
}

#ifdef LMD_RADIAL_512

// GCC 12's 512-bit intrinsics fill unused operands from a deliberately undefined vector and
// then warn that it may be used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Eight positions per vector; the square roots and the division are the IEEE operations of
// the plain version, and a square root of a float taken in double precision and rounded to
// float is the float square root.
__attribute__((target("avx512f"))) int RowQ512(double cx, double dy2, double corner, int n,
                                               double* q, int& done) {
    const __m512d c = _mm512_set1_pd(cx), d = _mm512_set1_pd(dy2), e0 = _mm512_set1_pd(corner);
    const __m512d centre = _mm512_set1_pd(kRadialCentre);
    // The columns of the eight lanes, advanced by eight each step.
    __m512d xs = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    int found = -1, x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m512d dx = _mm512_sub_pd(xs, c);
        const __m512d e = _mm512_cvtps_pd(
            _mm512_cvtpd_ps(_mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), d))));
        const __mmask8 small = _mm512_cmp_pd_mask(e, centre, _CMP_LT_OQ);
        // ctz picks the lowest flagged lane of this group; later groups overwrite found.
        if (small) found = x + __builtin_ctz(small);
        _mm512_storeu_pd(q + x, _mm512_div_pd(e, e0));
        xs = _mm512_add_pd(xs, _mm512_set1_pd(8.0));
    }
    // The columns covered, a multiple of eight at most n; e.g. n = 21 gives 16, and the plain loop
    // does 16 ... 20.
    done = x;
    return found;
}

__attribute__((target("avx512f"))) int Weights512(bool reverse, const double* q, int n, double* wa,
                                                  double* wb) {
    const __m512d one = _mm512_set1_pd(1.0);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m512d v = _mm512_loadu_pd(q + x);
        if (reverse) {
            // The first root is taken in double and rounded; the next two float roots equal the
            // stored double roots of the plain version.
            __m256 h = _mm512_cvtpd_ps(_mm512_sqrt_pd(v));
            h = _mm256_sqrt_ps(_mm256_sqrt_ps(h));
            const __m512d hd = _mm512_cvtps_pd(h);
            _mm512_storeu_pd(wa + x, hd);
            _mm512_storeu_pd(wb + x, _mm512_sub_pd(one, hd));
        } else {
            const __m512d hd =
                _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_mul_pd(_mm512_mul_pd(v, v), v)));
            // Rounding 1 - h through float matches Store in WeightsPlain.
            _mm512_storeu_pd(wa + x, _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_sub_pd(one, hd))));
            _mm512_storeu_pd(wb + x, hd);
        }
    }
    return x;
}

__attribute__((target("avx512f,prefer-vector-width=512"))) void
Mix512(float* r, float* g, float* b, const double* wa, const double* wb, int x0, int x1) {
    MixBody(r, g, b, wa, wb, x0, x1);
}

#pragma GCC diagnostic pop

#endif

} // namespace

int RadialRowQ(double cx, double dy2, double corner, int n, double* q) {
    int x = 0, centre = -1;
#ifdef LMD_RADIAL_512
    // RowQ512 sets x to the first column the plain loop must still do.
    if (Vectors512()) centre = RowQ512(cx, dy2, corner, n, q, x);
#endif
    const int rest = RowQPlain(cx, dy2, corner, x, n, q);
    // A centre found among the tail columns takes precedence over one from the vector part.
    return rest >= 0 ? rest : centre;
}

void RadialToneWeights(bool reverse, const double* q, int n, double* wa, double* wb) {
    int x = 0;
#ifdef LMD_RADIAL_512
    if (Vectors512()) x = Weights512(reverse, q, n, wa, wb);
#endif
    WeightsPlain(reverse, q, x, n, wa, wb);
}

void RadialToneMix(float* r, float* g, float* b, const double* wa, const double* wb, int x0,
                   int x1) {
#ifdef LMD_RADIAL_512
    // Returns here so the plain mix never runs after the vector one.
    if (Vectors512()) return Mix512(r, g, b, wa, wb, x0, x1);
#endif
    MixPlain(r, g, b, wa, wb, x0, x1);
}

} // namespace lmd
