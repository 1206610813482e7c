// Soften, blur and sharpen. The softening family moves brightness from each interior pixel
// towards its darkest neighbour in raster order, in place: later pixels of a scan see the
// changes made earlier in it, so the scans are strictly sequential. Softening and blur may end
// with a blend against the luminance the image had when the effect started.
#include "FxPackUtils.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"
#include "../foundation/uParallel.h"
#include "../foundation/uProgress.h"
#include "../foundation/uStatus.h"
#include "../image/uPlane.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lmd {

namespace {

// The scans' helpers must become part of the loop: called, the window would go through
// memory on every pixel.
#if defined(__GNUC__)
#define LMD_INLINE __attribute__((always_inline))
#else
#define LMD_INLINE
#endif

// Direction of a move: the pixel loses and its target gains (0), only the target gains (1),
// only the pixel loses (-1).
inline bool PixelLoses(int direction) {
    return direction <= 0;
}
inline bool TargetGains(int direction) {
    return direction >= 0;
}

struct tSoftenArgs {
    int strength = 1;
    float step = 0; // amount / 255, rounded to float once
    int direction = 0;
    int blend = 0;
};

// Exactly (i strength, d amount, i direction, i blend); false leaves the image alone.
bool ReadSoftenArgs(const tParams& params, tSoftenArgs& out) {
    if (params.size() != 4) return false;
    int32_t strength, direction, blend;
    double amount;
    if (!GetInt(params[0], strength) || !GetReal(params[1], amount) ||
        !GetInt(params[2], direction) || !GetInt(params[3], blend))
        return false;
    // A NaN amount cannot come from a line; it is treated as the smallest amount.
    if (!(amount >= 1.0))
        amount = 1.0;
    else if (amount > 100.0)
        amount = 100.0;
    out.strength = Limit(strength, 1, 100);
    out.step = Store(amount / 255.0);
    out.direction = Limit(direction, -1, 1);
    out.blend = Limit(blend, 0, 3);
    return true;
}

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
// the plane's new values at p and q (left as they are when not written).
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
template <bool Lenient, class Move>
void ScanInterior(float* plane, int width, int height, Move move) {
    if (width < 3 || height < 3) return;
    const size_t w = static_cast<size_t>(width);
#if defined(__SSE2__)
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
    const size_t last = static_cast<size_t>(height) - 2; // the last interior row
    for (size_t y = 1; y <= last; y += 3) {
        // A cancelled run is thrown away: the scan may stop between groups of rows.
        if ((y - 1) % 48 == 0 && CancelRequested()) return;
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
#else
    for (int y = 1; y < height - 1; ++y) {
        if (y % 48 == 0 && CancelRequested()) return;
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
#endif
}

// Moves a step s from the pixel to its target, per direction (fixed for the whole scan, so
// that the compiler drops the tests).
template <bool Lenient, int Direction>
void StepScanIn(float* c, int width, int height, float s) {
    ScanInterior<Lenient>(c, width, height,
                          [=](size_t, size_t, float v, float m, float& newP, float& newQ) {
                              if (PixelLoses(Direction)) newP = Store(static_cast<double>(v) - s);
                              if (TargetGains(Direction)) newQ = Store(static_cast<double>(m) + s);
                          });
}

template <bool Lenient>
void StepScan(float* c, int width, int height, float s, int direction) {
    if (direction < 0)
        StepScanIn<Lenient, -1>(c, width, height, s);
    else if (direction > 0)
        StepScanIn<Lenient, 1>(c, width, height, s);
    else
        StepScanIn<Lenient, 0>(c, width, height, s);
}

// Replaces the pixel and/or its target by their mean, per direction.
template <int Direction>
void AverageScanIn(float* c, int width, int height) {
    ScanInterior<false>(c, width, height,
                        [=](size_t, size_t, float v, float m, float& newP, float& newQ) {
                            const float a = Store((static_cast<double>(v) + m) / 2.0);
                            if (PixelLoses(Direction)) newP = a;
                            if (TargetGains(Direction)) newQ = a;
                        });
}

void AverageScan(float* c, int width, int height, int direction) {
    if (direction < 0)
        AverageScanIn<-1>(c, width, height);
    else if (direction > 0)
        AverageScanIn<1>(c, width, height);
    else
        AverageScanIn<0>(c, width, height);
}

inline float Mean3(const float* r, const float* g, const float* b, size_t i) {
    return Store((static_cast<double>(r[i]) + g[i] + b[i]) / 3.0);
}

// Searches the grey plane and moves a step on all three colour channels at once, keeping
// the grey plane up to date for the rest of the scan.
template <bool Lenient>
void GreyStepScan(tChannelImage& img, float* k, float s, int direction) {
    float* r = img.Channel(1);
    float* g = img.Channel(2);
    float* b = img.Channel(3);
    const size_t n = img.PixelCount();
    ParallelRanges(n, 4, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i < i1; ++i) k[i] = Mean3(r, g, b, i);
    });
    auto shift = [&](size_t i, double delta) {
        r[i] = Store(r[i] + delta);
        g[i] = Store(g[i] + delta);
        b[i] = Store(b[i] + delta);
        return Mean3(r, g, b, i);
    };
    ScanInterior<Lenient>(k, img.Width(), img.Height(),
                          [&](size_t p, size_t q, float, float, float& newP, float& newQ) {
                              if (PixelLoses(direction)) newP = shift(p, -static_cast<double>(s));
                              if (TargetGains(direction)) newQ = shift(q, static_cast<double>(s));
                          });
}

// Blend of every channel with the luminance plane l (blend 1 "Add", 2 "Multiply", 3 "Mask").
void BlendWithStart(tChannelImage& img, const float* l, int blend) {
    const int w = img.Width(), h = img.Height();
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* ch = img.Channel(c);
        if (blend == 1)
            MixAddMul(ch, l, w, h, 0.5f, 0.0f, 1.0f);
        else if (blend == 2)
            MulAddMul(ch, l, w, h, 0.0f, 1.0f);
        else if (blend == 3)
            LightAddMul(ch, l, w, h, 0, 0.0f, 1.0f);
    }
}

// Keeps the starting luminance when blending, runs the passes, blends. Blending needs
// channels 1 to 3; callers check that.
template <class Passes>
void WithStartBlend(tChannelImage& img, int blend, Passes passes) {
    tPlane lum;
    if (blend != 0) {
        lum = tPlane(img.PixelCount());
        Luminance(img.Channel(1), img.Channel(2), img.Channel(3), img.Width(), img.Height(),
                  lum.data());
    }
    passes();
    // A cancelled run is thrown away: its blend is not worth doing.
    if (blend != 0 && !CancelRequested()) BlendWithStart(img, lum.data(), blend);
}

// `strength` passes of pass(), with progress after each; a cancel request ends them.
template <class Pass>
void RunPasses(tChannelImage& img, int strength, int blend, Pass pass) {
    WithStartBlend(img, blend, [&] {
        for (int t = 1; t <= strength && !CancelRequested(); ++t) {
            pass();
            ReportProgress(t, strength);
        }
    });
}

enum class tSoften { StepStrict, Average, GreyStrict, GreyLenient, StepLenient };

template <tSoften Kind>
void Soften(tChannelImage& img, const tParams& params) {
    tSoftenArgs a;
    if (!ReadSoftenArgs(params, a) || img.PixelCount() == 0) return;
    constexpr bool grey = Kind == tSoften::GreyStrict || Kind == tSoften::GreyLenient;
    // The grey members and the luminance blend read channels 1 to 3.
    if ((grey || a.blend != 0) && img.ChannelCount() < 3) return;
    const int w = img.Width(), h = img.Height();
    if constexpr (grey) {
        tPlane greyPlane(img.PixelCount());
        RunPasses(img, a.strength, a.blend, [&] {
            GreyStepScan<Kind == tSoften::GreyLenient>(img, greyPlane.data(), a.step, a.direction);
        });
    } else {
        // A channel's scans read and write that channel alone, so each channel runs all its
        // passes on a thread of its own; progress counts the passes of every channel.
        WithStartBlend(img, a.blend, [&] {
            const size_t channels = static_cast<size_t>(img.ChannelCount());
            const int64_t total = static_cast<int64_t>(channels) * a.strength;
            int64_t done = 0;
            std::mutex reporting; // reports in the order the passes finish
            ParallelPiecesCallerFirst(
                channels, img.PixelCount() * static_cast<size_t>(a.strength), [&](size_t c, bool) {
                    float* ch = img.Channel(static_cast<int>(c) + 1);
                    for (int t = 1; t <= a.strength; ++t) {
                        if (CancelRequested()) return;
                        if constexpr (Kind == tSoften::Average)
                            AverageScan(ch, w, h, a.direction);
                        else
                            StepScan<Kind == tSoften::StepLenient>(ch, w, h, a.step, a.direction);
                        const std::lock_guard<std::mutex> lock(reporting);
                        ReportProgress(++done, total);
                    }
                });
        });
    }
}

void Blur(tChannelImage& img, const tParams& params) {
    int32_t strength, blend;
    if (params.size() != 2 || !GetInt(params[0], strength) || !GetInt(params[1], blend)) return;
    strength = Limit(strength, 1, 100);
    blend = Limit(blend, 0, 3);
    if (img.PixelCount() == 0 || (blend != 0 && img.ChannelCount() < 3)) return;
    RunPasses(img, strength, blend, [&] {
        for (int c = 1; c <= img.ChannelCount(); ++c)
            BoxBlur3x3(img.Channel(c), img.Width(), img.Height());
    });
}

// Horizontal sharpen from the values before the effect; the row ends keep their values.
// A row's results depend on that row alone, so each row goes through a buffer of its own
// and rows run in parallel.
void Sharpen(tChannelImage& img, const tParams&) {
    const int w = img.Width();
    if (img.PixelCount() == 0 || w < 3) return;
    const size_t sw = static_cast<size_t>(w);
    std::vector<float> buffers(static_cast<size_t>(ParallelThreadLimit()) * sw);
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* ch = img.Channel(c);
        ParallelRanges(static_cast<size_t>(img.Height()), sw * 2, [&](size_t y0, size_t y1) {
            float* out = buffers.data() + static_cast<size_t>(ParallelThreadIndex()) * sw;
            for (size_t y = y0; y < y1; ++y) {
                float* src = ch + y * sw;
                for (size_t x = 1; x + 1 < sw; ++x)
                    out[x] = Store(
                        (src[x] - (static_cast<double>(src[x - 1]) + src[x + 1]) * 0.25) / 0.5);
                std::copy(out + 1, out + sw - 1, src + 1);
            }
        });
    }
}

} // namespace

void RegisterFxPack2() {
    const tParams soften{tEffectParam::Integer(5, 1, 100, 5), tEffectParam::Real(1, 1, 100, 1),
                         tEffectParam::Integer(0, -1, 1, 0), tEffectParam::Integer(1, 0, 2, 1)};
    RegisterEffect("SoftenA", Soften<tSoften::StepStrict>, soften);
    RegisterEffect("Blur", Blur,
                   {tEffectParam::Integer(1, 1, 100, 1), tEffectParam::Integer(1, 0, 2, 1)});
    RegisterEffect("Sharpen", Sharpen, {});
    RegisterEffect("SoftenB", Soften<tSoften::Average>, soften);
    RegisterEffect("SoftenC", Soften<tSoften::GreyStrict>, soften);
    RegisterEffect("SoftenD", Soften<tSoften::GreyLenient>, soften);
    RegisterEffect("SoftenE", Soften<tSoften::StepLenient>, soften);
}

} // namespace lmd
