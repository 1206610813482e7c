// The softening family's scan: one in-place raster scan of the interior of a plane, in a
// plain version and a vector version with exactly the same results.
#pragma once

#include "../foundation/Progress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lmd {

// The scans' helpers must become part of the loop: called, the window would go through
// memory on every pixel.
#if defined(__GNUC__)
#define LMD_INLINE __attribute__((always_inline))
#else
#define LMD_INLINE
#endif

// Index of the lowest of pixel p and its eight neighbours, visited left, right, above,
// above right, above left, below, below right, below left. Strict: the pixel itself and the
// earliest of equal neighbours win ties; lenient: the latest of equal neighbours wins.
// m holds the pixel's value on entry and the lowest value on return.
template <bool Lenient>
size_t LowestNeighbour(const float* plane, size_t p, size_t w, float& m) {
    const size_t order[8] = {p - 1,     p + 1, p - w,     p - w + 1,
                             p - w - 1, p + w, p + w + 1, p + w - 1};
    size_t q = p;
    for (size_t j : order) {
        const float n = plane[j];
        if (Lenient ? n <= m : n < m) {
            q = j;
            m = n;
        }
    }
    return q;
}

// One in-place raster scan of the interior of a plane: every pixel p with a positive value v
// whose search finds a target q (holding n) calls move(p, q, v, n, newP, newQ), which sets
// the plane's new values at p and q (left as they are when not written). The plain version
// visits the pixels in raster order and searches each one's neighbours in turn.
template <bool Lenient, class Move>
void ScanInteriorPlain(float* plane, int width, int height, Move move) {
    if (width < 3 || height < 3) return;
    const size_t w = static_cast<size_t>(width);
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const size_t p = static_cast<size_t>(y) * w + static_cast<size_t>(x);
            const float v = plane[p];
            if (!(v > 0.0f)) continue;
            float m = v;
            const size_t q = LowestNeighbour<Lenient>(plane, p, w, m);
            if (q == p) continue;
            float newP = v, newQ = m;
            move(p, q, v, m, newP, newQ);
            plane[p] = newP;
            plane[q] = newQ;
        }
    }
}

#if defined(__SSE2__)
// The vector version of the scan.
//
// The search decides from the lowest of the eight neighbours, NaN never counting: strictly
// lower than v, the first neighbour in search order that holds it; lenient, when it is at
// most v, the last one. That is where the visit in order ends up. Each row keeps its 3 x 3
// window in vector registers, sliding along the row, so that a pixel sees the moves of the
// one before it without waiting for memory, and the search has no branches.
//
// A pixel reads and writes only its 3 x 3 window, so a pixel of the next row may go before
// pixels of this row that lie three or more columns to its right: their windows share
// nothing. Three rows are scanned together, each three columns behind the one above: three
// independent chains of work for the processor to overlap, with the same result as the plain
// raster order.
//
// Only the interior rows first ... last are scanned (groups of three from `first`); the whole
// scan is one call for rows 1 ... height - 2.
template <bool Lenient, class Move>
void ScanInteriorSse2(float* plane, int width, int height, Move move, size_t first = 1,
                      size_t last = 0) {
    if (width < 3 || height < 3) return;
    if (last == 0) last = static_cast<size_t>(height) - 2;
    const size_t w = static_cast<size_t>(width);
    const long offsets[8] = {-1,
                             1,
                             -static_cast<long>(w),
                             -static_cast<long>(w) + 1,
                             -static_cast<long>(w) - 1,
                             static_cast<long>(w),
                             static_cast<long>(w) + 1,
                             static_cast<long>(w) - 1};
    // Which lane of the rows above, at and below holds neighbour j (lane 0 the left column).
    const int row[8] = {1, 1, 0, 0, 0, 2, 2, 2};
    const int lane[8] = {0, 2, 1, 2, 0, 1, 2, 0};
    alignas(16) int32_t bits[9][3][4] = {};
    for (int j = 0; j < 8; ++j) bits[j][row[j]][lane[j]] = -1;
    bits[8][1][1] = -1; // the pixel itself
    auto mask = [&](int j, int r)
                    LMD_INLINE { return _mm_load_ps(reinterpret_cast<const float*>(bits[j][r])); };
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    auto put = [](__m128 r, __m128 m, float v) LMD_INLINE {
        return _mm_or_ps(_mm_and_ps(m, _mm_set1_ps(v)), _mm_andnot_ps(m, r));
    };
    struct tRow {
        float* up;
        float* mid;
        float* dn;
        size_t base;
        __m128 U, M, D; // columns x - 1, x, x + 1 of the rows above, at and below
    };
    auto start = [&](tRow& r, size_t y) {
        r.up = plane + (y - 1) * w;
        r.mid = plane + y * w;
        r.dn = plane + (y + 1) * w;
        r.base = y * w;
        r.U = _mm_setr_ps(r.up[0], r.up[1], r.up[2], 0.0f);
        r.M = _mm_setr_ps(r.mid[0], r.mid[1], r.mid[2], 0.0f);
        r.D = _mm_setr_ps(r.dn[0], r.dn[1], r.dn[2], 0.0f);
    };
    // Pixel x of the row, then the window slides one column to the right.
    auto step = [&](tRow& r, size_t x) LMD_INLINE {
        const float v = _mm_cvtss_f32(_mm_shuffle_ps(r.M, r.M, _MM_SHUFFLE(1, 1, 1, 1)));
        if (v > 0.0f) {
            // Neighbours in search order: (left, right, above, above right) and
            // (above left, below, below right, below left).
            const __m128 a = _mm_shuffle_ps(r.M, r.U, _MM_SHUFFLE(2, 1, 2, 0));
            const __m128 t = _mm_shuffle_ps(r.U, r.D, _MM_SHUFFLE(1, 1, 0, 0));
            const __m128 b = _mm_shuffle_ps(t, r.D, _MM_SHUFFLE(0, 2, 2, 0));
            // min(n, inf) turns NaN into inf; then the lowest in every lane.
            __m128 low = _mm_min_ps(_mm_min_ps(a, inf), _mm_min_ps(b, inf));
            low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
            low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
            const float m = _mm_cvtss_f32(low);
            const int equal = _mm_movemask_ps(_mm_cmpeq_ps(a, low)) |
                              (_mm_movemask_ps(_mm_cmpeq_ps(b, low)) << 4);
            if (Lenient ? (equal != 0 && m <= v) : m < v) {
                const int j = Lenient ? 31 - __builtin_clz(static_cast<unsigned>(equal))
                                      : __builtin_ctz(static_cast<unsigned>(equal));
                const size_t p = r.base + x;
                const size_t q = static_cast<size_t>(static_cast<long>(p) + offsets[j]);
                // The target's own value (memory is kept current): the lowest value may
                // differ from it in the sign of a zero.
                const float n = plane[q];
                float newP = v, newQ = n;
                move(p, q, v, n, newP, newQ);
                plane[p] = newP;
                plane[q] = newQ;
                r.U = put(r.U, mask(j, 0), newQ);
                r.M = put(put(r.M, mask(j, 1), newQ), mask(8, 1), newP);
                r.D = put(r.D, mask(j, 2), newQ);
            }
        }
        if (x + 2 < w) {
            auto next = [](__m128 row, const float* src) LMD_INLINE {
                const __m128 s = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(row), 4));
                return _mm_shuffle_ps(s, _mm_load_ss(src), _MM_SHUFFLE(0, 0, 1, 0));
            };
            r.U = next(r.U, r.up + x + 2);
            r.M = next(r.M, r.mid + x + 2);
            r.D = next(r.D, r.dn + x + 2);
        }
    };
    constexpr size_t kLag = 3;
    for (size_t y = first; y <= last; y += 3) {
        tRow r[3] = {};
        const size_t k = std::min<size_t>(3, last - y + 1);
        const size_t end = w - 2 + (k - 1) * kLag; // the last step of the last row
        // Row i takes its pixel t - i * lag; its window is read when it starts, once the row
        // above has finished every pixel that could still change it.
        auto advance = [&](size_t i, size_t t) {
            if (i >= k || t <= i * kLag || t - i * kLag > w - 2) return;
            const size_t x = t - i * kLag;
            if (x == 1) start(r[i], y + i);
            step(r[i], x);
        };
        // While all three rows are inside the image the steps need no tests.
        const size_t steadyFirst = k == 3 ? 2 * kLag + 2 : end + 1;
        const size_t steadyLast = w - 2;
        size_t t = 1;
        for (; t < steadyFirst && t <= end; ++t) {
            advance(0, t);
            advance(1, t);
            advance(2, t);
        }
        for (; t <= steadyLast && steadyFirst <= steadyLast; ++t) {
            step(r[0], t);
            step(r[1], t - kLag);
            step(r[2], t - 2 * kLag);
        }
        for (; t <= end; ++t) {
            advance(0, t);
            advance(1, t);
            advance(2, t);
        }
    }
}
#endif

// The scan the effects run: the vector version where the processor has SSE2. The choice is
// made here rather than at run time: a test at the top of the scan costs the inlined scan
// some of its speed, and the tests compare the two versions directly.
//
// The vector scan goes through the rows in bands of 48 (whole groups of three, so the result
// is that of one scan), and a cancel request (the run is thrown away) stops it between bands.
// Looked at inside the scan's loop, it would cost the loop its registers.
template <bool Lenient, class Move>
void ScanInterior(float* plane, int width, int height, Move move) {
#if defined(__SSE2__)
    if (width < 3 || height < 3) return;
    constexpr size_t kBand = 48;
    const size_t last = static_cast<size_t>(height) - 2;
    for (size_t first = 1; first <= last; first += kBand) {
        if (CancelRequested()) return;
        ScanInteriorSse2<Lenient>(plane, width, height, move, first,
                                  std::min(last, first + kBand - 1));
    }
#else
    if (CancelRequested()) return;
    ScanInteriorPlain<Lenient>(plane, width, height, move);
#endif
}

} // namespace lmd

#undef LMD_INLINE
