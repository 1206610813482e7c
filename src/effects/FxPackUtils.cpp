/*
 * Helpers that work in place on float planes of width × height values stored row by row, for the
 * effect packs. Most helpers do their arithmetic in double and round each result back through
 * Store. Per-pixel transforms and blends split their index range through ForEachIndex. The 3 × 3
 * box blur, the star drawing, the mask ramps and the sketch detectors have their own loops. The
 * Add* functions add onto what the destination already holds, so callers clear or prepare it
 * first.
 */
#include "FxPackUtils.h"

#include "FxKernels.h"
#include "FxRepeatAdd.h"

#include "../foundation/Parallel.h"
#include "../image/Plane.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace lmd {

namespace {

// Zero for any non-positive side, so every helper built on it does nothing then; the product is
// taken in size_t so large sides cannot overflow an int.
inline size_t Count(int width, int height) {
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// Runs fn(i) for every index; each value is independent, so the range may be split.
template <class Fn>
void ForEachIndex(size_t n, Fn fn) {
    // fn may touch only index i, because ranges run on different threads in no fixed order.
    ParallelValues(n, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i < i1; ++i) fn(i);
    });
}

// Clamps d to 0 ... 1 and squares it `power` times, giving d^(2^power): d = 0.5 with power 2 gives
// 0.25, then 0.0625.
inline float Shape(float d, int power) {
    if (d < 0.0f) return 0.0f;
    if (d > 1.0f) return 1.0f;
    for (int k = 0; k < power; ++k) d = static_cast<float>(static_cast<double>(d) * d);
    return d;
}

} // namespace

void SquareValues(float* plane, int width, int height) {
    ForEachIndex(Count(width, height), [=](size_t i) {
        const double v = plane[i];
        plane[i] = Store(v * v);
    });
}

// The result is (1 - clamp(5 v))^4: v = 0.1 gives q = 0.5 and 0.0625, v of 0.2 or more gives 0,
// and v of 0 or less gives 1.
void RampPower4(float* plane, int width, int height) {
    ForEachIndex(Count(width, height), [=](size_t i) {
        const float q = ClampKeepNaN(Store(5.0 * plane[i]), 0.0f, 1.0f);
        const double w = Store(1.0 - q);
        plane[i] = Store(w * w * w * w);
    });
}

// 1 - clamp(5 v): v = 0.1 gives 0.5, so a flat area (v = 0) comes out 1 and a value of 0.2 or more
// comes out 0.
void InverseRamp5(float* plane, int width, int height) {
    ForEachIndex(Count(width, height), [=](size_t i) {
        const float q = ClampKeepNaN(Store(5.0 * plane[i]), 0.0f, 1.0f);
        plane[i] = Store(1.0 - q);
    });
}

void Luminance(const float* r, const float* g, const float* b, int width, int height, float* out) {
    ForEachIndex(Count(width, height), [=](size_t i) {
        // Grey value of the three planes, clamped to 0 ... 1.
        out[i] = ClampKeepNaN(GreyStored(r[i], g[i], b[i]), 0.0f, 1.0f);
    });
}

void MixAddMul(float* a, const float* b, int width, int height, float t, float add, float mul) {
    // u is rounded to float before use, so the weights are 1 - t as a float and t: t = 0.5 gives
    // the plain mean of a and b before add and mul.
    const double u = Store(1.0 - t);
    ForEachIndex(Count(width, height), [=](size_t i) {
        a[i] = Store((a[i] * u + b[i] * static_cast<double>(t) + add) * mul);
    });
}

void MulAddMul(float* a, const float* b, int width, int height, float add, float mul) {
    // a = (a b + add) mul; add 0 and mul 1 multiply a by b pixel by pixel.
    ForEachIndex(Count(width, height),
                 [=](size_t i) { a[i] = Store((static_cast<double>(a[i]) * b[i] + add) * mul); });
}

void LightAddMul(float* a, const float* b, int width, int height, int kind, float add, float mul) {
    // Kinds other than 0 and 1 leave a unchanged.
    if (kind != 0 && kind != 1) return;
    ForEachIndex(Count(width, height),
                 [=](size_t i) { a[i] = Store((LightFormula(kind, a[i], b[i]) + add) * mul); });
}

void BlendWithBefore(float* a, const float* b, int width, int height, int blend, int maskKind) {
    // Blend 1 averages a and b, 2 multiplies them, 3 applies LightFormula of maskKind; any other
    // value, 0 included, changes nothing.
    if (blend == 1)
        MixAddMul(a, b, width, height, 0.5f, 0.0f, 1.0f);
    else if (blend == 2)
        MulAddMul(a, b, width, height, 0.0f, 1.0f);
    else if (blend == 3)
        LightAddMul(a, b, width, height, maskKind, 0.0f, 1.0f);
}

namespace {

// A = A u + m t for the m that `mix` computes from (A, B).
template <class Mix>
void BlendWith(float* a, const float* b, int width, int height, float t, Mix mix) {
    // With t = 1 the result is m alone; with t = 0 it is a.
    const double u = Store(1.0 - t);
    const double tt = t;
    ForEachIndex(Count(width, height), [=](size_t i) {
        const double m = mix(a[i], b[i]);
        a[i] = Store(a[i] * u + m * tt);
    });
}

} // namespace

void BlendMix(float* a, const float* b, int width, int height, float t) {
    BlendWith(a, b, width, height, t, [](double, double bv) { return bv; });
}

void BlendAdd(float* a, const float* b, int width, int height, float t) {
    BlendWith(a, b, width, height, t, [](double av, double bv) { return bv + av; });
}

void BlendSubtract(float* a, const float* b, int width, int height, float t) {
    // The mixed value is b - a, not a - b.
    BlendWith(a, b, width, height, t, [](double av, double bv) { return bv - av; });
}

void BlendMultiply(float* a, const float* b, int width, int height, float t) {
    // The product is rounded to float before it is mixed, whereas add and subtract keep double
    // until the final Store.
    BlendWith(a, b, width, height, t, [](double av, double bv) { return double(Store(av * bv)); });
}

void BlendLight(float* a, const float* b, int width, int height, float t, int kind) {
    if (kind != 0 && kind != 1) return;
    BlendWith(a, b, width, height, t,
              [kind](double av, double bv) { return double(Store(LightFormula(kind, av, bv))); });
}

// Unlike BlendLight, writes into b: b becomes a u + LightFormula(a, b) t, so a is the base here.
void BlendLightUnder(const float* a, float* b, int width, int height, float t, int kind) {
    if (kind != 0 && kind != 1) return;
    const double u = Store(1.0 - t);
    const double tt = t;
    ForEachIndex(Count(width, height), [=](size_t i) {
        const double av = a[i];
        const double m = Store(LightFormula(kind, av, b[i]));
        b[i] = Store(av * u + m * tt);
    });
}

void BlendMax(float* a, const float* b, int width, int height, float t) {
    // On a tie the value of a is kept.
    BlendWith(a, b, width, height, t, [](double av, double bv) { return bv > av ? bv : av; });
}

void BlendMin(float* a, const float* b, int width, int height, float t) {
    BlendWith(a, b, width, height, t, [](double av, double bv) { return bv >= av ? av : bv; });
}

void BlendGrey(const float* l, float* a, int width, int height, float t) {
    const double u = Store(1.0 - t);
    const double tt = t;
    ForEachIndex(Count(width, height), [=](size_t i) {
        const double av = a[i];
        // c = a l 1.7 capped at 1, with no lower cap: a = 0.8, l = 0.5 gives 0.68.
        float c = Store(av * l[i] * 1.7);
        if (c > 1.0f) c = 1.0f;
        a[i] = Store(av * u + c * tt);
    });
}

void BlendNegGrey(const float* l, float* a, int width, int height, float t) {
    const double u = Store(1.0 - t);
    const double tt = t;
    ForEachIndex(Count(width, height), [=](size_t i) {
        const double av = a[i];
        // Same as BlendGrey with 1 - l in place of l, so dark grey values strengthen the channel.
        const double inv = Store(1.0 - l[i]);
        float c = Store(av * inv * 1.7);
        if (c > 1.0f) c = 1.0f;
        a[i] = Store(av * u + c * tt);
    });
}

namespace {

// The border pixels of the 3 x 3 mean. Corners: the pixel, its horizontal, vertical and
// diagonal neighbour (sum / 4).
float CornerMean(const float* row, const float* other, size_t x, size_t nx) {
    return Store((static_cast<double>(row[x]) + row[nx] + other[x] + other[nx]) / 4.0);
}

// Top and bottom rows: this row's three pixels, then the adjacent row's (sum / 6).
float EdgeRowMean(const float* row, const float* other, size_t x) {
    return Store((static_cast<double>(row[x - 1]) + row[x] + row[x + 1] + other[x - 1] + other[x] +
                  other[x + 1]) /
                 6.0);
}

// Left and right columns: this column's three pixels, then the adjacent column's (sum / 6).
float EdgeColumnMean(const float* up, const float* mid, const float* down, size_t x, size_t nx) {
    return Store((static_cast<double>(up[x]) + mid[x] + down[x] + up[nx] + mid[nx] + down[nx]) /
                 6.0);
}

// Rows of the interior that one pass handles together: their running sums are independent
// chains, interleaved so that the processor overlaps them.
constexpr int kBlurGroup = 16;

// Working memory of one thread.
struct tBlurScratch {
    // Two buffers because the group being written still reads the previous group's copy through
    // prev while the current last row is saved into the other buffer.
    std::vector<float> last[2]; // original last rows of the groups, alternating
    float left[kBlurGroup], right[kBlurGroup];
    // Column sums for up to kBlurGroup rows, handed to BoxMeanRows.
    std::vector<float> cols; // column sums of a group

    explicit tBlurScratch(size_t w)
        : last{std::vector<float>(w), std::vector<float>(w)}, cols(w * kBlurGroup) {}
};

// Interior rows r0 ... r1 - 1, in place, a group of rows at a time. `above` and `below` are
// the original rows r0 - 1 and r1, which other threads may overwrite meanwhile.
void BlurRowRange(float* p, size_t w, size_t r0, size_t r1, const float* above, const float* below,
                  tBlurScratch& s) {
    const size_t xl = w - 1;
    const float* prev = above;
    int turn = 0;
    for (size_t y0 = r0; y0 < r1; y0 += kBlurGroup) {
        // The last group of a range may hold fewer than kBlurGroup rows.
        const int g = static_cast<int>(std::min<size_t>(kBlurGroup, r1 - y0));
        const float* in[kBlurGroup + 2];
        float* out[kBlurGroup];
        in[0] = prev;
        for (int k = 0; k < g; ++k) {
            out[k] = p + (y0 + static_cast<size_t>(k)) * w;
            in[k + 1] = out[k];
        }
        // At the end of the range the row below comes from the saved copy, since the next chunk
        // may already have overwritten it; inside the range the live row is used, as groups go top
        // down and it is not yet written.
        in[g + 1] = y0 + static_cast<size_t>(g) == r1 ? below : p + (y0 + g) * w;
        for (int k = 0; k < g; ++k) {
            // Edge columns are taken before BoxMeanRows overwrites the rows they read.
            s.left[k] = EdgeColumnMean(in[k], in[k + 1], in[k + 2], 0, 1);
            s.right[k] = EdgeColumnMean(in[k], in[k + 1], in[k + 2], xl, xl - 1);
        }
        // The next group reads this group's last row as it was.
        std::vector<float>& keep = s.last[turn];
        // The last group needs no copy, as no group of this range follows it.
        if (y0 + static_cast<size_t>(g) < r1) std::memcpy(keep.data(), in[g], w * sizeof(float));
        // With only two columns there is no interior column, and both are set from left and right.
        if (w > 2) BoxMeanRows(in, out, g, w, s.cols.data());
        for (int k = 0; k < g; ++k) {
            out[k][0] = s.left[k];
            out[k][xl] = s.right[k];
        }
        prev = keep.data();
        turn ^= 1;
    }
}

} // namespace

// Images narrower or lower than 2 pixels are left as they are.
void BoxBlur3x3(float* p, int width, int height) {
    if (width < 2 || height < 2) return;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t xl = w - 1, yl = h - 1;

    // The top and bottom rows read rows 0, 1 and h - 2, h - 1 as they were: computed first,
    // written last.
    std::vector<float> top(w), bottom(w);
    {
        const float* r0 = p;
        const float* r1 = p + w;
        const float* rl = p + yl * w;
        const float* rl1 = p + (yl - 1) * w;
        top[0] = CornerMean(r0, r1, 0, 1);
        top[xl] = CornerMean(r0, r1, xl, xl - 1);
        bottom[0] = CornerMean(rl, rl1, 0, 1);
        bottom[xl] = CornerMean(rl, rl1, xl, xl - 1);
        for (size_t x = 1; x + 1 < w; ++x) {
            top[x] = EdgeRowMean(r0, r1, x);
            bottom[x] = EdgeRowMean(rl, rl1, x);
        }
    }

    // Interior rows 1 ... h - 2 in chunks that threads take as they become free. A chunk
    // reads the original rows just outside it, which the neighbouring chunks overwrite, so
    // those rows are copied before any chunk runs.
    if (h > 2) {
        const size_t rows = h - 2;
        // Chunks are ParallelGrain() / 1024 rows, kept within 1 ... 64: with 98 interior rows and
        // 64-row chunks there are 2 chunks, rows 1 ... 64 and 65 ... 98.
        const size_t chunkRows = std::clamp<size_t>(ParallelGrain() / 1024, 1, 64);
        const size_t chunks = (rows + chunkRows - 1) / chunkRows;
        // Two saved rows per chunk: the one above it and the one below it.
        std::vector<float> halo(chunks * 2 * w);
        auto bounds = [&](size_t k, size_t& r0, size_t& r1) {
            r0 = 1 + k * chunkRows;
            r1 = std::min(r0 + chunkRows, h - 1);
        };
        for (size_t k = 0; k < chunks; ++k) {
            size_t r0, r1;
            bounds(k, r0, r1);
            std::memcpy(&halo[2 * k * w], p + (r0 - 1) * w, w * sizeof(float));
            std::memcpy(&halo[(2 * k + 1) * w], p + r1 * w, w * sizeof(float));
        }
        std::vector<tBlurScratch> scratch;
        const int threads = ParallelThreadLimit();
        scratch.reserve(static_cast<size_t>(threads));
        // One working memory per thread, picked by ParallelThreadIndex, so no two running chunks
        // share group buffers.
        for (int t = 0; t < threads; ++t) scratch.emplace_back(w);
        ParallelChunks(chunks, 1, chunkRows * w, [&](size_t k0, size_t k1) {
            tBlurScratch& s = scratch[static_cast<size_t>(ParallelThreadIndex())];
            for (size_t k = k0; k < k1; ++k) {
                size_t r0, r1;
                bounds(k, r0, r1);
                BlurRowRange(p, w, r0, r1, &halo[2 * k * w], &halo[(2 * k + 1) * w], s);
            }
        });
    }
    // With h = 2 only these two rows exist, each computed from both original rows.
    std::memcpy(p, top.data(), w * sizeof(float));
    std::memcpy(p + yl * w, bottom.data(), w * sizeof(float));
}

namespace {

// The pixels k = first ... last of a line starting at `from` and moving by `delta` that lie
// in 0 ... limit - 1 (first > last when none do).
void Within(long long from, int delta, long long limit, long long& first, long long& last) {
    // Gives the k for which from + k delta lies in 0 ... limit - 1, for delta of 1, -1 or 0: from
    // = -3, delta 1, limit 10 gives 3 ... 12; delta 0 gives every k or none.
    if (delta == 0) {
        first = 0;
        last = from >= 0 && from < limit ? LLONG_MAX : -1;
    } else if (delta > 0) {
        first = -from;
        last = limit - 1 - from;
    } else {
        first = from - (limit - 1);
        last = from;
    }
}

} // namespace

// Draws two diagonals of 2 size + 1 pixels through (cx, cy) and a shorter horizontal and vertical
// cross at about half strength, each ramping up to the centre and back down. Intensity is capped
// at 1; below 0.0001, or with size 0 or less, nothing is drawn.
void AddStar(float* plane, int width, int height, int cx, int cy, int size, float intensity) {
    if (intensity > 1.0f) intensity = 1.0f;
    if (static_cast<double>(intensity) < 0.0001 || size <= 0) return;
    const int r = size;
    // Intensity 1 and size 4 give step 0.25: the diagonal reads 0.25, 0.5, 0.75, 1, 1.25 at the
    // centre, then back to 0.25.
    const float s = Store(static_cast<double>(intensity) / r);
    // One ramp of 2n + 1 pixels: grows by step before each pixel up to the centre, then shrinks.
    // Only the pixels inside the plane are drawn; the additions before them (and after them,
    // where the accumulator goes on to the next arm) are fast-forwarded exactly, so a star far
    // larger than the plane costs no more than its visible part.
    auto ramp = [&](float& acc, long long x, long long y, int dx, int dy, int n, float step,
                    bool keepEnd) {
        const long long end = 2LL * n + 1;
        long long xFirst, xLast, yFirst, yLast;
        Within(x, dx, width, xFirst, xLast);
        Within(y, dy, height, yFirst, yLast);
        const long long first = std::max({xFirst, yFirst, 0LL});
        const long long last = std::min({xLast, yLast, end - 1});
        long long done = 0; // additions made so far; pixel k follows addition k + 1
        auto skipTo = [&](long long target) {
            // Additions up to n + 1 go upward, the rest downward: done = 0, target = 7, n = 4
            // gives 5 additions and 2 subtractions, matching pixels 0 ... 6.
            const long long up = std::max(0LL, std::min(target, n + 1LL) - done);
            const long long down = std::max(0LL, target - std::max(done, n + 1LL));
            acc = RepeatAdd(acc, step, static_cast<uint64_t>(up));
            acc = RepeatAdd(acc, -step, static_cast<uint64_t>(down));
            done = target;
        };
        if (first <= last) {
            skipTo(first);
            for (long long k = first; k <= last; ++k) {
                if (k <= n)
                    acc += step;
                else
                    acc -= step;
                // first and last keep both coordinates inside the plane, so this index never
                // leaves it.
                plane[(y + k * dy) * width + (x + k * dx)] += acc;
            }
            // Later fast-forwarding starts after the last drawn pixel.
            done = last + 1;
        }
        // The horizontal arm is run to its full end so the vertical arm starts from the value the
        // ramp ends on, which float rounding may leave slightly off 0.
        if (keepEnd) skipTo(end);
    };
    float acc = 0.0f;
    ramp(acc, static_cast<long long>(cx) - r, static_cast<long long>(cy) - r, 1, 1, r, s, false);
    acc = 0.0f;
    ramp(acc, static_cast<long long>(cx) - r, static_cast<long long>(cy) + r, 1, -1, r, s, false);
    // A size of 1 gives no arms, only the two diagonals.
    const int hArm = r / 2;
    if (hArm < 1) return;
    // Size 4 and intensity 1 give hArm 2 and step 0.25, so the arms peak at 0.75 at the centre.
    const float s2 = Store(static_cast<double>(intensity) / hArm * 0.5);
    acc = 0.0f;
    // The vertical arm continues from what the horizontal arm left in the accumulator.
    ramp(acc, static_cast<long long>(cx) - hArm, cy, 1, 0, hArm, s2, true);
    ramp(acc, cx, static_cast<long long>(cy) - hArm, 0, 1, hArm, s2, false);
}

namespace {

template <class Dist>
void AddRamp(float* plane, int width, int height, int power, Dist dist) {
    if (width <= 0 || height <= 0) return;
    const size_t w = static_cast<size_t>(width);
    ParallelRows(static_cast<size_t>(height), w, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = 0; x < w; ++x) {
                float& v = plane[y * w + x];
                // Adds the shaped distance, which is 0 at the centre and 1 at or beyond the radius
                // before the power is applied.
                v += Shape(dist(static_cast<int>(x), static_cast<int>(y)), power);
            }
    });
}

} // namespace

void AddRadialRamp(float* plane, int width, int height, int cx, int cy, float radius, int power) {
    // A circle is the ellipse with both radii equal.
    AddEllipticRamp(plane, width, height, cx, cy, radius, radius, power);
}

void AddEllipticRamp(float* plane, int width, int height, int cx, int cy, float rx, float ry,
                     int power) {
    AddRamp(plane, width, height, power, [=](int x, int y) {
        // Offsets are divided by the radii, so (cx + rx, cy) and (cx, cy + ry) both lie at
        // distance 1.
        const double dx = Store(static_cast<double>(x - cx) / rx);
        const double dy = Store(static_cast<double>(y - cy) / ry);
        return Store(std::sqrt(dx * dx + dy * dy));
    });
}

void AddFrameRamp(float* plane, int width, int height, int cx, int cy, float sx, float sy,
                  int power) {
    if (width <= 0 || height <= 0) return;
    const size_t w = static_cast<size_t>(width);
    // Negative offsets shape to 0, so each side's ramp only affects its own half.
    auto shapeAt = [&](int offset, float scale) {
        return Shape(Store(static_cast<double>(offset) / scale), power);
    };
    // Clamping keeps the loops inside the row when the centre lies off the image.
    const int xEnd = cx < width - 1 ? cx : width - 1;
    const int xStart = cx > 0 ? cx : 0;
    const int yEnd = cy < height - 1 ? cy : height - 1;
    const int yStart = cy > 0 ? cy : 0;
    ParallelRows(static_cast<size_t>(height), w, [&](size_t y0, size_t y1) {
        for (size_t yy = y0; yy < y1; ++yy) {
            float* row = plane + yy * w;
            // Pixels left of the centre get a ramp from the left side, pixels right of it one from
            // the right; the centre column gets Shape(0) = 0 from both.
            for (int x = 0; x <= xEnd; ++x) row[x] += shapeAt(cx - x, sx);
            for (int x = xStart; x < width; ++x) row[x] += shapeAt(x - cx, sx);
        }
    });
    // Adds the vertical ramp on top of the horizontal one, so corners can reach 2: with cx = 5 and
    // sx = 5, column 0 alone already adds 1.
    ParallelRows(static_cast<size_t>(height), w, [&](size_t y0, size_t y1) {
        for (size_t yy = y0; yy < y1; ++yy) {
            const int y = static_cast<int>(yy);
            float* row = plane + yy * w;
            if (y <= yEnd) {
                const float d = shapeAt(cy - y, sy);
                for (size_t x = 0; x < w; ++x) row[x] += d;
            }
            if (y >= yStart) {
                const float d = shapeAt(y - cy, sy);
                for (size_t x = 0; x < w; ++x) row[x] += d;
            }
        }
    });
}

void AddEdgeLight(const float* src, int width, int height, float* dst) {
    if (width < 2 || height < 2) return;
    const size_t w = static_cast<size_t>(width);
    // The last row and column are never visited and keep what dst held.
    ParallelRows(static_cast<size_t>(height - 1), w, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = 0; x + 1 < w; ++x) {
                const size_t i = y * w + x;
                const double v = src[i];
                // Sums the differences to the lower-right and right neighbours and scales by 8.5:
                // a total of 0.05 gives e = 0.425 and adds 0.575, while a flat pixel adds 1.
                float e = Store((std::fabs(v - src[i + w + 1]) + std::fabs(v - src[i + 1])) * 8.5);
                if (e > 1.0f) e = 1.0f;
                dst[i] = Store(dst[i] + (1.0 - e));
            }
    });
}

void AddNeighbourDifferences(const float* src, int width, int height, float* dst) {
    if (width <= 0 || height <= 0) return;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    auto addDiff = [&](size_t i, size_t j) {
        dst[i] = Store(dst[i] + (static_cast<double>(src[j]) - src[i]));
    };
    // The passes follow one another per pixel; rows (and columns) are independent.
    ParallelRows(h, w, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            const size_t r = y * w;
            // Column 0 gets no right-hand difference here; the left pass below stops at column 1,
            // so column 0 gets no horizontal term at all.
            for (size_t x = 1; x + 1 < w; ++x) addDiff(r + x, r + x + 1);
            // Counting down to 1 keeps the unsigned index from wrapping; for a width of 1 the loop
            // does not run.
            for (size_t x = w - 1; x >= 1; --x) addDiff(r + x, r + x - 1);
        }
    });
    ParallelRows(h, w, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            const size_t r = y * w;
            // For a pixel inside the image the four added terms together are its neighbours' sum
            // minus four times itself.
            if (y + 1 < h)
                for (size_t x = 0; x < w; ++x) addDiff(r + x, r + x + w);
            if (y >= 1)
                for (size_t x = 0; x < w; ++x) addDiff(r + x, r + x - w);
        }
    });
}

void AddDropToLowest(const float* src, int width, int height, float* dst) {
    // Interior pixels only, so the eight neighbours always exist; smaller images leave dst
    // unchanged.
    if (width < 3 || height < 3) return;
    const size_t w = static_cast<size_t>(width);
    ParallelRows(static_cast<size_t>(height - 2), w, [&](size_t r0, size_t r1) {
        // Work rows 0 ... H - 3 map to image rows 1 ... H - 2.
        for (size_t y = r0 + 1; y < r1 + 1; ++y)
            for (size_t x = 1; x + 1 < w; ++x) {
                const size_t i = y * w + x;
                const float v = src[i];
                // Zero, negative and NaN pixels add nothing.
                if (!(v > 0.0f)) continue;
                float m = v;
                const size_t order[8] = {i - 1,     i + 1, i - w,     i - w + 1,
                                         i - w - 1, i + w, i + w + 1, i + w - 1};
                for (size_t j : order)
                    if (src[j] < m) m = src[j];
                // Adds how far v lies above its lowest neighbour: v = 0.6 with lowest 0.45 adds
                // 0.15, which InverseRamp5 then turns into 0.25.
                if (m < v) dst[i] = Store(dst[i] + (static_cast<double>(v) - m));
            }
    });
}

} // namespace lmd
