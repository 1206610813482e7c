#include "FxPackUtils.h"

#include "../foundation/uParallel.h"
#include "../image/uPlane.h"

#include <cmath>
#include <cstring>

namespace lmd {

namespace {

inline size_t Count(int width, int height) {
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// Runs fn(i) for every index; each value is independent, so the range may be split.
template <class Fn>
void ForEachIndex(size_t n, Fn fn) {
    ParallelRanges(n, 1, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i < i1; ++i) fn(i);
    });
}

inline float Shape(float d, int power) {
    if (d < 0.0f) return 0.0f;
    if (d > 1.0f) return 1.0f;
    for (int k = 0; k < power; ++k) d = static_cast<float>(static_cast<double>(d) * d);
    return d;
}

inline float Store(double v) {
    return static_cast<float>(v);
}

} // namespace

void SquareValues(float* plane, int width, int height) {
    ForEachIndex(Count(width, height), [=](size_t i) {
        const double v = plane[i];
        plane[i] = Store(v * v);
    });
}

void RampPower4(float* plane, int width, int height) {
    ForEachIndex(Count(width, height), [=](size_t i) {
        float q = Store(5.0 * plane[i]);
        if (q > 1.0f)
            q = 1.0f;
        else if (q < 0.0f)
            q = 0.0f;
        const double w = Store(1.0 - q);
        plane[i] = Store(w * w * w * w);
    });
}

void InverseRamp5(float* plane, int width, int height) {
    ForEachIndex(Count(width, height), [=](size_t i) {
        float q = Store(5.0 * plane[i]);
        if (q > 1.0f)
            q = 1.0f;
        else if (q < 0.0f)
            q = 0.0f;
        plane[i] = Store(1.0 - q);
    });
}

void Luminance(const float* r, const float* g, const float* b, int width, int height, float* out) {
    ForEachIndex(Count(width, height), [=](size_t i) {
        float l = Store(0.3 * r[i] + 0.59 * g[i] + 0.11 * b[i]);
        if (l < 0.0f)
            l = 0.0f;
        else if (l > 1.0f)
            l = 1.0f;
        out[i] = l;
    });
}

void MixAddMul(float* a, const float* b, int width, int height, float t, float add, float mul) {
    const double u = Store(1.0 - t);
    ForEachIndex(Count(width, height), [=](size_t i) {
        a[i] = Store((a[i] * u + b[i] * static_cast<double>(t) + add) * mul);
    });
}

void MulAddMul(float* a, const float* b, int width, int height, float add, float mul) {
    ForEachIndex(Count(width, height),
                 [=](size_t i) { a[i] = Store((static_cast<double>(a[i]) * b[i] + add) * mul); });
}

void LightAddMul(float* a, const float* b, int width, int height, int kind, float add, float mul) {
    if (kind != 0 && kind != 1) return;
    ForEachIndex(Count(width, height),
                 [=](size_t i) { a[i] = Store((LightFormula(kind, a[i], b[i]) + add) * mul); });
}

namespace {

// A = A u + m t for the m that `mix` computes from (A, B).
template <class Mix>
void BlendWith(float* a, const float* b, int width, int height, float t, Mix mix) {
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
    BlendWith(a, b, width, height, t, [](double av, double bv) { return bv - av; });
}

void BlendMultiply(float* a, const float* b, int width, int height, float t) {
    BlendWith(a, b, width, height, t, [](double av, double bv) { return double(Store(av * bv)); });
}

void BlendLight(float* a, const float* b, int width, int height, float t, int kind) {
    if (kind != 0 && kind != 1) return;
    BlendWith(a, b, width, height, t,
              [kind](double av, double bv) { return double(Store(LightFormula(kind, av, bv))); });
}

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
        const double inv = Store(1.0 - l[i]);
        float c = Store(av * inv * 1.7);
        if (c > 1.0f) c = 1.0f;
        a[i] = Store(av * u + c * tt);
    });
}

void BoxBlur3x3(float* p, int width, int height) {
    if (width < 2 || height < 2) return;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    tPlane temp(w * h);
    float* out = temp.data();
    auto at = [&](size_t x, size_t y) -> double { return p[y * w + x]; };

    // Corners: the pixel, its horizontal, vertical and diagonal neighbour.
    const size_t xl = w - 1, yl = h - 1;
    out[0] = Store((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4.0);
    out[xl] = Store((at(xl, 0) + at(xl - 1, 0) + at(xl, 1) + at(xl - 1, 1)) / 4.0);
    out[yl * w] = Store((at(0, yl) + at(1, yl) + at(0, yl - 1) + at(1, yl - 1)) / 4.0);
    out[yl * w + xl] =
        Store((at(xl, yl) + at(xl - 1, yl) + at(xl, yl - 1) + at(xl - 1, yl - 1)) / 4.0);

    // Top and bottom rows: this row's three pixels, then the adjacent row's.
    for (size_t x = 1; x + 1 < w; ++x) {
        out[x] = Store(
            (at(x - 1, 0) + at(x, 0) + at(x + 1, 0) + at(x - 1, 1) + at(x, 1) + at(x + 1, 1)) /
            6.0);
        out[yl * w + x] = Store((at(x - 1, yl) + at(x, yl) + at(x + 1, yl) + at(x - 1, yl - 1) +
                                 at(x, yl - 1) + at(x + 1, yl - 1)) /
                                6.0);
    }
    // Left and right columns: this column's three pixels, then the adjacent column's.
    for (size_t y = 1; y + 1 < h; ++y) {
        out[y * w] = Store(
            (at(0, y - 1) + at(0, y) + at(0, y + 1) + at(1, y - 1) + at(1, y) + at(1, y + 1)) /
            6.0);
        out[y * w + xl] = Store((at(xl, y - 1) + at(xl, y) + at(xl, y + 1) + at(xl - 1, y - 1) +
                                 at(xl - 1, y) + at(xl - 1, y + 1)) /
                                6.0);
    }

    // Interior rows are independent: each keeps its own float column sums and running sum.
    if (w > 2 && h > 2) {
        ParallelRanges(h - 2, w * 4, [&](size_t r0, size_t r1) {
            for (size_t y = r0 + 1; y < r1 + 1; ++y) {
                const float* up = p + (y - 1) * w;
                const float* mid = p + y * w;
                const float* dn = p + (y + 1) * w;
                auto column = [&](size_t x) {
                    return Store(static_cast<double>(up[x]) + mid[x] + dn[x]);
                };
                float c0 = column(0), c1 = column(1), c2 = column(2);
                float sum = Store(static_cast<double>(c0) + c1 + c2);
                float* o = out + y * w;
                o[1] = Store(sum / 9.0);
                for (size_t x = 2; x + 1 < w; ++x) {
                    const float entering = column(x + 1);
                    sum = Store(static_cast<double>(sum) - c0 + entering);
                    o[x] = Store(sum / 9.0);
                    c0 = c1;
                    c1 = c2;
                    c2 = entering;
                }
            }
        });
    }
    std::memcpy(p, out, w * h * sizeof(float));
}

void AddStar(float* plane, int width, int height, int cx, int cy, int size, float intensity) {
    if (intensity > 1.0f) intensity = 1.0f;
    if (static_cast<double>(intensity) < 0.0001 || size <= 0) return;
    const int r = size;
    const float s = Store(static_cast<double>(intensity) / r);
    const long long x0 = static_cast<long long>(cx) - r, x1 = static_cast<long long>(cx) + r;
    const long long y0 = static_cast<long long>(cy) - r, y1 = static_cast<long long>(cy) + r;
    const bool inside = x0 >= 0 && y0 >= 0 && x1 < width && y1 < height;
    auto add = [&](long long x, long long y, float v) {
        if (inside || (x >= 0 && y >= 0 && x < width && y < height)) plane[y * width + x] += v;
    };
    // One ramp of 2n + 1 pixels: grows by step before each pixel up to the centre, then shrinks.
    auto ramp = [&](float& acc, long long x, long long y, int dx, int dy, int n, float step) {
        for (int k = 0; k <= n; ++k, x += dx, y += dy) {
            acc += step;
            add(x, y, acc);
        }
        for (int k = 0; k < n; ++k, x += dx, y += dy) {
            acc -= step;
            add(x, y, acc);
        }
    };
    float acc = 0.0f;
    ramp(acc, static_cast<long long>(cx) - r, static_cast<long long>(cy) - r, 1, 1, r, s);
    acc = 0.0f;
    ramp(acc, static_cast<long long>(cx) - r, static_cast<long long>(cy) + r, 1, -1, r, s);
    const int hArm = r / 2;
    if (hArm < 1) return;
    const float s2 = Store(static_cast<double>(intensity) / hArm * 0.5);
    acc = 0.0f;
    ramp(acc, static_cast<long long>(cx) - hArm, cy, 1, 0, hArm, s2);
    // The vertical arm continues from what the horizontal arm left in the accumulator.
    ramp(acc, cx, static_cast<long long>(cy) - hArm, 0, 1, hArm, s2);
}

namespace {

template <class Dist>
void AddRamp(float* plane, int width, int height, int power, Dist dist) {
    if (width <= 0 || height <= 0) return;
    const size_t w = static_cast<size_t>(width);
    ParallelRanges(static_cast<size_t>(height), w * 8, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = 0; x < w; ++x) {
                float& v = plane[y * w + x];
                v += Shape(dist(static_cast<int>(x), static_cast<int>(y)), power);
            }
    });
}

} // namespace

void AddRadialRamp(float* plane, int width, int height, int cx, int cy, float radius, int power) {
    AddEllipticRamp(plane, width, height, cx, cy, radius, radius, power);
}

void AddEllipticRamp(float* plane, int width, int height, int cx, int cy, float rx, float ry,
                     int power) {
    AddRamp(plane, width, height, power, [=](int x, int y) {
        const double dx = Store(static_cast<double>(x - cx) / rx);
        const double dy = Store(static_cast<double>(y - cy) / ry);
        return Store(std::sqrt(dx * dx + dy * dy));
    });
}

void AddFrameRamp(float* plane, int width, int height, int cx, int cy, float sx, float sy,
                  int power) {
    if (width <= 0 || height <= 0) return;
    const size_t w = static_cast<size_t>(width);
    auto shapeAt = [&](int offset, float scale) {
        return Shape(Store(static_cast<double>(offset) / scale), power);
    };
    const int xEnd = cx < width - 1 ? cx : width - 1;
    const int xStart = cx > 0 ? cx : 0;
    const int yEnd = cy < height - 1 ? cy : height - 1;
    const int yStart = cy > 0 ? cy : 0;
    ParallelRanges(static_cast<size_t>(height), w * 4, [&](size_t y0, size_t y1) {
        for (size_t yy = y0; yy < y1; ++yy) {
            float* row = plane + yy * w;
            for (int x = 0; x <= xEnd; ++x) row[x] += shapeAt(cx - x, sx);
            for (int x = xStart; x < width; ++x) row[x] += shapeAt(x - cx, sx);
        }
    });
    ParallelRanges(static_cast<size_t>(height), w * 2, [&](size_t y0, size_t y1) {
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
    ParallelRanges(static_cast<size_t>(height - 1), w * 2, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = 0; x + 1 < w; ++x) {
                const size_t i = y * w + x;
                const double v = src[i];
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
    ParallelRanges(h, w * 2, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            const size_t r = y * w;
            for (size_t x = 1; x + 1 < w; ++x) addDiff(r + x, r + x + 1);
            for (size_t x = w - 1; x >= 1; --x) addDiff(r + x, r + x - 1);
        }
    });
    ParallelRanges(h, w * 2, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            const size_t r = y * w;
            if (y + 1 < h)
                for (size_t x = 0; x < w; ++x) addDiff(r + x, r + x + w);
            if (y >= 1)
                for (size_t x = 0; x < w; ++x) addDiff(r + x, r + x - w);
        }
    });
}

void AddDropToLowest(const float* src, int width, int height, float* dst) {
    if (width < 3 || height < 3) return;
    const size_t w = static_cast<size_t>(width);
    ParallelRanges(static_cast<size_t>(height - 2), w * 8, [&](size_t r0, size_t r1) {
        for (size_t y = r0 + 1; y < r1 + 1; ++y)
            for (size_t x = 1; x + 1 < w; ++x) {
                const size_t i = y * w + x;
                const float v = src[i];
                if (!(v > 0.0f)) continue;
                float m = v;
                const size_t order[8] = {i - 1,     i + 1, i - w,     i - w + 1,
                                         i - w - 1, i + w, i + w + 1, i + w - 1};
                for (size_t j : order)
                    if (src[j] < m) m = src[j];
                if (m < v) dst[i] = Store(dst[i] + (static_cast<double>(v) - m));
            }
    });
}

} // namespace lmd
