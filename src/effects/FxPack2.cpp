// Soften, blur and sharpen. The softening family moves brightness from each interior pixel
// towards its darkest neighbour in raster order, in place: later pixels of a scan see the
// changes made earlier in it, so the scans are strictly sequential. Softening and blur may end
// with a blend against the luminance the image had when the effect started.
#include "FxPackUtils.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"
#include "../foundation/uStatus.h"
#include "../image/uPlane.h"

#include <cstring>

namespace lmd {

namespace {

inline float Store(double v) {
    return static_cast<float>(v);
}

inline int32_t Limit(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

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

// One in-place raster scan of the interior of a plane: every pixel with a positive value
// that has a lower neighbour calls move(p, q, v, m).
template <bool Lenient, class Move>
void ScanInterior(float* plane, int width, int height, Move move) {
    const size_t w = static_cast<size_t>(width);
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            const size_t p = static_cast<size_t>(y) * w + static_cast<size_t>(x);
            const float v = plane[p];
            if (!(v > 0.0f)) continue;
            float m = v;
            const size_t q = LowestNeighbour<Lenient>(plane, p, w, m);
            if (q != p) move(p, q, v, m);
        }
}

// Moves a step s from the pixel to its target, per direction.
template <bool Lenient>
void StepScan(float* c, int width, int height, float s, int direction) {
    ScanInterior<Lenient>(c, width, height, [=](size_t p, size_t q, float v, float m) {
        if (PixelLoses(direction)) c[p] = Store(static_cast<double>(v) - s);
        if (TargetGains(direction)) c[q] = Store(static_cast<double>(m) + s);
    });
}

// Replaces the pixel and/or its target by their mean, per direction.
void AverageScan(float* c, int width, int height, int direction) {
    ScanInterior<false>(c, width, height, [=](size_t p, size_t q, float v, float m) {
        const float a = Store((static_cast<double>(v) + m) / 2.0);
        if (PixelLoses(direction)) c[p] = a;
        if (TargetGains(direction)) c[q] = a;
    });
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
    for (size_t i = 0; i < img.PixelCount(); ++i) k[i] = Mean3(r, g, b, i);
    auto shift = [&](size_t i, double delta) {
        r[i] = Store(r[i] + delta);
        g[i] = Store(g[i] + delta);
        b[i] = Store(b[i] + delta);
        k[i] = Mean3(r, g, b, i);
    };
    ScanInterior<Lenient>(k, img.Width(), img.Height(), [&](size_t p, size_t q, float, float) {
        if (PixelLoses(direction)) shift(p, -static_cast<double>(s));
        if (TargetGains(direction)) shift(q, static_cast<double>(s));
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

// Keeps the starting luminance when blending, runs `strength` passes with progress, blends.
// Blending needs channels 1 to 3; callers check that.
template <class Pass>
void RunPasses(tChannelImage& img, int strength, int blend, Pass pass) {
    tPlane lum;
    if (blend != 0) {
        lum = tPlane(img.PixelCount());
        Luminance(img.Channel(1), img.Channel(2), img.Channel(3), img.Width(), img.Height(),
                  lum.data());
    }
    for (int t = 1; t <= strength; ++t) {
        SetProgress(t * 255 / strength);
        pass();
    }
    if (blend != 0) BlendWithStart(img, lum.data(), blend);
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
    tPlane greyPlane;
    if constexpr (grey) greyPlane = tPlane(img.PixelCount());
    RunPasses(img, a.strength, a.blend, [&] {
        if constexpr (grey) {
            GreyStepScan<Kind == tSoften::GreyLenient>(img, greyPlane.data(), a.step, a.direction);
        } else {
            for (int c = 1; c <= img.ChannelCount(); ++c) {
                float* ch = img.Channel(c);
                if constexpr (Kind == tSoften::Average)
                    AverageScan(ch, w, h, a.direction);
                else
                    StepScan<Kind == tSoften::StepLenient>(ch, w, h, a.step, a.direction);
            }
        }
    });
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
void Sharpen(tChannelImage& img, const tParams&) {
    const int w = img.Width();
    if (img.PixelCount() == 0 || w < 3) return;
    tPlane scratch(img.PixelCount());
    float* out = scratch.data();
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* ch = img.Channel(c);
        for (int y = 0; y < img.Height(); ++y) {
            const float* src = ch + static_cast<size_t>(y) * w;
            float* dst = out + static_cast<size_t>(y) * w;
            dst[0] = src[0];
            dst[w - 1] = src[w - 1];
            for (int x = 1; x < w - 1; ++x)
                dst[x] =
                    Store((src[x] - (static_cast<double>(src[x - 1]) + src[x + 1]) * 0.25) / 0.5);
        }
        std::memcpy(ch, out, img.PixelCount() * sizeof(float));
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
