#include "FxSoftenLanes.h"

#include "../foundation/Cpu.h"
#include "../foundation/Parallel.h"
#include "../foundation/Progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FxLanes.h"

namespace lmd {

#ifdef LMD_LANES

namespace {

using namespace lanes;

// A lane runs three columns behind the one above: the 3 x 3 neighbourhoods of two pixels three
// columns apart never meet.
constexpr long kSkew = 3;
// Passes fused into one pipeline; more passes run as further pipelines, one after the other.
constexpr int kMaxFused = 12;

#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12's 512-bit intrinsics fill unused operands from a deliberately undefined vector and
// then warn that it may be used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// One band's scan: the 3 x 3 windows of its sixteen lanes (columns x - 1, x, x + 1 of the
// rows above, at and below each lane's row), x - 1 per lane, and the rows that take part.
struct tBandScan {
    __m512 U0, U1, U2, M0, M1, M2, D0, D1, D2;
    __m512i xm1;
    __mmask16 rows;
    float* cur;  // entry 0 of the band
    float* prev; // entry 0 of the band above
    float* next; // entry 0 of the band below
};

void StartBand(tBandScan& s, const tRing& ring, long b, long h) {
    const __m512 zero = _mm512_setzero_ps();
    s.U0 = s.U1 = s.U2 = s.M0 = s.M1 = s.M2 = s.D0 = s.D1 = s.D2 = zero;
    // Lane k starts at column -2 - 3k (step t = -2), two columns before its first column 0
    // enters the window.
    alignas(64) int32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = -3 - 3 * k;
    s.xm1 = _mm512_load_si512(x);
    unsigned rows = 0;
    for (long k = 0; k < kLanes; ++k) {
        const long row = b * kLanes + k;
        if (row >= 1 && row <= h - 2) rows |= 1u << k;
    }
    s.rows = static_cast<__mmask16>(rows);
    s.cur = ring.At(b, 0);
    s.prev = ring.At(b - 1, 0);
    s.next = ring.At(b + 1, 0);
}

// Step t of a band's scan: every active lane does its pixel's search and move, then the
// windows slide one column to the right. A lane takes part while 1 <= x <= width - 2.
template <bool Lenient, bool Average, int Direction>
LMD_LANES_INLINE void Step(tBandScan& s, long t, __m512i widthLess2, __m512 step) {
    const __mmask16 act = _mm512_mask_cmplt_epu32_mask(s.rows, s.xm1, widthLess2);
    const __m512 v = s.M1;
    const __mmask16 pos = _mm512_mask_cmp_ps_mask(act, v, _mm512_setzero_ps(), _CMP_GT_OQ);
    // The lowest neighbour, NaN never counting: min(n, m) keeps m when n is NaN, and both
    // running minima start from infinity.
    const __m512 inf = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    __m512 a = _mm512_min_ps(s.M0, inf);
    a = _mm512_min_ps(s.M2, a);
    a = _mm512_min_ps(s.U1, a);
    a = _mm512_min_ps(s.U2, a);
    __m512 c = _mm512_min_ps(s.U0, inf);
    c = _mm512_min_ps(s.D1, c);
    c = _mm512_min_ps(s.D2, c);
    c = _mm512_min_ps(s.D0, c);
    const __m512 low = _mm512_min_ps(a, c);
    __mmask16 cond = _mm512_mask_cmp_ps_mask(pos, low, v, Lenient ? _CMP_LE_OQ : _CMP_LT_OQ);
    // The moved values. The lowest value may differ from the target's own in the sign of a
    // zero, which neither move can tell: the step is never 0 and the pixel is above 0.
    __m512 newP, newQ;
    if constexpr (Average) {
        newP = newQ = _mm512_mul_ps(_mm512_add_ps(v, low), _mm512_set1_ps(0.5f));
    } else {
        newP = _mm512_sub_ps(v, step);
        newQ = _mm512_add_ps(low, step);
    }
    // The target: the first (strict) or last (lenient) neighbour in search order that holds
    // the lowest value; left, right, above, above right, above left, below, below right,
    // below left.
    __m512* order[8] = {&s.M0, &s.M2, &s.U1, &s.U2, &s.U0, &s.D1, &s.D2, &s.D0};
    __mmask16 seen = 0;
    for (int i = 0; i < 8; ++i) {
        __m512& n = *order[Lenient ? 7 - i : i];
        const __mmask16 e = _mm512_mask_cmp_ps_mask(cond, n, low, _CMP_EQ_OQ);
        if constexpr (Direction >= 0) n = _mm512_mask_mov_ps(n, _kandn_mask16(seen, e), newQ);
        seen = _kor_mask16(seen, e);
    }
    if constexpr (Lenient) cond = seen; // a lane whose neighbours are all NaN has no target
    if constexpr (Direction <= 0) s.M1 = _mm512_mask_mov_ps(s.M1, cond, newP);

    // The left column leaves the windows: lane k's rows at and below become the rows above
    // and at of lane k + 1; lane 0 takes its rows above and at from the bands, lane 15's
    // rows at and below go back to them, as do the rows above, which no lane of this band
    // sees again.
    const __m512 exitU = s.U0, exitM = s.M0, exitD = s.D0;
    s.U0 = s.U1;
    s.U1 = s.U2;
    s.M0 = s.M1;
    s.M1 = s.M2;
    s.D0 = s.D1;
    s.D1 = s.D2;
    float* const cur = s.cur + t * kLanes;
    s.U2 = AlignLanes(exitM, _mm512_set1_ps(s.prev[(t + 47) * kLanes + 15]), 15);
    s.M2 = AlignLanes(exitD, _mm512_set1_ps(cur[2 * kLanes]), 15);
    s.D2 =
        AlignLanes(_mm512_set1_ps(s.next[(t - 43) * kLanes]), _mm512_load_ps(cur + 5 * kLanes), 1);
    _mm512_mask_storeu_ps(cur - 4 * kLanes, 0x7FFF, AlignLanes(exitU, exitU, 1));
    _mm512_mask_storeu_ps(cur - kLanes, 0x8000, exitM);
    _mm512_mask_storeu_ps(s.prev + (t + 44) * kLanes + 15, 0x0001, exitU);
    _mm512_mask_storeu_ps(s.next + (t - 46) * kLanes - 15, 0x8000, exitD);
    s.xm1 = _mm512_add_epi32(s.xm1, _mm512_set1_epi32(1));
}

// The scans of N bands (independent: they share no row) step by step side by side, so that
// the processor overlaps their chains of dependent steps.
template <bool Lenient, bool Average, int Direction, int N>
void ScanBands(tBandScan* scans, long w, float step) {
    const __m512i widthLess2 = _mm512_set1_epi32(static_cast<int32_t>(w - 2));
    const __m512 s = _mm512_set1_ps(step);
    tBandScan a = scans[0];
    tBandScan b = N > 1 ? scans[1] : scans[0];
    // From lane 0's column 0 entering its window to lane 15's last column leaving it.
    const long last = w + kSkew * (kLanes - 1);
    for (long t = -2; t <= last; ++t) {
        Step<Lenient, Average, Direction>(a, t, widthLess2, s);
        if constexpr (N > 1) Step<Lenient, Average, Direction>(b, t, widthLess2, s);
    }
}

#pragma GCC diagnostic pop
#pragma GCC pop_options

using tScanBands = void (*)(tBandScan*, long, float);

template <bool Lenient, bool Average, int Direction>
void ChooseScans(tScanBands& one, tScanBands& two) {
    one = ScanBands<Lenient, Average, Direction, 1>;
    two = ScanBands<Lenient, Average, Direction, 2>;
}

template <bool Lenient, bool Average>
void ChooseScans(int direction, tScanBands& one, tScanBands& two) {
    if (direction < 0)
        ChooseScans<Lenient, Average, -1>(one, two);
    else if (direction > 0)
        ChooseScans<Lenient, Average, 1>(one, two);
    else
        ChooseScans<Lenient, Average, 0>(one, two);
}

void ChooseScans(const tSoftenMove& m, tScanBands& one, tScanBands& two) {
    if (m.lenient) {
        if (m.average)
            ChooseScans<true, true>(m.direction, one, two);
        else
            ChooseScans<true, false>(m.direction, one, two);
    } else if (m.average) {
        ChooseScans<false, true>(m.direction, one, two);
    } else {
        ChooseScans<false, false>(m.direction, one, two);
    }
}

// Bands written back by a pipeline, for the one that runs the next passes of the plane. A
// pipeline that stops early (cancelled) marks every band done so that no one waits for it.
struct tHandOver {
    std::atomic<long> bands{0};
};

// Shared by the threads of one call.
struct tShared {
    long w, h;
    int bands;
    tSoftenMove move;
    tScanBands one, two;
    const std::function<void(int64_t, int64_t)>* progress;
    std::mutex reporting;
    int64_t done = 0, total = 0;
    std::atomic<bool> stop{false};

    bool Stopping() {
        if (stop.load(std::memory_order_relaxed)) return true;
        if (!CancelRequested()) return false;
        stop.store(true, std::memory_order_relaxed);
        return true;
    }
    void Report(int64_t units) {
        if (!*progress || units == 0) return;
        const std::lock_guard<std::mutex> lock(reporting);
        done += units;
        (*progress)(done, total);
    }
};

// Waits until the pipeline before has written back at least `count` bands.
void WaitFor(const tHandOver* before, long count, tShared& sh) {
    if (!before) return;
    for (int spins = 0; before->bands.load(std::memory_order_acquire) < count; ++spins) {
        if (sh.Stopping()) return;
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// One thread's share of a plane's passes, first ... last - 1, between the shares before and
// after it (none when it starts with the first pass or ends with the last).
struct tShare {
    int plane;
    int first, last;
    const tHandOver* before;
    tHandOver* after;
};

// The passes of one plane in a pipeline: pass p + 1 runs two bands behind pass p, bands come
// into the ring just before the first pass needs them and go back to the plane as soon as the
// last pass is done with them.
struct tPipeline {
    float* plane;
    int passes;
    const tHandOver* before;
    tHandOver* after;
    std::unique_ptr<tRing> ring;
    long out = 0; // bands written back

    void Publish(long count) const {
        if (after) after->bands.store(count, std::memory_order_release);
    }
};

// The pipelines of a thread (at most kMaxFused passes each) side by side, band step by band
// step: the bands of all their passes at a step share no row, so they are scanned two at a
// time whichever plane they belong to. Returns false when stopped.
bool RunPipelines(std::vector<tPipeline>& runs, tShared& sh) {
    const long w = sh.w, h = sh.h;
    const int nb = sh.bands;
    const int lag = 2;
    int deepest = 0;
    for (tPipeline& r : runs) {
        r.ring = std::make_unique<tRing>(w, nb, lag * r.passes + 1);
        deepest = std::max(deepest, r.passes);
        WaitFor(r.before, 1, sh);
        TransposeIn(*r.ring, 0, r.plane, w, h, kSkew);
    }
    const long steps = nb + lag * (deepest - 1);
    // A stop request ends the work before the next scan; every band scanned is reported on
    // its own, so that progress moves after every pass of every plane.
    auto stopped = [&] {
        if (!sh.Stopping()) return false;
        for (const tPipeline& r : runs) r.Publish(nb);
        return true;
    };
    for (long s = 0; s < steps; ++s) {
        if (stopped()) return false;
        for (tPipeline& r : runs)
            if (s + 1 < nb) {
                WaitFor(r.before, s + 2, sh);
                TransposeIn(*r.ring, s + 1, r.plane, w, h, kSkew);
            }
        // The bands of this step, one per pass of every plane, scanned two at a time.
        tBandScan scans[2];
        int pending = 0;
        for (const tPipeline& r : runs)
            for (int p = 0; p < r.passes; ++p) {
                const long b = s - lag * p;
                if (b < 0 || b >= nb) continue;
                StartBand(scans[pending++], *r.ring, b, h);
                if (pending < 2) continue;
                if (stopped()) return false;
                sh.two(scans, w, sh.move.step);
                sh.Report(1);
                sh.Report(1);
                pending = 0;
            }
        if (pending == 1) {
            if (stopped()) return false;
            sh.one(scans, w, sh.move.step);
            sh.Report(1);
        }
        // The bands each plane's last pass has left behind go back to the plane.
        for (tPipeline& r : runs) {
            const long done = std::min<long>(nb - 1, s - lag * (r.passes - 1) - 1);
            for (; r.out <= done; ++r.out) {
                TransposeOut(*r.ring, r.out, r.plane, w, h, kSkew);
                r.Publish(r.out + 1);
            }
        }
    }
    for (tPipeline& r : runs) {
        for (; r.out < nb; ++r.out) TransposeOut(*r.ring, r.out, r.plane, w, h, kSkew);
        r.Publish(nb);
    }
    return true;
}

// A thread's shares in rounds of at most kMaxFused passes of each: only a share's first round
// waits for the share before it, only its last round hands bands over to the share after it
// (the others are done with the whole plane first).
void RunShares(float* const* planes, const std::vector<tShare>& shares, tShared& sh) {
    for (int round = 0;; ++round) {
        std::vector<tPipeline> runs;
        for (const tShare& share : shares) {
            const int p = share.first + round * kMaxFused;
            if (p >= share.last) continue;
            const int n = std::min(kMaxFused, share.last - p);
            runs.push_back({planes[share.plane], n, p == share.first ? share.before : nullptr,
                            p + n == share.last ? share.after : nullptr, nullptr});
        }
        if (runs.empty()) return;
        if (!RunPipelines(runs, sh)) {
            for (const tShare& share : shares)
                if (share.after) share.after->bands.store(sh.bands, std::memory_order_release);
            return;
        }
    }
}

} // namespace

bool SoftenLanesAvailable() {
    return Vectors512();
}

void SoftenPlanesLanes(float* const* planes, int count, int width, int height, int passes,
                       const tSoftenMove& move,
                       const std::function<void(int64_t, int64_t)>& progress) {
    if (width < 3 || height < 3 || count <= 0 || passes <= 0) return;
    tShared sh;
    sh.w = width;
    sh.h = height;
    sh.bands = static_cast<int>((height + kLanes - 1) / kLanes);
    sh.move = move;
    sh.progress = &progress;
    sh.total = static_cast<int64_t>(count) * passes * sh.bands;
    ChooseScans(move, sh.one, sh.two);

    // The passes of all planes in plane order, cut into one contiguous run per thread; a
    // thread runs its shares side by side. A plane shared between two threads is a pipeline
    // through both: the second follows the first a few bands behind.
    const int units = count * passes;
    const int threads = std::max(1, std::min(ParallelThreadLimit(), units));
    std::vector<std::vector<tShare>> plan(static_cast<size_t>(threads));
    std::vector<tHandOver> handOvers(static_cast<size_t>(units));
    for (int i = 0; i < threads; ++i) {
        const int u0 = static_cast<int>(static_cast<int64_t>(units) * i / threads);
        const int u1 = static_cast<int>(static_cast<int64_t>(units) * (i + 1) / threads);
        for (int u = u0; u < u1;) {
            const int plane = u / passes;
            const int first = u % passes;
            const int last = std::min(passes, first + (u1 - u));
            tShare share{plane, first, last, nullptr, nullptr};
            if (first > 0) share.before = &handOvers[static_cast<size_t>(u)];
            if (last < passes) share.after = &handOvers[static_cast<size_t>(u + last - first)];
            plan[static_cast<size_t>(i)].push_back(share);
            u += last - first;
        }
    }
    const size_t work = static_cast<size_t>(width) * static_cast<size_t>(height) *
                        static_cast<size_t>(units) / static_cast<size_t>(threads);
    ParallelPiecesCallerFirst(static_cast<size_t>(threads), work,
                              [&](size_t k, bool) { RunShares(planes, plan[k], sh); });
}

#else

bool SoftenLanesAvailable() {
    return false;
}

void SoftenPlanesLanes(float* const*, int, int, int, int, const tSoftenMove&,
                       const std::function<void(int64_t, int64_t)>&) {}

#endif

} // namespace lmd
