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

} // namespace lmd::ref
