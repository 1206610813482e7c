// Plain per-value versions of the colour effects that the library runs vectorised or in
// parallel, written straight from their rules. Fast kernels must give exactly these bits.
#pragma once

#include "image/uBitmap.h"

#include <cmath>
#include <cstddef>

namespace lmd::ref {

inline float StoreF(double v) {
    return static_cast<float>(v);
}

inline float GreyOf(double r, double g, double b) {
    return StoreF(0.3 * r + 0.59 * g + 0.11 * b);
}

inline void Lighten(tChannelImage& img) {
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (size_t i = 0; i < img.PixelCount(); ++i) {
            float& v = img.Channel(c)[i];
            v = v >= 0.0f ? StoreF(std::sqrt(static_cast<double>(v))) : 0.0f;
        }
}

inline void Normalize(tChannelImage& img) {
    float m = 0.0f;
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (size_t i = 0; i < img.PixelCount(); ++i)
            if (img.Channel(c)[i] > m) m = img.Channel(c)[i];
    if (m == 0.0f) return;
    const float f = StoreF(1.0 / m);
    if (f == 1.0f) return;
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (size_t i = 0; i < img.PixelCount(); ++i) {
            float& v = img.Channel(c)[i];
            const float s = v * f;
            v = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
        }
}

inline void Posterize(tChannelImage& img, int levels) {
    levels = levels < 0 ? 0 : (levels > 255 ? 255 : levels);
    if (levels == 0) return;
    const double n = static_cast<float>(levels);
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (size_t i = 0; i < img.PixelCount(); ++i) {
            float& v = img.Channel(c)[i];
            const double x = v < 0.0f ? 0.0 : (v > 1.0f ? 1.0 : static_cast<double>(v));
            v = StoreF(std::nearbyint(x * n) / n);
        }
}

// Moves each pixel a part of the way to the tint colour, then scales it back to its former
// grey value (unless the new grey is 0).
inline void Tint(tChannelImage& img, double amount, double tr, double tg, double tb) {
    auto unit = [](double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); };
    const double a = StoreF(unit(amount));
    const double u = StoreF(1.0 - a);
    tr = unit(tr), tg = unit(tg), tb = unit(tb);
    float* r = img.Channel(1);
    float* g = img.Channel(2);
    float* b = img.Channel(3);
    for (size_t i = 0; i < img.PixelCount(); ++i) {
        const double l0 = GreyOf(r[i], g[i], b[i]);
        r[i] = StoreF(r[i] * u + tr * a);
        g[i] = StoreF(g[i] * u + tg * a);
        b[i] = StoreF(b[i] * u + tb * a);
        const double l1 = GreyOf(r[i], g[i], b[i]);
        if (l1 != 0) {
            const float k = StoreF(l0 / l1);
            r[i] *= k;
            g[i] *= k;
            b[i] *= k;
        }
    }
}

} // namespace lmd::ref
