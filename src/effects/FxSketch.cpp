#include "FxSketch.h"

#include "FxPackUtils.h"

#include "../foundation/Cpu.h"
#include "../foundation/Parallel.h"

#include <algorithm>
#include <vector>

namespace lmd {

namespace {

#define LMD_SKETCH_INLINE inline __attribute__((always_inline))

// The loops below are written so that the compiler vectorises them for whichever processor
// the function they are inlined into is built for; every value goes through the operations of
// the whole-plane primitives (Luminance, AddNeighbourDifferences, RampPower4, the blends) in
// their order.

// The luminance of one row.
LMD_SKETCH_INLINE void LumRow(const float* __restrict r, const float* __restrict g,
                              const float* __restrict b, float* __restrict out, long w) {
    for (long x = 0; x < w; ++x) out[x] = ClampKeepNaN(GreyStored(r[x], g[x], b[x]), 0.0f, 1.0f);
}

// The drawing of row y from the luminance of rows y - 1 (null for the first row), y and
// y + 1 (null for the last): the differences to the right, left, lower and upper neighbour
// added to 0 in that order, then the ramp (1 - min(5 d, 1))^4.
LMD_SKETCH_INLINE void DrawRow(const float* __restrict above, const float* __restrict at,
                               const float* __restrict below, float* __restrict d, long w) {
    for (long x = 0; x < w; ++x) d[x] = 0.0f;
    for (long x = 1; x + 1 < w; ++x) d[x] = Store(d[x] + (static_cast<double>(at[x + 1]) - at[x]));
    for (long x = 1; x < w; ++x) d[x] = Store(d[x] + (static_cast<double>(at[x - 1]) - at[x]));
    if (below)
        for (long x = 0; x < w; ++x) d[x] = Store(d[x] + (static_cast<double>(below[x]) - at[x]));
    if (above)
        for (long x = 0; x < w; ++x) d[x] = Store(d[x] + (static_cast<double>(above[x]) - at[x]));
    // The limit as two selections (NaN passes both), which the compiler turns into vector
    // blends.
    for (long x = 0; x < w; ++x) {
        float q = Store(5.0 * d[x]);
        q = q < 0.0f ? 0.0f : q;
        q = q > 1.0f ? 1.0f : q;
        d[x] = q;
    }
    for (long x = 0; x < w; ++x) {
        const double v = Store(1.0 - d[x]);
        d[x] = Store(v * v * v * v);
    }
}

// The drawing blended onto one channel's row (the image before the effect, a) as the blend
// primitives do it: 1 mix with half (A u + B / 2 + 0, u = 1 - 1/2 stored), 2 multiply
// (A B + 0), 3 mask (S1(A, B) + 0); 0 the drawing itself.
LMD_SKETCH_INLINE void BlendRow(float* __restrict a, const float* __restrict d, long w, int blend) {
    const double u = Store(1.0 - 0.5f);
    if (blend == 1) {
        for (long x = 0; x < w; ++x)
            a[x] = Store((a[x] * u + d[x] * static_cast<double>(0.5f) + 0.0f) * 1.0f);
    } else if (blend == 2) {
        for (long x = 0; x < w; ++x) a[x] = Store((static_cast<double>(a[x]) * d[x] + 0.0f) * 1.0f);
    } else if (blend == 3) {
        for (long x = 0; x < w; ++x) a[x] = Store((LightFormula(1, a[x], d[x]) + 0.0f) * 1.0f);
    } else {
        std::copy(d, d + w, a);
    }
}

// Rows r0 ... r1 - 1 of the image, with the luminance of the rows just outside them worked
// out beforehand (the neighbouring rows' own work overwrites those rows).
LMD_SKETCH_INLINE void SketchRows(float* const* ch, long w, long h, long r0, long r1,
                                  const float* haloAbove, const float* haloBelow, int blend,
                                  float* buffers) {
    float* lum[3] = {buffers, buffers + w, buffers + 2 * w};
    float* d = buffers + 3 * w;
    // The row's luminance in lum[at], the next row's goes to lum[next]; the row above is in
    // the third buffer, or in the halo for the chunk's first row.
    int at = 0, next = 1;
    const float* above = r0 > 0 ? haloAbove : nullptr;
    LumRow(ch[0] + r0 * w, ch[1] + r0 * w, ch[2] + r0 * w, lum[at], w);
    for (long y = r0; y < r1; ++y) {
        const float* below = nullptr;
        if (y + 1 == r1 && y + 1 < h) {
            below = haloBelow;
        } else if (y + 1 < h) {
            const long o = (y + 1) * w;
            LumRow(ch[0] + o, ch[1] + o, ch[2] + o, lum[next], w);
            below = lum[next];
        }
        DrawRow(above, lum[at], below, d, w);
        for (int c = 0; c < 3; ++c) BlendRow(ch[c] + y * w, d, w, blend);
        above = lum[at];
        const int freed = 3 - at - next;
        at = next;
        next = freed;
    }
}

void SketchRowsPlain(float* const* ch, long w, long h, long r0, long r1, const float* haloAbove,
                     const float* haloBelow, int blend, float* buffers) {
    SketchRows(ch, w, h, r0, r1, haloAbove, haloBelow, blend, buffers);
}
void LumRowPlain(const float* r, const float* g, const float* b, float* out, long w) {
    LumRow(r, g, b, out, w);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define LMD_SKETCH_512 1
__attribute__((target("avx512f,prefer-vector-width=512"))) void
SketchRows512(float* const* ch, long w, long h, long r0, long r1, const float* haloAbove,
              const float* haloBelow, int blend, float* buffers) {
    SketchRows(ch, w, h, r0, r1, haloAbove, haloBelow, blend, buffers);
}
__attribute__((target("avx512f,prefer-vector-width=512"))) void
LumRow512(const float* r, const float* g, const float* b, float* out, long w) {
    LumRow(r, g, b, out, w);
}
#endif

} // namespace

void SketchNeighboursGrey(float* const* channels, int width, int height, int blend) {
    if (width <= 0 || height <= 0) return;
    const long w = width, h = height;
    bool wide = false;
#ifdef LMD_SKETCH_512
    wide = Vectors512();
#endif
    auto lumRow = [&](long y, float* out) {
#ifdef LMD_SKETCH_512
        if (wide)
            return LumRow512(channels[0] + y * w, channels[1] + y * w, channels[2] + y * w, out, w);
#endif
        LumRowPlain(channels[0] + y * w, channels[1] + y * w, channels[2] + y * w, out, w);
    };
    // Chunks of rows taken by free threads; the luminance of the rows around each chunk first.
    const long rows = std::clamp<long>(static_cast<long>(ParallelGrain()) / w, 1, 32);
    const long chunks = (h + rows - 1) / rows;
    std::vector<float> halo(static_cast<size_t>(2 * chunks * w));
    ParallelChunks(static_cast<size_t>(chunks), 1, static_cast<size_t>(2 * w),
                   [&](size_t k0, size_t k1) {
                       for (size_t k = k0; k < k1; ++k) {
                           const long r0 = static_cast<long>(k) * rows;
                           const long r1 = std::min(h, r0 + rows);
                           float* out = halo.data() + 2 * static_cast<long>(k) * w;
                           if (r0 > 0) lumRow(r0 - 1, out);
                           if (r1 < h) lumRow(r1, out + w);
                       }
                   });
    const int threads = ParallelThreadLimit();
    std::vector<float> buffers(static_cast<size_t>(4 * w * threads));
    ParallelChunks(static_cast<size_t>(chunks), 1, static_cast<size_t>(rows * w),
                   [&](size_t k0, size_t k1) {
                       float* own = buffers.data() + 4 * w * ParallelThreadIndex();
                       for (size_t k = k0; k < k1; ++k) {
                           const long r0 = static_cast<long>(k) * rows;
                           const long r1 = std::min(h, r0 + rows);
                           const float* hAbove = halo.data() + 2 * static_cast<long>(k) * w;
                           const float* hBelow = hAbove + w;
#ifdef LMD_SKETCH_512
                           if (wide) {
                               SketchRows512(channels, w, h, r0, r1, hAbove, hBelow, blend, own);
                               continue;
                           }
#endif
                           SketchRowsPlain(channels, w, h, r0, r1, hAbove, hBelow, blend, own);
                       }
                   });
}

} // namespace lmd
