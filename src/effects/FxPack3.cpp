// Bloom and stars: sparkles drawn into a star plane, softened and added to the image.
// Brightness here is the grey value 0.3 R + 0.59 G + 0.11 B in double precision, neither
// stored nor limited to 0 ... 1.
// Star drawing accumulates into one plane in a fixed order, so it stays sequential.
#include "FxPackUtils.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"
#include "../foundation/Parallel.h"
#include "../foundation/Progress.h"
#include "../foundation/Random.h"
#include "../foundation/uStatus.h"
#include "../image/Plane.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lmd {

namespace {

// b^(1 + extra) by repeated multiplication.
inline double RaisedBy(double b, int extra) {
    double p = b;
    for (int k = 0; k < extra; ++k) p *= b;
    return p;
}

void ClearPlane(tPlane& plane) {
    float* p = plane.data();
    ParallelValues(plane.size(), [&](size_t i0, size_t i1) { std::fill(p + i0, p + i1, 0.0f); });
}

// The fifth argument, the share of the image kept ("dry"), is 1 when the line leaves it off.
void BloomStars(tChannelImage& img, const tArgs& args) {
    // A NaN real (which no line can produce) becomes the lower limit.
    const int32_t size = Clamp(args.Int(0), 1, 100);
    const double amount = ClampNaNToLow(args.Real(1), 0.0, 10.0);
    const int32_t sensitivity = Clamp(args.Int(2), 0, 4);
    const int32_t mode = Clamp(args.Int(3), 0, 1);
    const double dry = args.Count() > 4 ? args.Real(4) : 1.0;
    const double k = Store(2.0 * amount / (size + 1));
    const double w = Store(ClampNaNToLow(dry, 0.0, 1.0));
    if (img.ChannelCount() < 3 || img.PixelCount() == 0) return;

    const int width = img.Width(), height = img.Height();
    const size_t pixels = img.PixelCount();
    tPlane star(pixels); // starts at 0
    float* t = star.data();
    bool fresh = true;
    // Draws one star per pixel with the intensity value(i)^(sensitivity + 1), then softens.
    // Progress every `every` rows of the running row counter c, out of `rows`.
    int64_t c = 0;
    auto layer = [&](auto value, int every, int64_t rows) {
        if (!fresh) ClearPlane(star);
        fresh = false;
        const tRowIntensities intensities = [&](int y, int x0, int x1, float* out) {
            const size_t row = static_cast<size_t>(y) * width;
            for (int x = x0; x < x1; ++x)
                out[x - x0] = Store(RaisedBy(value(row + x), sensitivity));
        };
        const int64_t base = c;
        AddStarField(t, width, height, size, intensities, [&](int y) {
            const int64_t row = base + y;
            if (row % every == 0) ReportProgress(row, rows);
        });
        c += height;
        BoxBlur3x3(t, width, height);
    };

    if (mode == 0) {
        layer([&](size_t i) { return GreyDouble(img, i); }, 20, height);
        float* r = img.Channel(1);
        float* g = img.Channel(2);
        float* b = img.Channel(3);
        ParallelValues(pixels, [&](size_t i0, size_t i1) {
            for (size_t i = i0; i < i1; ++i) {
                const double a = Store(t[i] * k);
                r[i] = Store(r[i] * w + a);
                g[i] = Store(g[i] * w + a);
                b[i] = Store(b[i] * w + a);
            }
        });
        return;
    }
    const int64_t rows = static_cast<int64_t>(img.ChannelCount()) * height;
    for (int ch = 1; ch <= img.ChannelCount(); ++ch) {
        float* p = img.Channel(ch);
        layer([&](size_t i) { return static_cast<double>(p[i]); }, 50, rows);
        ParallelValues(pixels, [&](size_t i0, size_t i1) {
            for (size_t i = i0; i < i1; ++i) p[i] = Store(p[i] * w + t[i] * k);
        });
    }
}

struct tStarArgs {
    int size = 1;
    double brightness = 1;
    int64_t sensitivity = 0; // a magnitude when inverted, so never limited then
    bool invert = false;
    int mode = 0;
    int count = 1;
    int32_t seed = 0;
};

// (i size, d brightness, i sensitivity, i mode, i count, i seed), limited to their ranges.
tStarArgs ReadStarArgs(const tArgs& args) {
    tStarArgs out;
    const int32_t sensitivity = args.Int(2);
    out.size = Clamp(args.Int(0), 1, 100);
    out.count = Clamp(args.Int(4), 1, 200);
    out.brightness = ClampNaNToLow(args.Real(1), 0.001, 10.0);
    out.invert = sensitivity < 0;
    out.sensitivity =
        out.invert ? -static_cast<int64_t>(sensitivity) : (sensitivity > 5 ? 5 : sensitivity);
    out.mode = Clamp(args.Int(3), 0, 2);
    out.seed = args.Int(5);
    return out;
}

struct tPosition {
    int x, y;
};

// Draws `count` positions, row then column, rejecting dim candidates while the rejection
// counter of this set is below 100000 (so a black image cannot hang the effect).
void ChoosePositions(const tChannelImage& img, const tStarArgs& a, std::vector<tPosition>& out) {
    const uint32_t w = static_cast<uint32_t>(img.Width());
    const uint32_t h = static_cast<uint32_t>(img.Height());
    int rejections = 0;
    for (tPosition& pos : out) {
        for (;;) {
            const uint32_t row = RandomInt(h);
            const uint32_t column = RandomInt(w);
            double v = GreyDouble(img, static_cast<size_t>(row) * w + column);
            if (a.invert) v = 1.0 - v;
            // Sensitivities 1 to 4 raise v to the powers 2 to 5; others leave it as it is.
            if (a.sensitivity >= 1 && a.sensitivity <= 4)
                v = RaisedBy(v, static_cast<int>(a.sensitivity));
            if (a.sensitivity != 0 && rejections < 100000 && v < 0.1) {
                ++rejections;
                continue;
            }
            pos = {static_cast<int>(column), static_cast<int>(row)};
            break;
        }
    }
}

// nearest(size * a), halves to even; a NaN gives no star.
int StarSize(double d) {
    const double r = std::nearbyint(d);
    if (!(r > 0.0)) return 0;
    return r >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(r);
}

// Draws every star into t with the intensity value(i) (or 1 - value when inverted), sized by
// it, softens t and adds t * brightness to each target channel.
template <class Value>
void StarLayer(tChannelImage& img, const tStarArgs& a, const std::vector<tPosition>& positions,
               tPlane& plane, bool fresh, Value value, int firstChannel, int lastChannel) {
    const int width = img.Width(), height = img.Height();
    float* t = plane.data();
    if (!fresh) ClearPlane(plane); // a new plane is already 0
    for (int i = 1; i <= a.count; ++i) {
        ReportProgress(i, a.count);
        const tPosition& pos = positions[static_cast<size_t>(i - 1)];
        double v = value(static_cast<size_t>(pos.y) * width + pos.x);
        if (a.invert) v = 1.0 - v;
        const double scale = v < 0.1 ? 0.1 : v;
        AddStar(t, width, height, pos.x, pos.y, StarSize(a.size * scale), Store(v));
    }
    BoxBlur3x3(t, width, height);
    for (int c = firstChannel; c <= lastChannel; ++c) {
        float* p = img.Channel(c);
        ParallelValues(img.PixelCount(), [&](size_t i0, size_t i1) {
            for (size_t i = i0; i < i1; ++i) p[i] = Store(p[i] + t[i] * a.brightness);
        });
    }
}

void AddStars(tChannelImage& img, const tArgs& args) {
    const tStarArgs a = ReadStarArgs(args);
    const uint32_t saved = RandomState();
    if (img.ChannelCount() < 3 || img.PixelCount() == 0) return;
    int32_t seed = a.seed;
    if (seed == -1) {
        SetRandomState(ClockSeed());
        seed = static_cast<int32_t>(RandomInt(999999));
    }
    SetRandomState(static_cast<uint32_t>(seed));

    std::vector<tPosition> positions(static_cast<size_t>(a.count));
    tPlane plane(img.PixelCount());
    if (a.mode == 0) {
        ChoosePositions(img, a, positions);
        StarLayer(
            img, a, positions, plane, true, [&](size_t i) { return GreyDouble(img, i); }, 1,
            img.ChannelCount());
    } else {
        for (int c = 1; c <= 3; ++c) {
            // "Color" keeps one set of positions; "Disco" draws a new set for every channel.
            if (c == 1 || a.mode == 2) ChoosePositions(img, a, positions);
            const float* p = img.Channel(c);
            StarLayer(
                img, a, positions, plane, c == 1,
                [p](size_t i) { return static_cast<double>(p[i]); }, c, c);
        }
    }
    SetRandomState(saved);
}

using enum tTouch;

const tEffectDeclaration kEffects[] = {
    {"BloomStars",
     {tEffectParam::Integer(50, 1, 100, 50), tEffectParam::Real(1, 0, 10, 1),
      tEffectParam::Integer(3, 0, 5, 3), tEffectParam::Integer(0, 0, 1, 0),
      tEffectParam::Real(1, 0, 1, 1)},
     "idii[d]",
     WholeImage,
     BloomStars},
    {"AddStars",
     {tEffectParam::Integer(50, 1, 100, 50), tEffectParam::Real(1, 1, 4, 1),
      tEffectParam::Integer(3, 0, 5, 3), tEffectParam::Integer(0, 0, 2, 0),
      tEffectParam::Integer(50, 1, 200, 50), tEffectParam::Integer(0, 0, 999999, 0)},
     "idiiii",
     WholeImage,
     AddStars},
};

} // namespace

void RegisterFxPack3() {
    RegisterEffects(kEffects);
}

} // namespace lmd
