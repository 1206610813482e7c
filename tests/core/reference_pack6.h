// Plain versions of the radial effects, Laser and Diffuse4, written from their formulas in the
// order of the scans they define: what their fast kernels must give bit for bit.
#pragma once

#include "image/uBitmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lmd::ref {

namespace pack6 {
// Every intermediate of the effects below passes through this one double-to-float rounding, so
// each value is rounded at a fixed step; dropping or moving a call changes low bits and breaks the
// bit-for-bit match.
inline float Store(double v) {
    return static_cast<float>(v);
}
// Weighted brightness 0.3 R + 0.59 G + 0.11 B of pixel offset i, summed in double and not clamped;
// the image needs at least three channels.
inline double Bright(const tChannelImage& img, int i) {
    return 0.3 * img.Channel(1)[i] + 0.59 * img.Channel(2)[i] + 0.11 * img.Channel(3)[i];
}
} // namespace pack6

// Distance of (x, y) from the centre, rounded to float; (3, 4) against (0, 0) gives 5.
inline float Dist(double x, double y, double cx, double cy) {
    return pack6::Store(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)));
}

// Only inner pixels are visited, so all four neighbours exist. A positive value loses the share r
// = (e / big)^2, spread evenly over its four neighbours in place: at e = big / 2 a value of 1
// keeps 0.75 and gives 0.0625 to each neighbour. Neighbours change while the scan goes on, so the
// row-by-row, left-to-right order is part of the result.
inline void RadialBlur(tChannelImage& img) {
    const int w = img.Width(), h = img.Height();
    const double cx = w / 2.0, cy = h / 2.0;
    // The centre-to-corner distance, so e / big is at most 1.
    const float big = pack6::Store(std::sqrt(cx * cx + cy * cy));
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        for (int y = 1; y <= h - 2; ++y)
            for (int x = 1; x <= w - 2; ++x) {
                const float e = Dist(x, y, cx, cy);
                // Skips the pixel on the centre, which exists only when w and h are both even.
                if (e < 0.000001) continue;
                const float v = p[y * w + x];
                if (v > 0) {
                    const float r = pack6::Store((e / static_cast<double>(big)) *
                                                 (e / static_cast<double>(big)));
                    const float m = pack6::Store(static_cast<double>(v) * r);
                    p[y * w + x] = pack6::Store(static_cast<double>(v) - m);
                    const float q = pack6::Store(m / 4.0);
                    for (int j : {y * w + x + 1, y * w + x - 1, (y + 1) * w + x, (y - 1) * w + x})
                        p[j] = pack6::Store(static_cast<double>(p[j]) + q);
                }
            }
    }
}

// Blends channels 1 to 3 toward the pixel's clamped grey by q, the distance relative to big.
// Forward gives the grey weight q^3, so the edges lose colour; reverse keeps q^(1/8) of the
// colour, taken as three rounded square roots, so the centre loses it. At q = 0.5 the grey weight
// is 0.125 forward and about 0.083 reverse.
inline void RadialSaturation(tChannelImage& img, bool reverse) {
    const int w = img.Width(), h = img.Height();
    const double cx = w / 2.0, cy = h / 2.0;
    const float big = pack6::Store(std::sqrt(cx * cx + cy * cy));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float e = Dist(x, y, cx, cy);
            if (e < 0.000001) continue;
            const int i = y * w + x;
            // Taken once, before any channel of this pixel changes, so all three channels move
            // toward the same grey.
            const double b = std::clamp(pack6::Bright(img, i), 0.0, 1.0);
            const double q = e / static_cast<double>(big);
            for (int c = 1; c <= 3; ++c) {
                float& v = img.Channel(c)[i];
                if (reverse) {
                    const float r1 = pack6::Store(std::sqrt(q));
                    const float r2 = pack6::Store(std::sqrt(static_cast<double>(r1)));
                    const double hh = pack6::Store(std::sqrt(static_cast<double>(r2)));
                    v = pack6::Store(v * hh + b * (1.0 - hh));
                } else {
                    const double hh = pack6::Store(q * q * q);
                    const double k = pack6::Store(1.0 - hh);
                    v = pack6::Store(v * k + b * hh);
                }
            }
        }
}

// Four sweeps (each row both ways, each column both ways) add up brightness; when the running sum
// passes t the pixel gets a mark and the sum restarts at 0. Every channel is then multiplied by
// its mark count, 0 to 4, so unmarked pixels become 0. For 64 x 48, t = 2.4, and along a line of
// brightness 1 every third pixel is marked.
inline void Laser(tChannelImage& img) {
    const int w = img.Width(), h = img.Height();
    const double t = std::min(w / 20.0, h / 20.0);
    std::vector<float> lum(img.PixelCount()), marks(img.PixelCount(), 0.0f);
    for (int i = 0; i < w * h; ++i)
        lum[i] = pack6::Store(std::clamp(double(pack6::Store(pack6::Bright(img, i))), 0.0, 1.0));
    auto visit = [&](float& a, int i) {
        a = pack6::Store(static_cast<double>(a) + lum[i]);
        if (a > t) {
            marks[i] += 1;
            a = 0;
        }
    };
    for (int y = 0; y < h; ++y) {
        float a = 0;
        for (int x = 0; x < w; ++x) visit(a, y * w + x);
    }
    for (int y = 0; y < h; ++y) {
        float a = 0;
        for (int x = w - 1; x >= 0; --x) visit(a, y * w + x);
    }
    for (int x = 0; x < w; ++x) {
        float a = 0;
        for (int y = 0; y < h; ++y) visit(a, y * w + x);
    }
    for (int x = 0; x < w; ++x) {
        float a = 0;
        for (int y = h - 1; y >= 0; --y) visit(a, y * w + x);
    }
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (int i = 0; i < w * h; ++i)
            img.Channel(c)[i] =
                pack6::Store((static_cast<double>(img.Channel(c)[i]) * marks[i] + 0.0) * 1.0);
}

inline void Diffuse4(tChannelImage& img) {
    const int w = img.Width(), h = img.Height();
    std::vector<float> out[3];
    for (auto& o : out) o.assign(img.PixelCount(), 0.0f);
    auto step = [&](float* a, int i, bool first) {
        for (int c = 0; c < 3; ++c) {
            a[c] = pack6::Store(0.9 * a[c] + 0.1 * img.Channel(c + 1)[i]);
            out[c][i] = first ? pack6::Store(a[c] / 4.0) : pack6::Store(out[c][i] + a[c] / 4.0);
        }
    };
    for (int x = 0; x < w; ++x) {
        float a[3] = {1, 1, 1};
        for (int y = 0; y < h; ++y) step(a, y * w + x, true);
    }
    for (int x = 0; x < w; ++x) {
        float a[3] = {1, 1, 1};
        for (int y = h - 1; y >= 0; --y) step(a, y * w + x, false);
    }
    for (int y = 0; y < h; ++y) {
        float a[3] = {1, 1, 1};
        for (int x = 0; x < w; ++x) step(a, y * w + x, false);
    }
    for (int y = 0; y < h; ++y) {
        float a[3] = {1, 1, 1};
        for (int x = w - 1; x >= 0; --x) step(a, y * w + x, false);
    }
    // Only channels 1 to 3 are replaced; any further channel keeps its values.
    for (int c = 0; c < 3; ++c) std::copy(out[c].begin(), out[c].end(), img.Channel(c + 1));
}

} // namespace lmd::ref
