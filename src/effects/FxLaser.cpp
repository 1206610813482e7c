#include "FxLaser.h"

#include "FxLanes.h"
#include "FxPixel.h"

#include "../foundation/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lmd {

#ifdef LMD_LANES

namespace {

using namespace lanes;

#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The luminance of 16 pixels from x: 0.3 R + 0.59 G + 0.11 B in double precision, stored as a
// float and limited to 0 ... 1 (NaN passes); lanes from n on are 0.
LMD_LANES_INLINE __m512 Lum16(const float* r, const float* g, const float* b, long x, long n) {
    const __mmask16 m = n >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << n) - 1u);
    const __m512 rv = _mm512_maskz_loadu_ps(m, r + x), gv = _mm512_maskz_loadu_ps(m, g + x);
    const __m512 bv = _mm512_maskz_loadu_ps(m, b + x);
    auto half = [&](int h) __attribute__((always_inline)) {
        auto wide = [&](__m512 v) __attribute__((always_inline)) {
            return _mm512_cvtps_pd(
                h ? _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1))
                  : _mm512_castps512_ps256(v));
        };
        const __m512d s =
            _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(0.3), wide(rv)),
                                        _mm512_mul_pd(_mm512_set1_pd(0.59), wide(gv))),
                          _mm512_mul_pd(_mm512_set1_pd(0.11), wide(bv)));
        return _mm512_cvtpd_ps(s);
    };
    __m512 l = _mm512_castpd_ps(_mm512_insertf64x4(
        _mm512_castps_pd(_mm512_castps256_ps512(half(0))), _mm256_castps_pd(half(1)), 1));
    // v < 0 ? 0 : (v > 1 ? 1 : v): NaN compares false both times and passes.
    l = _mm512_mask_mov_ps(l, _mm512_cmp_ps_mask(l, _mm512_set1_ps(1.0f), _CMP_GT_OQ),
                           _mm512_set1_ps(1.0f));
    l = _mm512_mask_mov_ps(l, _mm512_cmp_ps_mask(l, _mm512_setzero_ps(), _CMP_LT_OQ),
                           _mm512_setzero_ps());
    return l;
}

// One step of sixteen running sums: a := a + l (the float sum of a float and a float is the
// double sum rounded once); a sum above the threshold marks its pixel and starts again at 0.
LMD_LANES_INLINE __mmask16 Run(__m512& a, __m512 l, __m512 limit) {
    a = _mm512_add_ps(a, l);
    const __mmask16 k = _mm512_cmp_ps_mask(a, limit, _CMP_GT_OQ);
    a = _mm512_mask_mov_ps(a, k, _mm512_setzero_ps());
    return k;
}

// The scans along rows y0 ... y0 + rows - 1 (at most 16), left to right and right to left,
// sixteen rows at once through 16 x 16 transposes: the marks they make, 0 to 2 per pixel,
// into the marks' rows.
// Marks are bytes; a masked store of the low bytes of sixteen counts needs no more than AVX-512F.
LMD_LANES_INLINE void StoreMarks(uint8_t* p, __mmask16 m, __m512i counts) {
    _mm512_mask_cvtepi32_storeu_epi8(p, m, counts);
}
LMD_LANES_INLINE __m512i LoadMarks(const uint8_t* p, long n) {
    if (n >= 16) return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    alignas(16) uint8_t part[16] = {};
    std::copy(p, p + n, part);
    return _mm512_cvtepu8_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(part)));
}

// Working memory of one thread for RowMarks.
struct tRowBuffers {
    std::vector<float> lum, values, counts;
    explicit tRowBuffers(long w)
        : lum(static_cast<size_t>(16 * w)), values(static_cast<size_t>(16 * (w + 15))),
          counts(values.size()) {}
};

void RowMarks(float* const* ch, long w, long y0, long rows, float limit, uint8_t* marks,
              tRowBuffers& buf) {
    std::vector<float>& lum = buf.lum;
    for (long k = 0; k < rows; ++k) {
        const long o = (y0 + k) * w;
        for (long x = 0; x < w; x += 16)
            _mm512_mask_storeu_ps(lum.data() + k * w + x,
                                  w - x >= 16 ? 0xFFFF
                                              : static_cast<__mmask16>((1u << (w - x)) - 1u),
                                  Lum16(ch[0] + o, ch[1] + o, ch[2] + o, x, std::min(16L, w - x)));
    }
    const long blocks = (w + 15) / 16;
    // The transposed values and counts of every block, kept for the second direction.
    float* values = buf.values.data();
    float* counts = buf.counts.data();
    const __m512 t = _mm512_set1_ps(limit), one = _mm512_set1_ps(1.0f);
    __m512 a = _mm512_setzero_ps();
    for (long b = 0; b < blocks; ++b) {
        const long x0 = 16 * b, n = std::min(16L, w - x0);
        const __mmask16 m = static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1u);
        __m512 v[16];
        for (long k = 0; k < 16; ++k)
            v[k] =
                k < rows ? _mm512_maskz_loadu_ps(m, lum.data() + k * w + x0) : _mm512_setzero_ps();
        Transpose16(v);
        for (long j = 0; j < 16; ++j) {
            const __m512 c =
                j < n ? _mm512_maskz_mov_ps(Run(a, v[j], t), one) : _mm512_setzero_ps();
            _mm512_storeu_ps(values + (16 * b + j) * 16, v[j]);
            _mm512_storeu_ps(counts + (16 * b + j) * 16, c);
        }
    }
    a = _mm512_setzero_ps();
    for (long b = blocks - 1; b >= 0; --b) {
        const long x0 = 16 * b, n = std::min(16L, w - x0);
        __m512 c[16];
        for (long j = 0; j < 16; ++j) c[j] = _mm512_loadu_ps(counts + (16 * b + j) * 16);
        for (long j = n - 1; j >= 0; --j)
            c[j] = _mm512_mask_add_ps(c[j], Run(a, _mm512_loadu_ps(values + (16 * b + j) * 16), t),
                                      c[j], one);
        Transpose16(c);
        const __mmask16 m = static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1u);
        for (long k = 0; k < rows; ++k)
            StoreMarks(marks + (y0 + k) * w + x0, m, _mm512_cvttps_epi32(c[k]));
    }
}

// One row of the columns' scans over columns x0 ... x1 - 1: the sums `acc` take the row's
// luminance and add their marks to the row's. The last of them (`final`) also multiplies the
// row's channels by the marks: C M + 0 (a product of 0 with a negative value is +0).
void ColumnMarks(float* const* ch, long w, long y, long x0, long x1, float limit, float* acc,
                 uint8_t* marks, bool final) {
    const long o = y * w;
    const __m512 t = _mm512_set1_ps(limit);
    for (long x = x0; x < x1; x += 16) {
        const long n = std::min(16L, x1 - x);
        const __mmask16 m = static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1u);
        __m512 a = _mm512_maskz_loadu_ps(m, acc + x);
        const __mmask16 k = Run(a, Lum16(ch[0] + o, ch[1] + o, ch[2] + o, x, n), t);
        _mm512_mask_storeu_ps(acc + x, m, a);
        __m512i count = LoadMarks(marks + o + x, n);
        count = _mm512_mask_add_epi32(count, k, count, _mm512_set1_epi32(1));
        if (!final) {
            StoreMarks(marks + o + x, m, count);
            continue;
        }
        const __m512 f = _mm512_cvtepi32_ps(count);
        for (int c = 0; c < 3; ++c) {
            float* p = ch[c] + o + x;
            const __m512 v = _mm512_maskz_loadu_ps(m, p);
            _mm512_mask_storeu_ps(p, m, _mm512_add_ps(_mm512_mul_ps(v, f), _mm512_setzero_ps()));
        }
    }
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

} // namespace

void LaserLanes(float* const* channels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const long w = width, h = height;
    // a > t for a float a and the real t is a > the largest float not above t.
    const double t = std::min(w / 20.0, h / 20.0);
    float limit = static_cast<float>(t);
    if (static_cast<double>(limit) > t) limit = std::nextafter(limit, -INFINITY);
    std::vector<uint8_t> marks(static_cast<size_t>(w * h));
    uint8_t* mk = marks.data();
    // Along the rows, sixteen at a time.
    const long groups = (h + 15) / 16;
    ParallelChunks(static_cast<size_t>(groups), 4, static_cast<size_t>(16 * w),
                   [&](size_t g0, size_t g1) {
                       tRowBuffers buffers(w);
                       for (size_t g = g0; g < g1; ++g) {
                           const long y0 = static_cast<long>(g) * 16;
                           RowMarks(channels, w, y0, std::min(16L, h - y0), limit, mk, buffers);
                       }
                   });
    // Down the columns, then up them (multiplying as the marks become whole), in strips of
    // columns: whole rows of a strip are long runs of memory the processor fetches ahead.
    const long strips = std::max(1L, std::min<long>(ParallelThreadLimit(), w / 64));
    for (const bool up : {false, true})
        ParallelChunks(static_cast<size_t>(strips), 1, static_cast<size_t>(w * h / strips),
                       [&](size_t k0, size_t k1) {
                           const long x0 = StripEdge(w, strips, k0);
                           const long x1 = StripEdge(w, strips, k1);
                           std::vector<float> acc(static_cast<size_t>(w), 0.0f);
                           for (long i = 0; i < h; ++i)
                               ColumnMarks(channels, w, up ? h - 1 - i : i, x0, x1, limit,
                                           acc.data(), mk, up);
                       });
}

#else

void LaserLanes(float* const*, int, int) {}

#endif

} // namespace lmd
