#include "PixelRows.h"

#include "uBitmap.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lmd {

// Byte to value: float(b) / 255 in single precision is the correctly rounded quotient, which
// equals the extended-precision quotient rounded to float for every byte (the conversion
// tests check all 256). Value to byte: v * 255 is exact in double; limiting it to 0 ... 255
// first (NaN gives 0) and converting with the default rounding mode rounds halves to even.

void BgrxToPlanes(const uint8_t* src, size_t n, float* r, float* g, float* b) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128 k255 = _mm_set1_ps(255.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128 bv = _mm_cvtepi32_ps(_mm_and_si128(px, low));
        const __m128 gv = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), low));
        const __m128 rv = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), low));
        _mm_storeu_ps(b + i, _mm_div_ps(bv, k255));
        _mm_storeu_ps(g + i, _mm_div_ps(gv, k255));
        _mm_storeu_ps(r + i, _mm_div_ps(rv, k255));
    }
#endif
    for (; i < n; ++i) {
        b[i] = ByteToChannel(src[4 * i]);
        g[i] = ByteToChannel(src[4 * i + 1]);
        r[i] = ByteToChannel(src[4 * i + 2]);
    }
}

void BgrToPlanes(const uint8_t* src, size_t n, float* r, float* g, float* b) {
    // Widened to four bytes a block at a time; the last pixel of the run is read as three
    // bytes so that nothing past the end is touched.
    constexpr size_t kBlock = 256;
    alignas(16) uint8_t wide[4 * kBlock];
    for (size_t i0 = 0; i0 < n; i0 += kBlock) {
        const size_t m = n - i0 < kBlock ? n - i0 : kBlock;
        const uint8_t* s = src + 3 * i0;
        const bool last = i0 + m == n;
        const size_t whole = last ? m - 1 : m;
        for (size_t k = 0; k < whole; ++k) std::memcpy(wide + 4 * k, s + 3 * k, 4);
        if (last) {
            std::memcpy(wide + 4 * (m - 1), s + 3 * (m - 1), 3);
            wide[4 * (m - 1) + 3] = 0;
        }
        BgrxToPlanes(wide, m, r + i0, g + i0, b + i0);
    }
}

void PlanesToBgrx(const float* r, const float* g, const float* b, size_t n, uint8_t* dst) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const __m128d k255 = _mm_set1_pd(255.0);
    // Four values to four 32-bit integers 0 ... 255.
    auto bytes = [&](const float* p) {
        const __m128 v = _mm_loadu_ps(p);
        __m128d lo = _mm_mul_pd(_mm_cvtps_pd(v), k255);
        __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), k255);
        // max(x, 0) gives its second operand when x is NaN.
        lo = _mm_min_pd(_mm_max_pd(lo, zero), k255);
        hi = _mm_min_pd(_mm_max_pd(hi, zero), k255);
        return _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi));
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i px =
            _mm_or_si128(bytes(b + i), _mm_or_si128(_mm_slli_epi32(bytes(g + i), 8),
                                                    _mm_slli_epi32(bytes(r + i), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), px);
    }
#endif
    for (; i < n; ++i) {
        dst[4 * i] = ChannelToByte(b[i]);
        dst[4 * i + 1] = ChannelToByte(g[i]);
        dst[4 * i + 2] = ChannelToByte(r[i]);
        dst[4 * i + 3] = 0;
    }
}

void PlanesToBgr(const float* r, const float* g, const float* b, size_t n, uint8_t* dst) {
    constexpr size_t kBlock = 256;
    alignas(16) uint8_t wide[4 * kBlock];
    for (size_t i0 = 0; i0 < n; i0 += kBlock) {
        const size_t m = n - i0 < kBlock ? n - i0 : kBlock;
        PlanesToBgrx(r + i0, g + i0, b + i0, m, wide);
        uint8_t* d = dst + 3 * i0;
        // Four-byte copies overlap: each pixel's unused byte is overwritten by the next
        // pixel; the last pixel of the run gets exactly three.
        const bool last = i0 + m == n;
        const size_t whole = last ? m - 1 : m;
        for (size_t k = 0; k < whole; ++k) std::memcpy(d + 3 * k, wide + 4 * k, 4);
        if (last) std::memcpy(d + 3 * (m - 1), wide + 4 * (m - 1), 3);
    }
}

} // namespace lmd
