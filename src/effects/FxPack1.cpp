// Colour effects: level shifts, contrast curves, saturation, grey conversion, noise,
// normalisation, posterisation, tinting and colour extraction. Per-pixel operations on the
// channel values; the grey value of a pixel is L = 0.3 R + 0.59 G + 0.11 B stored as a float.
#include "FxKernels.h"
#include "FxPackUtils.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"
#include "../foundation/Cpu.h"
#include "../foundation/Parallel.h"
#include "../foundation/Random.h"

#include <cmath>
#include <mutex>

namespace lmd {

namespace {

// The loops of the per-value and per-pixel effects, compiled for the common processor and
// again for 512-bit vectors, chosen at run time: the compiler vectorises the same operations
// either way, so both give the same bits.
template <class Fn>
void ValuesLoop(float* __restrict p, size_t n, Fn fn) {
    for (size_t i = 0; i < n; ++i) p[i] = fn(p[i]);
}
template <class Fn>
void PixelsLoop(float* __restrict r, float* __restrict g, float* __restrict b, size_t n, Fn fn) {
    for (size_t i = 0; i < n; ++i) fn(r[i], g[i], b[i]);
}
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define LMD_PACK1_512 1
template <class Fn>
__attribute__((target("avx512f,prefer-vector-width=512"))) void ValuesLoop512(float* __restrict p,
                                                                              size_t n, Fn fn) {
    for (size_t i = 0; i < n; ++i) p[i] = fn(p[i]);
}
template <class Fn>
__attribute__((target("avx512f,prefer-vector-width=512"))) void
PixelsLoop512(float* __restrict r, float* __restrict g, float* __restrict b, size_t n, Fn fn) {
    for (size_t i = 0; i < n; ++i) fn(r[i], g[i], b[i]);
}
#endif

// Applies fn(v) -> new v to every value of every channel.
template <class Fn>
void EachValue(tChannelImage& image, Fn fn) {
    const bool wide = Vectors512();
    for (int c = 1; c <= image.ChannelCount(); ++c) {
        float* p = image.Channel(c);
        ParallelValues(image.PixelCount(), [&](size_t i0, size_t i1) {
#ifdef LMD_PACK1_512
            if (wide) return ValuesLoop512(p + i0, i1 - i0, fn);
#endif
            ValuesLoop(p + i0, i1 - i0, fn);
        });
    }
    (void)wide;
}

// Applies fn(r, g, b) to every pixel of channels 1 to 3.
template <class Fn>
void EachPixel(tChannelImage& image, Fn fn) {
    const bool wide = Vectors512();
    float* r = image.Channel(1);
    float* g = image.Channel(2);
    float* b = image.Channel(3);
    ParallelValues(image.PixelCount(), [&](size_t i0, size_t i1) {
#ifdef LMD_PACK1_512
        if (wide) return PixelsLoop512(r + i0, g + i0, b + i0, i1 - i0, fn);
#endif
        PixelsLoop(r + i0, g + i0, b + i0, i1 - i0, fn);
    });
    (void)wide;
}

void Negative(tChannelImage& img, const tArgs&) {
    EachValue(img, [](float v) { return Store(1.0 - v); });
}
void ShiftDown(tChannelImage& img, const tArgs&) {
    EachValue(img, [](float v) { return Store(v - 0.5); });
}
void ShiftUp(tChannelImage& img, const tArgs&) {
    EachValue(img, [](float v) { return Store(v + 0.5); });
}
void NegativeShifted(tChannelImage& img, const tArgs&) {
    EachValue(img, [](float v) { return -v; });
}
void TruncateShifted(tChannelImage& img, const tArgs&) {
    EachValue(img, [](float v) { return ClampKeepNaN(v, -0.5f, 0.5f); });
}
void Absolute(tChannelImage& img, const tArgs&) {
    EachValue(img, [](float v) { return std::fabs(v); });
}
void Darken(tChannelImage& img, const tArgs&) {
    for (int c = 1; c <= img.ChannelCount(); ++c)
        SquareValues(img.Channel(c), img.Width(), img.Height());
}
void Lighten(tChannelImage& img, const tArgs&) {
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        ParallelValues(img.PixelCount(),
                       [&](size_t i0, size_t i1) { RootValues(p + i0, i1 - i0); });
    }
}
void Truncate(tChannelImage& img, const tArgs&) {
    EachValue(img, [](float v) { return ClampKeepNaN(v, 0.0f, 1.0f); });
}

void GreyScale(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    EachPixel(img, [](float& r, float& g, float& b) { r = g = b = GreyStored(r, g, b); });
}

void ColorFx1(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    EachPixel(img, [](float& r, float& g, float& b) {
        const double l = GreyStored(r, g, b);
        r = Store(r - l + 0.5);
        g = Store(g - l + 0.5);
        b = Store(b - l + 0.5);
    });
}

void ColorFx2(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    EachPixel(img, [](float& r, float& g, float& b) {
        const double m = MeanStored(r, g, b);
        r = Store(r - m + 0.5);
        g = Store(g - m + 0.5);
        b = Store(b - m + 0.5);
    });
}

// One draw per value, channel by channel in index order: the order of draws is the picture.
// Pieces of the sequence run on threads, each from the state the plain sequence would have
// at its start; the program-wide generator ends where the plain sequence leaves it.
void Noise(tChannelImage& img, const tArgs&) {
    const uint32_t start = RandomState();
    const size_t n = img.PixelCount();
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        const uint64_t before = static_cast<uint64_t>(c - 1) * n;
        ParallelChunks(n, size_t(1) << 16, 1, [&](size_t i0, size_t i1) {
            NoiseValues(p + i0, i1 - i0, RandomStateAfter(start, before + i0));
        });
    }
    SetRandomState(RandomStateAfter(start, static_cast<uint64_t>(img.ChannelCount()) * n));
}

void Noise2(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    float* r = img.Channel(1);
    float* g = img.Channel(2);
    float* b = img.Channel(3);
    const uint32_t start = RandomState();
    const size_t n = img.PixelCount();
    ParallelChunks(n, size_t(1) << 16, 3, [&](size_t i0, size_t i1) {
        uint32_t state = RandomStateAfter(start, i0);
        for (size_t i = i0; i < i1; ++i) {
            const int k = static_cast<int>(RandomIntFrom(state, 10));
            const float d = Store((k - 5) / 100.0);
            r[i] += d;
            g[i] += d;
            b[i] += d;
        }
    });
    SetRandomState(RandomStateAfter(start, n));
}

// Measures the largest value and returns the scaling step (nothing to do when it is 0 or 1).
tPartStep NormalizeSetup(const tChannelImage& img, const tArgs&) {
    float m = 0.0f;
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        const float* p = img.Channel(c);
        // Each range's largest value, combined as the ranges finish: the maximum is exact.
        std::mutex merge;
        ParallelValues(img.PixelCount(), [&](size_t i0, size_t i1) {
            const float v = LargestAboveZero(p + i0, i1 - i0);
            const std::lock_guard<std::mutex> lock(merge);
            if (v > m) m = v;
        });
    }
    if (m == 0.0f) return [](tChannelImage&) {};
    const float f = Store(1.0 / m);
    if (f == 1.0f) return [](tChannelImage&) {};
    return [f](tChannelImage& part) {
        EachValue(part, [f](float v) {
            const float s = v * f; // a float times a float: the stored product
            return ClampKeepNaN(s, 0.0f, 1.0f);
        });
    };
}

void Normalize(tChannelImage& img, const tArgs& args) {
    NormalizeSetup(img, args)(img);
}

void AddAndMul(tChannelImage& img, const tArgs& args) {
    const double a = Store(args.Real(0));
    const double m = args.Real(1);
    if (a == 0 && m == 1) return;
    EachValue(img, [a, m](float v) { return Store((v + a) * m); });
}

void Saturation(tChannelImage& img, const tArgs& args) {
    if (img.ChannelCount() != 3) return;
    const double s = Store(args.Real(0));
    const double k = Store(1.0 - s);
    if (s == 1.0) return;
    EachPixel(img, [s, k](float& r, float& g, float& b) {
        const double grey = Store(GreyStored(r, g, b) * k);
        r = Store(r * s + grey);
        g = Store(g * s + grey);
        b = Store(b * s + grey);
    });
}

void Posterize(tChannelImage& img, const tArgs& args) {
    const int32_t levels = Clamp(args.Int(0), 0, 255);
    // Zero levels would divide zero by zero: the image is left as it is.
    if (levels == 0) return;
    const double n = static_cast<float>(levels);
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        ParallelValues(img.PixelCount(),
                       [&](size_t i0, size_t i1) { PosterizeValues(p + i0, i1 - i0, n); });
    }
}

void Tint(tChannelImage& img, const tArgs& args) {
    if (img.ChannelCount() != 3) return;
    const double a = Store(ClampKeepNaN(args.Real(0), 0.0, 1.0));
    const double u = Store(1.0 - a);
    const double tr = ClampKeepNaN(args.Real(1), 0.0, 1.0);
    const double tg = ClampKeepNaN(args.Real(2), 0.0, 1.0);
    const double tb = ClampKeepNaN(args.Real(3), 0.0, 1.0);
    EachPixel(img, [=](float& r, float& g, float& b) {
        const double l0 = GreyStored(r, g, b);
        r = Store(r * u + tr * a);
        g = Store(g * u + tg * a);
        b = Store(b * u + tb * a);
        const double l1 = GreyStored(r, g, b);
        if (l1 != 0) {
            const float k = Store(l0 / l1);
            r = r * k;
            g = g * k;
            b = b * k;
        }
    });
}

void ExtractColor(tChannelImage& img, const tArgs& args) {
    if (img.ChannelCount() != 3) return;
    const double a = Store(ClampKeepNaN(args.Real(0), 0.0, 1.0));
    const double u = Store(1.0 - a);
    const double tr = ClampKeepNaN(args.Real(1), 0.0, 1.0);
    const double tg = ClampKeepNaN(args.Real(2), 0.0, 1.0);
    const double tb = ClampKeepNaN(args.Real(3), 0.0, 1.0);
    EachPixel(img, [=](float& r, float& g, float& b) {
        const double dr = Store(tr - r), dg = Store(tg - g), db = Store(tb - b);
        const double w = Store(1.0 - std::sqrt(dr * dr + dg * dg + db * db));
        r = Store(r * u + r * w * a);
        g = Store(g * u + g * w * a);
        b = Store(b * u + b * w * a);
    });
}

using enum tTouch;

const tParams kTint{tEffectParam::Real(0.5, 0, 1, 0.5), tEffectParam::Real(0, 0, 1, 0),
                    tEffectParam::Real(0, 0, 1, 0), tEffectParam::Real(0, 0, 1, 0)};

// Everything but the random and the image-wide effects works pixel by pixel.
const tEffectDeclaration kEffects[] = {
    {"AddAndMul",
     {tEffectParam::Real(0, -10, 10, 0), tEffectParam::Real(1, 0, 10, 1)},
     "dd",
     PerPixel,
     AddAndMul},
    {"Saturation", {tEffectParam::Real(0, 0, 10, 0)}, "d", PerPixel, Saturation},
    {"Negative", {}, "...", PerPixel, Negative},
    {"ColorFx1", {}, "...", PerPixel, ColorFx1},
    {"ColorFx2", {}, "...", PerPixel, ColorFx2},
    {"ShiftDown", {}, "...", PerPixel, ShiftDown},
    {"ShiftUp", {}, "...", PerPixel, ShiftUp},
    {"NegativeShifted", {}, "...", PerPixel, NegativeShifted},
    {"TruncateShifted", {}, "...", PerPixel, TruncateShifted},
    {"Absolute", {}, "...", PerPixel, Absolute},
    {"Darken", {}, "...", PerPixel, Darken},
    {"Lighten", {}, "...", PerPixel, Lighten},
    {"GreyScale", {}, "...", PerPixel, GreyScale},
    {"Truncate", {}, "...", PerPixel, Truncate},
    {"Noise", {}, "...", WholeImage, Noise},
    {"Noise2", {}, "...", WholeImage, Noise2},
    {"Normalize", {}, "...", MeasureThenPerPixel, Normalize, NormalizeSetup},
    // The template declares a real although the routine reads an integer; templates are
    // documentation only.
    {"Posterize", {tEffectParam::Real(0, 0, 10, 0)}, "i", PerPixel, Posterize},
    {"Tint", kTint, "dddd", PerPixel, Tint},
    {"ExtractColor", kTint, "dddd", PerPixel, ExtractColor},
};

} // namespace

void RegisterFxPack1() {
    RegisterEffects(kEffects);
}

} // namespace lmd
