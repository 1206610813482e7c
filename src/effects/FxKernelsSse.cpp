// The vector versions of the effects' hot loops (SSE2; AVX for Posterize where the processor
// has it) and the choice between them and the plain versions. Each vector loop does exactly
// the plain version's steps on several values per instruction and leaves the values that do
// not fill a vector to the plain version.
#include "FxKernels.h"

#include "FxPixel.h"

#include "../foundation/Cpu.h"
#include "../foundation/Random.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define LMD_AVX_PATH 1
#define LMD_KERNEL_INLINE inline __attribute__((always_inline))
#endif

namespace lmd {

namespace {

#if defined(__SSE2__)

// Posterize on four values at a time; returns how many it did. Rounding by adding and removing
// 2^52 to the magnitude, the sign put back, as the plain version's NearestEven.
size_t PosterizeSse2(float* p, size_t count, double n, double inverse) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128d levels = _mm_set1_pd(n);
    const __m128d step = _mm_set1_pd(inverse);
    const __m128d magic = _mm_set1_pd(0x1p52);
    const __m128d sign = _mm_set1_pd(-0.0);
    auto level = [&](__m128d x) {
        x = _mm_mul_pd(x, levels);
        const __m128d r = _mm_sub_pd(_mm_add_pd(_mm_andnot_pd(sign, x), magic), magic);
        return _mm_mul_pd(_mm_or_pd(r, _mm_and_pd(sign, x)), step);
    };
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(p + i);
        // max(a, b) is a > b ? a : b, so NaN passes both limits as in the scalar rule.
        const __m128 c = _mm_min_ps(one, _mm_max_ps(zero, v));
        const __m128d lo = level(_mm_cvtps_pd(c));
        const __m128d hi = level(_mm_cvtps_pd(_mm_movehl_ps(c, c)));
        _mm_storeu_ps(p + i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
    return i;
}

#ifdef LMD_AVX_PATH
// Four doubles per instruction instead of two: the rounding in double precision is what
// limits this effect.
__attribute__((target("avx"))) inline __m256d PosterizeLevelAvx(__m256d x, double n,
                                                                double inverse) {
    const __m256d magic = _mm256_set1_pd(0x1p52);
    const __m256d sign = _mm256_set1_pd(-0.0);
    x = _mm256_mul_pd(x, _mm256_set1_pd(n));
    const __m256d r = _mm256_sub_pd(_mm256_add_pd(_mm256_andnot_pd(sign, x), magic), magic);
    return _mm256_mul_pd(_mm256_or_pd(r, _mm256_and_pd(sign, x)), _mm256_set1_pd(inverse));
}

__attribute__((target("avx"))) size_t PosterizeAvx(float* p, size_t count, double n,
                                                   double inverse) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(p + i);
        const __m256 c = _mm256_min_ps(one, _mm256_max_ps(zero, v));
        const __m128 lo = _mm256_cvtpd_ps(
            PosterizeLevelAvx(_mm256_cvtps_pd(_mm256_castps256_ps128(c)), n, inverse));
        const __m128 hi = _mm256_cvtpd_ps(
            PosterizeLevelAvx(_mm256_cvtps_pd(_mm256_extractf128_ps(c, 1)), n, inverse));
        _mm256_storeu_ps(p + i, _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1));
    }
    return i;
}
#endif

// The square root taken in double precision and rounded to float is the float square root
// (the double has more than twice the float's precision; checked for every float), so the
// vector versions take float roots, four or eight at a time.
#ifdef LMD_AVX_PATH
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Eight doubles per instruction where the processor has 512-bit vectors.
__attribute__((target("avx512f"))) LMD_KERNEL_INLINE __m512d PosterizeLevel512(__m512d x, __m512d n,
                                                                               __m512d inverse) {
    const __m512d magic = _mm512_set1_pd(0x1p52);
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
    x = _mm512_mul_pd(x, n);
    const __m512i bits = _mm512_castpd_si512(x);
    const __m512d mag = _mm512_castsi512_pd(_mm512_andnot_si512(sign, bits));
    const __m512d r = _mm512_sub_pd(_mm512_add_pd(mag, magic), magic);
    const __m512d signed_r =
        _mm512_castsi512_pd(_mm512_or_si512(_mm512_castpd_si512(r), _mm512_and_si512(sign, bits)));
    return _mm512_mul_pd(signed_r, inverse);
}

__attribute__((target("avx512f"))) size_t Posterize512(float* p, size_t count, double n,
                                                       double inverse) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512d levels = _mm512_set1_pd(n), step = _mm512_set1_pd(inverse);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 v = _mm512_loadu_ps(p + i);
        // max(a, b) is a > b ? a : b, so NaN passes both limits as in the scalar rule.
        const __m512 c = _mm512_min_ps(one, _mm512_max_ps(zero, v));
        const __m256 lo = _mm512_cvtpd_ps(
            PosterizeLevel512(_mm512_cvtps_pd(_mm512_castps512_ps256(c)), levels, step));
        const __m256 hi = _mm512_cvtpd_ps(PosterizeLevel512(
            _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(c), 1))),
            levels, step));
        _mm512_storeu_ps(
            p + i, _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lo)),
                                                       _mm256_castps_pd(hi), 1)));
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

size_t RootSse2(float* p, size_t count) {
    const __m128 zero = _mm_setzero_ps();
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(p + i);
        // v >= 0 is false for NaN and negatives: those become 0.
        _mm_storeu_ps(p + i, _mm_and_ps(_mm_sqrt_ps(v), _mm_cmpge_ps(v, zero)));
    }
    return i;
}

#ifdef LMD_AVX_PATH
__attribute__((target("avx"))) size_t RootAvx(float* p, size_t count) {
    const __m256 zero = _mm256_setzero_ps();
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(p + i);
        _mm256_storeu_ps(p + i,
                         _mm256_and_ps(_mm256_sqrt_ps(v), _mm256_cmp_ps(v, zero, _CMP_GE_OQ)));
    }
    return i;
}
#endif

#ifdef LMD_AVX_PATH
// GCC 12's 512-bit intrinsics fill unused operands from a deliberately undefined vector and
// then warn that it may be used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Noise on 512-bit vectors, 32 values per step in two vectors of sixteen generator states. In
// a vector, 32-bit lane 2m holds the state for value m and lane 2m + 1 the state for value
// 8 + m: the draw (S * 10) >> 32 is the high half of a 64-bit product, which the even lanes
// and then the odd ones give as eight 64-bit lanes in value order. Every state moves on 32
// draws at a time (the generator's map applied 32 times is again S -> A S + C). (k - 5) / 100
// comes from a table of the ten values worked out as the plain version works them out.
__attribute__((target("avx512f"))) LMD_KERNEL_INLINE __m512d NoiseHalf(__m512i k, __m512d t0,
                                                                       __m512d t1, const float* p) {
    const __m512d d = _mm512_permutex2var_pd(t0, k, t1);
    return _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(p)), d);
}

__attribute__((target("avx512f"))) size_t Noise512(float* p, size_t count, uint32_t state) {
    if (count < 32) return 0;
    alignas(64) uint32_t lanes[2][16];
    for (uint32_t v = 0; v < 2; ++v)
        for (uint32_t m = 0; m < 8; ++m) {
            lanes[v][2 * m] = RandomStateAfter(state, 16 * v + m + 1);
            lanes[v][2 * m + 1] = RandomStateAfter(state, 16 * v + 8 + m + 1);
        }
    const uint32_t add = RandomStateAfter(0, 32);
    const __m512i a = _mm512_set1_epi32(static_cast<int>(RandomStateAfter(1, 32) - add));
    const __m512i c = _mm512_set1_epi32(static_cast<int>(add));
    alignas(64) double table[16] = {};
    for (int k = 0; k < 10; ++k) table[k] = (k - 5) / 100.0;
    const __m512d t0 = _mm512_load_pd(table), t1 = _mm512_load_pd(table + 8);
    const __m512i ten = _mm512_set1_epi64(10);
    __m512i s[2] = {_mm512_load_si512(lanes[0]), _mm512_load_si512(lanes[1])};
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        for (int v = 0; v < 2; ++v) {
            float* q = p + i + 16 * v;
            const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(s[v], ten), 32);
            const __m512i odd =
                _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(s[v], 32), ten), 32);
            _mm256_storeu_ps(q, _mm512_cvtpd_ps(NoiseHalf(even, t0, t1, q)));
            _mm256_storeu_ps(q + 8, _mm512_cvtpd_ps(NoiseHalf(odd, t0, t1, q + 8)));
            s[v] = _mm512_add_epi32(_mm512_mullo_epi32(s[v], a), c);
        }
    }
    return i;
}

#pragma GCC diagnostic pop
#endif

#ifdef LMD_AVX_PATH
// Sharpen's row, written so that the compiler vectorises it for the processor of the function
// it is inlined into: the same double-precision operations on eight values per instruction.
LMD_KERNEL_INLINE void SharpenBody(const float* __restrict s, float* __restrict out, size_t w) {
    for (size_t x = 1; x + 1 < w; ++x)
        out[x] = Store((s[x] - (static_cast<double>(s[x - 1]) + s[x + 1]) * 0.25) / 0.5);
}

__attribute__((target("avx512f,prefer-vector-width=512"))) void Sharpen512(const float* s,
                                                                           float* out, size_t w) {
    SharpenBody(s, out, w);
}
#endif

// The largest value above 0 of the first count - count % 16 values, through `done`.
float LargestAboveZeroSse2(const float* p, size_t count, size_t& done) {
    // max(v, m) keeps its second operand for NaN and for equal values: the update
    // "if v > m then m := v" lane by lane, and the maximum does not depend on the order.
    __m128 m4[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
        for (int k = 0; k < 4; ++k) m4[k] = _mm_max_ps(_mm_loadu_ps(p + i + 4 * k), m4[k]);
    alignas(16) float lanes[16];
    for (int k = 0; k < 4; ++k) _mm_store_ps(lanes + 4 * k, m4[k]);
    done = i;
    return LargestAboveZeroPlain(lanes, 16);
}

// x / 9 as the plain version computes it (see there).
constexpr double kNinth = 1.0 / 9.0;

// The box mean for P pairs of rows at once, each pair in the two lanes of a vector, so that
// the 2P running sums are independent chains that the processor overlaps. in[0 ... 2P + 1]
// are the original rows from the one above the first output row; cols gets each pair's column
// sums interleaved (row A at x, row B at x, ...), 2w floats per pair.
template <int P>
void PairColumnSums(const float* const* in, size_t w, float* cols) {
    for (int j = 0; j < P; ++j) {
        const float* up = in[2 * j];
        const float* a = in[2 * j + 1];
        const float* b = in[2 * j + 2];
        const float* down = in[2 * j + 3];
        float* c = cols + 2 * w * static_cast<size_t>(j);
        size_t x = 0;
        for (; x + 4 <= w; x += 4) {
            const __m128 u = _mm_loadu_ps(up + x), va = _mm_loadu_ps(a + x);
            const __m128 vb = _mm_loadu_ps(b + x), d = _mm_loadu_ps(down + x);
            const __m128d ulo = _mm_cvtps_pd(u), uhi = _mm_cvtps_pd(_mm_movehl_ps(u, u));
            const __m128d alo = _mm_cvtps_pd(va), ahi = _mm_cvtps_pd(_mm_movehl_ps(va, va));
            const __m128d blo = _mm_cvtps_pd(vb), bhi = _mm_cvtps_pd(_mm_movehl_ps(vb, vb));
            const __m128d dlo = _mm_cvtps_pd(d), dhi = _mm_cvtps_pd(_mm_movehl_ps(d, d));
            const __m128 sa = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(ulo, alo), blo)),
                                            _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(uhi, ahi), bhi)));
            const __m128 sb = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(alo, blo), dlo)),
                                            _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(ahi, bhi), dhi)));
            _mm_storeu_ps(c + 2 * x, _mm_unpacklo_ps(sa, sb));
            _mm_storeu_ps(c + 2 * x + 4, _mm_unpackhi_ps(sa, sb));
        }
        for (; x < w; ++x) {
            c[2 * x] = Store(static_cast<double>(up[x]) + a[x] + b[x]);
            c[2 * x + 1] = Store(static_cast<double>(a[x]) + b[x] + down[x]);
        }
    }
}

template <int P>
void PairRunningSums(const float* cols, size_t w, float* const* out) {
    const __m128d ninth = _mm_set1_pd(kNinth);
    auto pairAt = [&](int j, size_t x) {
        const float* c = cols + 2 * w * static_cast<size_t>(j) + 2 * x;
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c))));
    };
    // Rounded to float and widened back: the stored window sum.
    auto stored = [](__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); };
    auto put = [&](int j, size_t x, __m128d sum) {
        const __m128 o = _mm_cvtpd_ps(_mm_mul_pd(sum, ninth));
        _mm_store_ss(out[2 * j] + x, o);
        _mm_store_ss(out[2 * j + 1] + x, _mm_shuffle_ps(o, o, 1));
    };
    __m128d sum[P];
#pragma GCC unroll 8
    for (int j = 0; j < P; ++j) {
        sum[j] = stored(_mm_add_pd(_mm_add_pd(pairAt(j, 0), pairAt(j, 1)), pairAt(j, 2)));
        put(j, 1, sum[j]);
    }
    for (size_t x = 2; x + 1 < w; ++x) {
#pragma GCC unroll 8
        for (int j = 0; j < P; ++j) {
            sum[j] = stored(_mm_add_pd(_mm_sub_pd(sum[j], pairAt(j, x - 2)), pairAt(j, x + 1)));
            put(j, x, sum[j]);
        }
    }
}

// g = 2P or 2P + 1 rows: the pairs in vectors, an odd last row plain. Every column sum is
// taken before any output overwrites an input row: the odd row's outputs (row 2P + 1 of in)
// are written only after the pairs' column sums have read it.
template <int P>
void BoxMeanPairs(const float* const* in, float* const* out, int g, size_t w, float* cols) {
    PairColumnSums<P>(in, w, cols);
    if (g > 2 * P) BoxMeanRowsPlain(in + 2 * P, out + 2 * P, 1, w, cols + 2 * w * P);
    PairRunningSums<P>(cols, w, out);
}

#endif // __SSE2__

} // namespace

void PosterizeValues(float* p, size_t count, double levels) {
    size_t i = 0;
#if defined(__SSE2__)
    if (VectorKernels()) {
        const double inverse = 1.0 / levels;
#ifdef LMD_AVX_PATH
        if (Vectors512()) i = Posterize512(p, count, levels, inverse);
        if (WideVectors()) i += PosterizeAvx(p + i, count - i, levels, inverse);
#endif
        i += PosterizeSse2(p + i, count - i, levels, inverse);
    }
#endif
    PosterizeValuesPlain(p + i, count - i, levels);
}

void RootValues(float* p, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    if (VectorKernels()) {
#ifdef LMD_AVX_PATH
        if (WideVectors()) i = RootAvx(p, count);
#endif
        i += RootSse2(p + i, count - i);
    }
#endif
    RootValuesPlain(p + i, count - i);
}

void SharpenRow(const float* s, float* out, size_t w) {
#ifdef LMD_AVX_PATH
    if (VectorKernels() && Vectors512()) return Sharpen512(s, out, w);
#endif
    SharpenRowPlain(s, out, w);
}

void NoiseValues(float* p, size_t count, uint32_t state) {
    size_t i = 0;
#ifdef LMD_AVX_PATH
    if (VectorKernels() && Vectors512()) i = Noise512(p, count, state);
#endif
    NoiseValuesPlain(p + i, count - i, RandomStateAfter(state, i));
}

float LargestAboveZero(const float* p, size_t count) {
    size_t i = 0;
    float m = 0.0f;
#if defined(__SSE2__)
    if (VectorKernels()) m = LargestAboveZeroSse2(p, count, i);
#endif
    const float rest = LargestAboveZeroPlain(p + i, count - i);
    return rest > m ? rest : m;
}

void BoxMeanRows(const float* const* in, float* const* out, int g, size_t w, float* cols) {
#if defined(__SSE2__)
    if (VectorKernels()) switch (g / 2) {
        case 8:
            return BoxMeanPairs<8>(in, out, g, w, cols);
        case 7:
            return BoxMeanPairs<7>(in, out, g, w, cols);
        case 6:
            return BoxMeanPairs<6>(in, out, g, w, cols);
        case 5:
            return BoxMeanPairs<5>(in, out, g, w, cols);
        case 4:
            return BoxMeanPairs<4>(in, out, g, w, cols);
        case 3:
            return BoxMeanPairs<3>(in, out, g, w, cols);
        case 2:
            return BoxMeanPairs<2>(in, out, g, w, cols);
        case 1:
            return BoxMeanPairs<1>(in, out, g, w, cols);
        default:
            break;
        }
#endif
    BoxMeanRowsPlain(in, out, g, w, cols);
}

} // namespace lmd
