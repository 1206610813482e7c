#include "FxRadial.h"

#include "FxLanes.h"
#include "FxPixel.h"

#include "../foundation/Cpu.h"
#include "../foundation/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace lmd {

int RadialRowR(double cx, double dy2, double corner, int n, float* r) {
    std::vector<double> q(static_cast<size_t>(n));
    const int centre = RadialRowQ(cx, dy2, corner, n, q.data());
    for (int x = 0; x < n; ++x) r[x] = Store(q[static_cast<size_t>(x)] * q[static_cast<size_t>(x)]);
    if (centre >= 0) r[centre] = std::numeric_limits<float>::quiet_NaN();
    return centre;
}

#ifdef LMD_LANES

namespace {

using namespace lanes;

// A pixel gives to its four neighbours only: two pixels two columns apart in neighbouring rows
// touch no common value, and the lane below comes to a shared value only after the lane above
// is done with it.
constexpr long kSkew = 2;
// Channels scanned side by side in one pipeline: they share the weights, and their chains of
// dependent steps overlap.
constexpr int kMaxChannels = 3;

// The weights r of a quarter of the positions: row j holds y = j and y = H - j, column i holds
// x = i and x = W - i (the same distance from the centre); NaN at the centre.
struct tQuarter {
    long rows, cols;
    std::vector<float> r;
    const float* Row(long y, long h) const {
        const long j = 2 * y <= h ? y : h - y;
        return r.data() + j * cols;
    }
};

#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// One channel's part of a band's scan: the pixel's row at columns x - 1, x, x + 1 and the
// values above and below the pixel, per lane.
struct tRadialWindow {
    __m512 U, M0, M1, M2, D;
    float* cur;  // entry 0 of the band
    float* prev; // entry 0 of the band above
    float* next; // entry 0 of the band below
};

// The band's scan for N channels side by side. Lane k takes column x = t - 2k at step t; the
// weights of the band's positions come in the same skewed layout.
template <int N>
void ScanBand(tRadialWindow* windows, const float* weights, __mmask16 rows, long w) {
    const __m512 zero = _mm512_setzero_ps(), quarter = _mm512_set1_ps(0.25f);
    const __m512i widthLess2 = _mm512_set1_epi32(static_cast<int32_t>(w - 2));
    alignas(64) int32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = -3 - static_cast<int32_t>(kSkew) * k;
    __m512i xm1 = _mm512_load_si512(x);
    tRadialWindow s[N];
    for (int c = 0; c < N; ++c) {
        s[c] = windows[c];
        s[c].U = s[c].M0 = s[c].M1 = s[c].M2 = s[c].D = zero;
    }
    const long last = w + kSkew * (kLanes - 1); // lane 15 leaves column w - 1 behind
    for (long t = -2; t <= last; ++t) {
        const __mmask16 act = _mm512_mask_cmplt_epu32_mask(rows, xm1, widthLess2);
        const __m512 r = _mm512_load_ps(weights + (t + kFront) * kLanes);
        // The centre's weight is NaN: it gives nothing.
        const __mmask16 ok = _mm512_mask_cmp_ps_mask(act, r, r, _CMP_ORD_Q);
        for (int c = 0; c < N; ++c) {
            tRadialWindow& q = s[c];
            // m = v r and m / 4 as floats are the double-precision products rounded once.
            const __m512 v = q.M1;
            const __mmask16 give = _mm512_mask_cmp_ps_mask(ok, v, zero, _CMP_GT_OQ);
            const __m512 m = _mm512_mul_ps(v, r);
            const __m512 share = _mm512_mul_ps(m, quarter);
            q.M1 = _mm512_mask_sub_ps(q.M1, give, v, m);
            q.M0 = _mm512_mask_add_ps(q.M0, give, q.M0, share);
            q.M2 = _mm512_mask_add_ps(q.M2, give, q.M2, share);
            q.U = _mm512_mask_add_ps(q.U, give, q.U, share);
            q.D = _mm512_mask_add_ps(q.D, give, q.D, share);
            // The row slides one column: the value above leaves for good, the row's left
            // value becomes the value above of the lane below, the value below the row's
            // new right value there. Lane 0 takes its values from the band above and the
            // band's first row; lane 15 hands its own to the band below.
            const __m512 exitU = q.U, exitM = q.M0, below = q.D;
            float* const cur = q.cur + t * kLanes;
            q.M0 = q.M1;
            q.M1 = q.M2;
            q.M2 = AlignLanes(below, _mm512_set1_ps(cur[2 * kLanes]), 15);
            q.U = AlignLanes(exitM, _mm512_set1_ps(q.prev[(t + 31) * kLanes + 15]), 15);
            q.D = AlignLanes(_mm512_set1_ps(q.next[(t - 29) * kLanes]),
                             _mm512_load_ps(cur + 3 * kLanes), 1);
            _mm512_mask_storeu_ps(cur - 2 * kLanes, 0x7FFF, AlignLanes(exitU, exitU, 1));
            _mm512_mask_storeu_ps(cur - kLanes, 0x8000, exitM);
            _mm512_mask_storeu_ps(q.prev + (t + 30) * kLanes + 15, 0x0001, exitU);
            _mm512_mask_storeu_ps(q.next + (t - 30) * kLanes - 15, 0x8000, below);
        }
        xm1 = _mm512_add_epi32(xm1, _mm512_set1_epi32(1));
    }
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

// The scan of up to kMaxChannels planes, band after band: a band comes into the rings just
// before the scan needs it and goes back to its plane once the band below is done with it.
void ScanPlanes(float* const* planes, int n, long w, long h, const tQuarter& quarter) {
    const int nb = static_cast<int>((h + kLanes - 1) / kLanes);
    std::vector<std::unique_ptr<tRing>> rings;
    for (int c = 0; c < n; ++c) rings.push_back(std::make_unique<tRing>(w, nb, 3));
    tRing weights(w, 1, 1);
    std::vector<float> rows(static_cast<size_t>(kLanes * w));
    for (int c = 0; c < n; ++c) TransposeIn(*rings[c], 0, planes[c], w, h, kSkew);
    for (long b = 0; b < nb; ++b) {
        if (b + 1 < nb)
            for (int c = 0; c < n; ++c) TransposeIn(*rings[c], b + 1, planes[c], w, h, kSkew);
        // The weights of the band's rows, mirrored out of the quarter table.
        const long count = std::min(kLanes, h - b * kLanes);
        for (long k = 0; k < count; ++k) {
            const float* from = quarter.Row(b * kLanes + k, h);
            float* to = rows.data() + k * w;
            std::copy(from, from + w / 2 + 1, to);
            for (long x = w / 2 + 1; x < w; ++x) to[x] = from[w - x];
        }
        TransposeRowsIn(weights.At(0, -kFront), weights.Entries(), rows.data(), count, w, kSkew);
        unsigned active = 0;
        for (long k = 0; k < kLanes; ++k) {
            const long row = b * kLanes + k;
            if (row >= 1 && row <= h - 2) active |= 1u << k;
        }
        tRadialWindow windows[kMaxChannels];
        for (int c = 0; c < n; ++c) {
            windows[c].cur = rings[c]->At(b, 0);
            windows[c].prev = rings[c]->At(b - 1, 0);
            windows[c].next = rings[c]->At(b + 1, 0);
        }
        const float* r = weights.At(0, -kFront);
        const auto rowsMask = static_cast<__mmask16>(active);
        if (n == 3)
            ScanBand<3>(windows, r, rowsMask, w);
        else if (n == 2)
            ScanBand<2>(windows, r, rowsMask, w);
        else
            ScanBand<1>(windows, r, rowsMask, w);
        if (b >= 1)
            for (int c = 0; c < n; ++c) TransposeOut(*rings[c], b - 1, planes[c], w, h, kSkew);
    }
    for (int c = 0; c < n; ++c) TransposeOut(*rings[c], nb - 1, planes[c], w, h, kSkew);
}

} // namespace

void RadialBlurLanes(float* const* planes, int count, int width, int height, double cx, double cy,
                     double corner) {
    if (width < 3 || height < 3 || count <= 0) return;
    const long w = width, h = height;
    tQuarter quarter;
    quarter.rows = h / 2 + 1;
    quarter.cols = w / 2 + 1;
    quarter.r.resize(static_cast<size_t>(quarter.rows * quarter.cols));
    ParallelRows(static_cast<size_t>(quarter.rows), static_cast<size_t>(quarter.cols),
                 [&](size_t j0, size_t j1) {
                     for (size_t j = j0; j < j1; ++j) {
                         const double dy = static_cast<double>(j) - cy;
                         RadialRowR(cx, dy * dy, corner, static_cast<int>(quarter.cols),
                                    quarter.r.data() + j * static_cast<size_t>(quarter.cols));
                     }
                 });
    // Channels are independent: each thread scans a group of them.
    const int groups = std::max(1, std::min(ParallelThreadLimit(), count));
    ParallelPiecesCallerFirst(
        static_cast<size_t>(groups), static_cast<size_t>(w * h) * static_cast<size_t>(count),
        [&](size_t g, bool) {
            const int c0 =
                static_cast<int>(static_cast<int64_t>(count) * static_cast<int64_t>(g) / groups);
            const int c1 = static_cast<int>(static_cast<int64_t>(count) *
                                            static_cast<int64_t>(g + 1) / groups);
            for (int c = c0; c < c1; c += kMaxChannels)
                ScanPlanes(planes + c, std::min(kMaxChannels, c1 - c), w, h, quarter);
        });
}

#else

void RadialBlurLanes(float* const*, int, int, int, double, double, double) {}

#endif

} // namespace lmd
