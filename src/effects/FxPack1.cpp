// Colour effects: level shifts, contrast curves, saturation, grey conversion, noise,
// normalisation, posterisation, tinting and colour extraction. Per-pixel operations on the
// channel values; the grey value of a pixel is L = 0.3 R + 0.59 G + 0.11 B stored as a float.
#include "FxPackUtils.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"
#include "../foundation/uParallel.h"
#include "../foundation/uRandom.h"

#include <cmath>

namespace lmd {

namespace {

inline float Store(double v) {
    return static_cast<float>(v);
}

inline float Grey(double r, double g, double b) {
    return Store(0.3 * r + 0.59 * g + 0.11 * b);
}

// Applies fn(v) -> new v to every value of every channel.
template <class Fn>
void EachValue(tChannelImage& image, Fn fn) {
    for (int c = 1; c <= image.ChannelCount(); ++c) {
        float* p = image.Channel(c);
        ParallelRanges(image.PixelCount(), 1, [&](size_t i0, size_t i1) {
            for (size_t i = i0; i < i1; ++i) p[i] = fn(p[i]);
        });
    }
}

// Applies fn(r, g, b) to every pixel of channels 1 to 3.
template <class Fn>
void EachPixel(tChannelImage& image, Fn fn) {
    float* r = image.Channel(1);
    float* g = image.Channel(2);
    float* b = image.Channel(3);
    ParallelRanges(image.PixelCount(), 4, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i < i1; ++i) fn(r[i], g[i], b[i]);
    });
}

bool Reals(const tParams& params, size_t count, double* out) {
    if (params.size() != count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!GetReal(params[i], out[i])) return false;
    return true;
}

double Unit(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

void Negative(tChannelImage& img, const tParams&) {
    EachValue(img, [](float v) { return Store(1.0 - v); });
}
void ShiftDown(tChannelImage& img, const tParams&) {
    EachValue(img, [](float v) { return Store(v - 0.5); });
}
void ShiftUp(tChannelImage& img, const tParams&) {
    EachValue(img, [](float v) { return Store(v + 0.5); });
}
void NegativeShifted(tChannelImage& img, const tParams&) {
    EachValue(img, [](float v) { return -v; });
}
void TruncateShifted(tChannelImage& img, const tParams&) {
    EachValue(img, [](float v) { return v < -0.5f ? -0.5f : (v > 0.5f ? 0.5f : v); });
}
void Absolute(tChannelImage& img, const tParams&) {
    EachValue(img, [](float v) { return std::fabs(v); });
}
void Darken(tChannelImage& img, const tParams&) {
    for (int c = 1; c <= img.ChannelCount(); ++c)
        SquareValues(img.Channel(c), img.Width(), img.Height());
}
void Lighten(tChannelImage& img, const tParams&) {
    EachValue(img,
              [](float v) { return v >= 0.0f ? Store(std::sqrt(static_cast<double>(v))) : 0.0f; });
}
void Truncate(tChannelImage& img, const tParams&) {
    EachValue(img, [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); });
}

void GreyScale(tChannelImage& img, const tParams&) {
    if (img.ChannelCount() < 3) return;
    EachPixel(img, [](float& r, float& g, float& b) { r = g = b = Grey(r, g, b); });
}

void ColorFx1(tChannelImage& img, const tParams&) {
    if (img.ChannelCount() < 3) return;
    EachPixel(img, [](float& r, float& g, float& b) {
        const double l = Grey(r, g, b);
        r = Store(r - l + 0.5);
        g = Store(g - l + 0.5);
        b = Store(b - l + 0.5);
    });
}

void ColorFx2(tChannelImage& img, const tParams&) {
    if (img.ChannelCount() < 3) return;
    EachPixel(img, [](float& r, float& g, float& b) {
        const double m = Store((static_cast<double>(r) + g + b) / 3.0);
        r = Store(r - m + 0.5);
        g = Store(g - m + 0.5);
        b = Store(b - m + 0.5);
    });
}

// One draw per value, channel by channel in index order: the order of draws is the picture.
void Noise(tChannelImage& img, const tParams&) {
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        for (size_t i = 0; i < img.PixelCount(); ++i) {
            const int k = static_cast<int>(RandomInt(10));
            p[i] = Store(p[i] + (k - 5) / 100.0);
        }
    }
}

void Noise2(tChannelImage& img, const tParams&) {
    if (img.ChannelCount() < 3) return;
    float* r = img.Channel(1);
    float* g = img.Channel(2);
    float* b = img.Channel(3);
    for (size_t i = 0; i < img.PixelCount(); ++i) {
        const int k = static_cast<int>(RandomInt(10));
        const float n = Store((k - 5) / 100.0);
        r[i] += n;
        g[i] += n;
        b[i] += n;
    }
}

void Normalize(tChannelImage& img, const tParams&) {
    float m = 0.0f;
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        const float* p = img.Channel(c);
        for (size_t i = 0; i < img.PixelCount(); ++i)
            if (p[i] > m) m = p[i];
    }
    if (m == 0.0f) return;
    const float f = Store(1.0 / m);
    if (f == 1.0f) return;
    EachValue(img, [f](float v) {
        const float s = v * f; // a float times a float: the stored product
        return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    });
}

void AddAndMul(tChannelImage& img, const tParams& params) {
    double args[2];
    if (!Reals(params, 2, args)) return;
    const double a = Store(args[0]);
    const double m = args[1];
    if (a == 0 && m == 1) return;
    EachValue(img, [a, m](float v) { return Store((v + a) * m); });
}

void Saturation(tChannelImage& img, const tParams& params) {
    double arg;
    if (!Reals(params, 1, &arg) || img.ChannelCount() != 3) return;
    const double s = Store(arg);
    const double k = Store(1.0 - s);
    if (s == 1.0) return;
    EachPixel(img, [s, k](float& r, float& g, float& b) {
        const double grey = Store(Grey(r, g, b) * k);
        r = Store(r * s + grey);
        g = Store(g * s + grey);
        b = Store(b * s + grey);
    });
}

void Posterize(tChannelImage& img, const tParams& params) {
    int32_t levels;
    if (params.size() != 1 || !GetInt(params[0], levels)) return;
    levels = levels < 0 ? 0 : (levels > 255 ? 255 : levels);
    // Zero levels would divide zero by zero: the image is left as it is.
    if (levels == 0) return;
    const double n = static_cast<float>(levels);
    EachValue(img, [n](float v) {
        const double c = v < 0.0f ? 0.0 : (v > 1.0f ? 1.0 : static_cast<double>(v));
        return Store(std::nearbyint(c * n) / n);
    });
}

void Tint(tChannelImage& img, const tParams& params) {
    double args[4];
    if (!Reals(params, 4, args) || img.ChannelCount() != 3) return;
    const double a = Store(Unit(args[0]));
    const double u = Store(1.0 - a);
    const double tr = Unit(args[1]), tg = Unit(args[2]), tb = Unit(args[3]);
    EachPixel(img, [=](float& r, float& g, float& b) {
        const double l0 = Grey(r, g, b);
        r = Store(r * u + tr * a);
        g = Store(g * u + tg * a);
        b = Store(b * u + tb * a);
        const double l1 = Grey(r, g, b);
        if (l1 != 0) {
            const float k = Store(l0 / l1);
            r = r * k;
            g = g * k;
            b = b * k;
        }
    });
}

void ExtractColor(tChannelImage& img, const tParams& params) {
    double args[4];
    if (!Reals(params, 4, args) || img.ChannelCount() != 3) return;
    const double a = Store(Unit(args[0]));
    const double u = Store(1.0 - a);
    const double tr = Unit(args[1]), tg = Unit(args[2]), tb = Unit(args[3]);
    EachPixel(img, [=](float& r, float& g, float& b) {
        const double dr = Store(tr - r), dg = Store(tg - g), db = Store(tb - b);
        const double w = Store(1.0 - std::sqrt(dr * dr + dg * dg + db * db));
        r = Store(r * u + r * w * a);
        g = Store(g * u + g * w * a);
        b = Store(b * u + b * w * a);
    });
}

} // namespace

void RegisterFxPack1() {
    const tParams none;
    const tParams tint{tEffectParam::Real(0.5, 0, 1, 0.5), tEffectParam::Real(0, 0, 1, 0),
                       tEffectParam::Real(0, 0, 1, 0), tEffectParam::Real(0, 0, 1, 0)};
    RegisterEffect("AddAndMul", AddAndMul,
                   {tEffectParam::Real(0, -10, 10, 0), tEffectParam::Real(1, 0, 10, 1)});
    RegisterEffect("Saturation", Saturation, {tEffectParam::Real(0, 0, 10, 0)});
    RegisterEffect("Negative", Negative, none);
    RegisterEffect("ColorFx1", ColorFx1, none);
    RegisterEffect("ColorFx2", ColorFx2, none);
    RegisterEffect("ShiftDown", ShiftDown, none);
    RegisterEffect("ShiftUp", ShiftUp, none);
    RegisterEffect("NegativeShifted", NegativeShifted, none);
    RegisterEffect("TruncateShifted", TruncateShifted, none);
    RegisterEffect("Absolute", Absolute, none);
    RegisterEffect("Darken", Darken, none);
    RegisterEffect("Lighten", Lighten, none);
    RegisterEffect("GreyScale", GreyScale, none);
    RegisterEffect("Truncate", Truncate, none);
    RegisterEffect("Noise", Noise, none);
    RegisterEffect("Noise2", Noise2, none);
    RegisterEffect("Normalize", Normalize, none);
    // The template declares a real although the routine reads an integer; templates are
    // documentation only.
    RegisterEffect("Posterize", Posterize, {tEffectParam::Real(0, 0, 10, 0)});
    RegisterEffect("Tint", Tint, tint);
    RegisterEffect("ExtractColor", ExtractColor, tint);
}

} // namespace lmd
