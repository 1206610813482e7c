// Sixteen rows at once, one per lane of a 512-bit vector, for raster scans whose pixels depend
// on their left and upper neighbours: each lane runs a few columns (the skew) behind the lane
// above, far enough that their neighbourhoods never meet, so every lane does what the plain
// raster scan does at its pixel.
//
// Rows travel through such a scan in a skewed layout: band b holds rows 16b ... 16b + 15, and
// its entry t holds, in lane k, row 16b + k at column t - skew k. One vector load then gives
// every lane the column it needs next. Only for code that has checked Vectors512().
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define LMD_LANES 1

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace lmd::lanes {

constexpr long kLanes = 16;
// Entries are kept from 64 before column 0 of lane 0 to 112 after its last column: enough for
// skews up to 3 (lane 15 then runs 45 columns behind lane 0), for scans that read and write up
// to 48 entries before their step and 47 after it (the neighbouring bands' rows), and for the
// steps after the last column until lane 15 is done.
constexpr long kFront = 64;
constexpr long kBack = 112;

// Column k of the edges between `strips` strips of a w-wide image, each strip a whole number of
// vectors wide but the last, which ends at w.
inline long StripEdge(long w, long strips, size_t k) {
    return k == static_cast<size_t>(strips) ? w : w * static_cast<long>(k) / strips / 16 * 16;
}

// The skewed bands of one pipeline, in a ring: band b lives in slot b mod slots. Bands -1 and
// `bands` (above the first and below the last) share a band of junk that only inactive lanes
// read.
class tRing {
public:
    tRing(long width, int bands, int slots)
        : bands_(bands), slots_(slots), entries_((width + kFront + kBack + 15) / 16 * 16),
          data_(static_cast<float*>(std::aligned_alloc(64, static_cast<size_t>(slots + 1) *
                                                               static_cast<size_t>(entries_) *
                                                               kLanes * sizeof(float)))) {
        if (!data_) throw std::bad_alloc();
        // The junk band starts as zeros; what inactive lanes write there is never read back.
        std::fill(Slot(slots_), Slot(slots_) + entries_ * kLanes, 0.0f);
    }
    ~tRing() { std::free(data_); }
    tRing(const tRing&) = delete;
    tRing& operator=(const tRing&) = delete;

    long Entries() const { return entries_; }
    // Entry t of band b (t = -kFront ... entries - kFront - 1).
    float* At(long b, long t) const {
        const int slot = b < 0 || b >= bands_ ? slots_ : static_cast<int>(b % slots_);
        return Slot(slot) + (t + kFront) * kLanes;
    }

private:
    float* Slot(int s) const { return data_ + static_cast<long>(s) * entries_ * kLanes; }
    int bands_, slots_;
    long entries_;
    float* data_;
};

#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12's 512-bit intrinsics fill unused operands from a deliberately undefined vector and
// then warn that it may be used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define LMD_LANES_INLINE inline __attribute__((always_inline))

// Transposes sixteen rows of sixteen floats in place: r[j] lane k becomes r[k] lane j.
LMD_LANES_INLINE void Transpose16(__m512 r[16]) {
    __m512 t[16];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    __m512 u[16];
    for (int i = 0; i < 4; ++i) {
        const __m512d a = _mm512_castps_pd(t[4 * i]), b = _mm512_castps_pd(t[4 * i + 1]);
        const __m512d c = _mm512_castps_pd(t[4 * i + 2]), d = _mm512_castps_pd(t[4 * i + 3]);
        u[4 * i] = _mm512_castpd_ps(_mm512_unpacklo_pd(a, c));
        u[4 * i + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(a, c));
        u[4 * i + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(b, d));
        u[4 * i + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(b, d));
    }
    // u[4g + j], 128-bit block q: rows 4g ... 4g + 3 of column 4q + j.
    for (int j = 0; j < 4; ++j) {
        const __m512 v0 = _mm512_shuffle_f32x4(u[j], u[4 + j], 0x88);
        const __m512 v1 = _mm512_shuffle_f32x4(u[j], u[4 + j], 0xDD);
        const __m512 v2 = _mm512_shuffle_f32x4(u[8 + j], u[12 + j], 0x88);
        const __m512 v3 = _mm512_shuffle_f32x4(u[8 + j], u[12 + j], 0xDD);
        r[j] = _mm512_shuffle_f32x4(v0, v2, 0x88);
        r[8 + j] = _mm512_shuffle_f32x4(v0, v2, 0xDD);
        r[4 + j] = _mm512_shuffle_f32x4(v1, v3, 0x88);
        r[12 + j] = _mm512_shuffle_f32x4(v1, v3, 0xDD);
    }
}

// The lanes of 16 consecutive columns from `first` that lie in 0 ... width - 1.
LMD_LANES_INLINE __mmask16 ColumnMask(long first, long width) {
    const long lo = std::max(0L, -first), hi = std::min(16L, width - first);
    if (lo >= hi) return 0;
    return static_cast<__mmask16>(((1u << hi) - 1u) & ~((1u << lo) - 1u));
}

// Address `offset` floats from a row, which may lie outside the row when the mask says so.
LMD_LANES_INLINE float* Offset(float* row, long offset) {
    return reinterpret_cast<float*>(reinterpret_cast<uintptr_t>(row) +
                                    static_cast<uintptr_t>(offset) * sizeof(float));
}

// Rows 0 ... rows - 1 (at most 16) of a band, from `first` on, into its skewed entries from
// entry -kFront on (lane k runs `skew` columns behind lane k - 1); columns outside the plane
// and missing rows become 0.
inline void TransposeRowsIn(float* entries, long count, const float* first, long rows, long w,
                            long skew) {
    for (long t0 = -kFront; t0 < count - kFront; t0 += 16) {
        __m512 r[16];
        if (rows == kLanes && t0 - skew * (kLanes - 1) >= 0 && t0 + 16 <= w) {
            // Every lane's 16 columns lie inside the plane.
            for (long k = 0; k < kLanes; ++k) r[k] = _mm512_loadu_ps(first + k * w + t0 - skew * k);
        } else {
            for (long k = 0; k < kLanes; ++k) {
                const long from = t0 - skew * k;
                const __mmask16 m = k < rows ? ColumnMask(from, w) : 0;
                r[k] = m ? _mm512_maskz_loadu_ps(m, Offset(const_cast<float*>(first) + k * w, from))
                         : _mm512_setzero_ps();
            }
        }
        Transpose16(r);
        for (int j = 0; j < 16; ++j) _mm512_store_ps(entries + (t0 + kFront + j) * kLanes, r[j]);
    }
}

// Band b of the plane into the ring.
inline void TransposeIn(const tRing& ring, long b, const float* plane, long w, long h, long skew) {
    TransposeRowsIn(ring.At(b, -kFront), ring.Entries(), plane + b * kLanes * w,
                    std::min(kLanes, h - b * kLanes), w, skew);
}

// Band b from the skewed layout back into the plane.
inline void TransposeOut(const tRing& ring, long b, float* plane, long w, long h, long skew) {
    for (long t0 = -kFront; t0 < ring.Entries() - kFront; t0 += 16) {
        // Entries whose every lane lies outside the plane hold nothing to write.
        if (t0 + 15 < 0 || t0 - skew * (kLanes - 1) >= w) continue;
        __m512 r[16];
        for (int j = 0; j < 16; ++j) r[j] = _mm512_load_ps(ring.At(b, t0 + j));
        Transpose16(r);
        if (b * kLanes + kLanes <= h && t0 - skew * (kLanes - 1) >= 0 && t0 + 16 <= w) {
            for (long k = 0; k < kLanes; ++k)
                _mm512_storeu_ps(plane + (b * kLanes + k) * w + t0 - skew * k, r[k]);
            continue;
        }
        for (long k = 0; k < kLanes; ++k) {
            const long row = b * kLanes + k;
            if (row >= h) break;
            const long first = t0 - skew * k;
            const __mmask16 m = ColumnMask(first, w);
            if (m) _mm512_mask_storeu_ps(Offset(plane + row * w, first), m, r[k]);
        }
    }
}

LMD_LANES_INLINE __m512 AlignLanes(__m512 high, __m512 low, int shift) {
    // valignd needs its count as an immediate: the two counts used are spelled out.
    if (shift == 1)
        return _mm512_castsi512_ps(
            _mm512_alignr_epi32(_mm512_castps_si512(high), _mm512_castps_si512(low), 1));
    return _mm512_castsi512_ps(
        _mm512_alignr_epi32(_mm512_castps_si512(high), _mm512_castps_si512(low), 15));
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

} // namespace lmd::lanes

#endif
