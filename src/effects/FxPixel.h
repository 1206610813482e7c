// Pixel helpers the effects share: the stored float, limits and grey values.
//
// Each name says how the helper rounds and what it does with NaN, so that where two effects
// differ (one grey value stored as a float, another kept in double precision; one limit that
// lets NaN through, another that turns it into the lower bound) the difference reads as
// deliberate at the call.
#pragma once

#include "../image/uBitmap.h"

#include <concepts>
#include <cstddef>

namespace lmd {

// A double-precision intermediate rounded to the 32-bit float it is stored as.
inline float Store(double v) {
    return static_cast<float>(v);
}

// An integer limited to lo ... hi.
template <std::integral T>
constexpr T Clamp(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A real limited to lo ... hi (lo <= hi); NaN passes unchanged (neither comparison holds for
// it). Bounds have the value's own type, so a float is never compared with a double bound.
// Written as two selections in a row, the same results as v < lo ? lo : (v > hi ? hi : v),
// which compilers turn into vector blends where the nested form stays a branch.
template <std::floating_point T>
constexpr T ClampKeepNaN(T v, T lo, T hi) {
    v = v < lo ? lo : v;
    return v > hi ? hi : v;
}

// A real limited to lo ... hi; NaN becomes lo.
template <std::floating_point T>
constexpr T ClampNaNToLow(T v, T lo, T hi) {
    return !(v >= lo) ? lo : (v > hi ? hi : v);
}

// The grey value 0.3 R + 0.59 G + 0.11 B in double precision, not rounded and not limited.
inline double GreyDouble(double r, double g, double b) {
    return 0.3 * r + 0.59 * g + 0.11 * b;
}
// The same at pixel i of channels 1 to 3.
inline double GreyDouble(const tChannelImage& img, size_t i) {
    return GreyDouble(img.Channel(1)[i], img.Channel(2)[i], img.Channel(3)[i]);
}
// The grey value rounded to the float it is stored as.
inline float GreyStored(double r, double g, double b) {
    return Store(GreyDouble(r, g, b));
}
// The plain mean (R + G + B) / 3 rounded to the float it is stored as.
inline float MeanStored(double r, double g, double b) {
    return Store((r + g + b) / 3.0);
}

} // namespace lmd
