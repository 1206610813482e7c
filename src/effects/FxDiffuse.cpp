#include "FxDiffuse.h"

#include "FxLanes.h"
#include "FxPixel.h"

#include "../foundation/Parallel.h"

#include <algorithm>
#include <vector>

namespace lmd {

#ifdef LMD_LANES

namespace {

using namespace lanes;

#pragma GCC push_options
#pragma GCC target("avx512f,prefer-vector-width=512")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The running average of one scan: a := 0.9 a + 0.1 v in double precision, stored as a float.
LMD_LANES_INLINE float Fade(float a, float v) {
    return Store(0.9 * a + 0.1 * v);
}

// One row of the columns' scans over columns x0 ... x1 - 1: every column's running average
// takes the row's value; its quarter is the row's first share (`first`), is added to the
// shares so far, or is not wanted (o null).
void ColumnStep(const float* __restrict s, float* __restrict o, float* __restrict acc, long x0,
                long x1, bool first) {
    if (!o) {
        for (long x = x0; x < x1; ++x) acc[x] = Fade(acc[x], s[x]);
    } else if (first) {
        for (long x = x0; x < x1; ++x) {
            acc[x] = Fade(acc[x], s[x]);
            o[x] = Store(acc[x] / 4.0);
        }
    } else {
        for (long x = x0; x < x1; ++x) {
            acc[x] = Fade(acc[x], s[x]);
            o[x] = Store(o[x] + acc[x] / 4.0);
        }
    }
}

// The two scans along each of `rows` (at most 16) rows from row 0 of s and o, sixteen rows at
// once: blocks of 16 x 16 values are transposed so that a vector holds one column of the rows,
// two vectors of eight doubles carry the rows' running averages. Left to right adds its shares
// to o; right to left adds its shares and writes the sums over s, which it has just read.
void RowScans(float* s, float* o, long w, long rows) {
    const __m512d nine = _mm512_set1_pd(0.9), tenth = _mm512_set1_pd(0.1);
    const __m512d quarter = _mm512_set1_pd(0.25);
    auto widen = [&](__m512 v, int half) __attribute__((always_inline)) {
        return _mm512_cvtps_pd(
            half ? _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1))
                 : _mm512_castps512_ps256(v));
    };
    auto narrow = [&](__m512d lo, __m512d hi) __attribute__((always_inline)) {
        return _mm512_castpd_ps(
            _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(_mm512_cvtpd_ps(lo))),
                               _mm256_castps_pd(_mm512_cvtpd_ps(hi)), 1));
    };
    // Loads a block of columns x0 ... x0 + 15 of the rows, transposed; missing values are 0.
    auto load = [&](const float* p, long x0, __m512 r[16]) __attribute__((always_inline)) {
        const long n = std::min(16L, w - x0);
        const __mmask16 m = static_cast<__mmask16>((1u << n) - 1u);
        for (long k = 0; k < 16; ++k)
            r[k] = k < rows ? _mm512_maskz_loadu_ps(m, p + k * w + x0) : _mm512_setzero_ps();
        Transpose16(r);
    };
    auto store = [&](float* p, long x0, __m512 r[16]) __attribute__((always_inline)) {
        Transpose16(r);
        const long n = std::min(16L, w - x0);
        const __mmask16 m = static_cast<__mmask16>((1u << n) - 1u);
        for (long k = 0; k < rows; ++k) _mm512_mask_storeu_ps(p + k * w + x0, m, r[k]);
    };
    // One column of the block: the averages take the column's values, the shares go to out.
    auto step = [&](__m512 v, __m512 in, __m512d a[2]) __attribute__((always_inline)) {
        __m512d sum[2];
        for (int h = 0; h < 2; ++h) {
            const __m512d f =
                _mm512_add_pd(_mm512_mul_pd(nine, a[h]), _mm512_mul_pd(tenth, widen(v, h)));
            a[h] = _mm512_cvtps_pd(_mm512_cvtpd_ps(f));
            sum[h] = _mm512_add_pd(widen(in, h), _mm512_mul_pd(a[h], quarter));
        }
        return narrow(sum[0], sum[1]);
    };
    const long blocks = (w + 15) / 16;
    __m512d a[2];
    a[0] = a[1] = _mm512_set1_pd(1.0);
    for (long b = 0; b < blocks; ++b) {
        const long x0 = b * 16, n = std::min(16L, w - x0);
        __m512 v[16], out[16];
        load(s, x0, v);
        load(o, x0, out);
        for (long j = 0; j < n; ++j) out[j] = step(v[j], out[j], a);
        store(o, x0, out);
    }
    a[0] = a[1] = _mm512_set1_pd(1.0);
    for (long b = blocks - 1; b >= 0; --b) {
        const long x0 = b * 16, n = std::min(16L, w - x0);
        __m512 v[16], out[16];
        load(s, x0, v);
        load(o, x0, out);
        for (long j = n - 1; j >= 0; --j) out[j] = step(v[j], out[j], a);
        store(s, x0, out);
    }
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

// Rows per group of the second pass: its shares of the columns' scans stay in the cache.
constexpr long kGroup = 64;

} // namespace

// The value a pixel ends with needs the running averages coming down and up its column, which
// one pass over the plane cannot both have. Instead of keeping a plane of shares between two
// passes, the first pass keeps only the averages where each group of rows begins (down) and
// ends (up); the second pass starts both scans of a group from them and works the group out
// whole, groups on any thread.
void Diffuse4Lanes(float* const* planes, int count, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const long w = width, h = height;
    const long groups = (h + kGroup - 1) / kGroup;
    std::vector<float> down(static_cast<size_t>(groups * w)), up(static_cast<size_t>(groups * w));
    // Strips of columns for the first pass, one per thread: whole rows of a strip are long
    // runs of memory that the processor fetches ahead.
    const long strips = std::max(1L, std::min<long>(ParallelThreadLimit(), w / 64));
    for (int c = 0; c < count; ++c) {
        float* s = planes[c];
        ParallelChunks(static_cast<size_t>(strips), 1, static_cast<size_t>(2 * w * h / strips),
                       [&](size_t k0, size_t k1) {
                           const long x0 = StripEdge(w, strips, k0);
                           const long x1 = StripEdge(w, strips, k1);
                           std::vector<float> acc(static_cast<size_t>(w), 1.0f);
                           for (long y = 0; y < h; ++y) {
                               if (y % kGroup == 0)
                                   std::copy(acc.begin() + x0, acc.begin() + x1,
                                             down.begin() + (y / kGroup) * w + x0);
                               ColumnStep(s + y * w, nullptr, acc.data(), x0, x1, false);
                           }
                           std::fill(acc.begin(), acc.end(), 1.0f);
                           for (long y = h - 1; y >= 0; --y) {
                               if (y == h - 1 || (y + 1) % kGroup == 0)
                                   std::copy(acc.begin() + x0, acc.begin() + x1,
                                             up.begin() + (y / kGroup) * w + x0);
                               ColumnStep(s + y * w, nullptr, acc.data(), x0, x1, false);
                           }
                       });
        // Each group: down its columns from the average above it, up them from the average
        // below it, then along its rows sixteen at a time; the sums replace the channel's rows.
        ParallelChunks(static_cast<size_t>(groups), 1, static_cast<size_t>(kGroup * w),
                       [&](size_t g0, size_t g1) {
                           std::vector<float> shares(static_cast<size_t>(kGroup * w));
                           std::vector<float> acc(static_cast<size_t>(w));
                           float* o = shares.data();
                           for (size_t g = g0; g < g1; ++g) {
                               const long y0 = static_cast<long>(g) * kGroup;
                               const long y1 = std::min(h, y0 + kGroup);
                               std::copy(down.begin() + static_cast<long>(g) * w,
                                         down.begin() + static_cast<long>(g + 1) * w, acc.begin());
                               for (long y = y0; y < y1; ++y)
                                   ColumnStep(s + y * w, o + (y - y0) * w, acc.data(), 0, w, true);
                               std::copy(up.begin() + static_cast<long>(g) * w,
                                         up.begin() + static_cast<long>(g + 1) * w, acc.begin());
                               for (long y = y1 - 1; y >= y0; --y)
                                   ColumnStep(s + y * w, o + (y - y0) * w, acc.data(), 0, w, false);
                               for (long r = y0; r < y1; r += 16)
                                   RowScans(s + r * w, o + (r - y0) * w, w, std::min(16L, y1 - r));
                           }
                       });
    }
}

#else

void Diffuse4Lanes(float* const*, int, int, int) {}

#endif

} // namespace lmd
