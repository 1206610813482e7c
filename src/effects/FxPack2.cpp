// Soften, blur and sharpen. The softening family moves brightness from each interior pixel
// towards its darkest neighbour in raster order, in place: later pixels of a scan see the
// changes made earlier in it, so the scans are strictly sequential. Softening and blur may end
// with a blend against the luminance the image had when the effect started.
#include "FxKernels.h"
#include "FxPackUtils.h"
#include "FxSoftenLanes.h"
#include "FxSoftenScan.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"
#include "../foundation/Parallel.h"
#include "../foundation/Progress.h"
#include "../foundation/uStatus.h"
#include "../image/Plane.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace lmd {

namespace {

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

// (i strength, d amount, i direction, i blend), each limited to its range.
tSoftenArgs ReadSoftenArgs(const tArgs& args) {
    tSoftenArgs out;
    // A NaN amount cannot come from a line; it is treated as the smallest amount.
    const double amount = ClampNaNToLow(args.Real(1), 1.0, 100.0);
    out.strength = Clamp(args.Int(0), 1, 100);
    out.step = Store(amount / 255.0);
    out.direction = Clamp(args.Int(2), -1, 1);
    out.blend = Clamp(args.Int(3), 0, 3);
    return out;
}

// Moves a step s from the pixel to its target, per direction (fixed for the whole scan, so
// that the compiler drops the tests).
template <bool Lenient, int Direction>
void StepScanIn(float* c, int width, int height, float s) {
    ScanInterior<Lenient>(c, width, height,
                          [=](size_t, size_t, float v, float m, float& newP, float& newQ) {
                              if (PixelLoses(Direction)) newP = Store(static_cast<double>(v) - s);
                              if (TargetGains(Direction)) newQ = Store(static_cast<double>(m) + s);
                          });
}

template <bool Lenient>
void StepScan(float* c, int width, int height, float s, int direction) {
    if (direction < 0)
        StepScanIn<Lenient, -1>(c, width, height, s);
    else if (direction > 0)
        StepScanIn<Lenient, 1>(c, width, height, s);
    else
        StepScanIn<Lenient, 0>(c, width, height, s);
}

// Replaces the pixel and/or its target by their mean, per direction.
template <int Direction>
void AverageScanIn(float* c, int width, int height) {
    ScanInterior<false>(c, width, height,
                        [=](size_t, size_t, float v, float m, float& newP, float& newQ) {
                            const float a = Store((static_cast<double>(v) + m) / 2.0);
                            if (PixelLoses(Direction)) newP = a;
                            if (TargetGains(Direction)) newQ = a;
                        });
}

void AverageScan(float* c, int width, int height, int direction) {
    if (direction < 0)
        AverageScanIn<-1>(c, width, height);
    else if (direction > 0)
        AverageScanIn<1>(c, width, height);
    else
        AverageScanIn<0>(c, width, height);
}

// Searches the grey plane and moves a step on all three colour channels at once, keeping
// the grey plane up to date for the rest of the scan.
template <bool Lenient>
void GreyStepScan(tChannelImage& img, float* k, float s, int direction) {
    float* r = img.Channel(1);
    float* g = img.Channel(2);
    float* b = img.Channel(3);
    const size_t n = img.PixelCount();
    ParallelValues(n, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i < i1; ++i) k[i] = MeanStored(r[i], g[i], b[i]);
    });
    auto shift = [&](size_t i, double delta) {
        r[i] = Store(r[i] + delta);
        g[i] = Store(g[i] + delta);
        b[i] = Store(b[i] + delta);
        return MeanStored(r[i], g[i], b[i]);
    };
    ScanInterior<Lenient>(k, img.Width(), img.Height(),
                          [&](size_t p, size_t q, float, float, float& newP, float& newQ) {
                              if (PixelLoses(direction)) newP = shift(p, -static_cast<double>(s));
                              if (TargetGains(direction)) newQ = shift(q, static_cast<double>(s));
                          });
}

// Keeps the starting luminance when blending, runs the passes, blends. Blending needs
// channels 1 to 3; callers check that.
template <class Passes>
void WithStartBlend(tChannelImage& img, int blend, Passes passes) {
    tPlane lum;
    if (blend != 0) {
        lum = tPlane(img.PixelCount());
        Luminance(img.Channel(1), img.Channel(2), img.Channel(3), img.Width(), img.Height(),
                  lum.data());
    }
    passes();
    // A cancelled run is thrown away: its blend is not worth doing.
    if (blend == 0 || CancelRequested()) return;
    for (int c = 1; c <= img.ChannelCount(); ++c)
        BlendWithBefore(img.Channel(c), lum.data(), img.Width(), img.Height(), blend, 0);
}

// `strength` passes of pass(), with progress after each; a cancel request ends them.
template <class Pass>
void RunPasses(tChannelImage& img, int strength, int blend, Pass pass) {
    WithStartBlend(img, blend, [&] {
        for (int t = 1; t <= strength && !CancelRequested(); ++t) {
            pass();
            ReportProgress(t, strength);
        }
    });
}

enum class tSoften { StepStrict, Average, GreyStrict, GreyLenient, StepLenient };

template <tSoften Kind>
void Soften(tChannelImage& img, const tArgs& args) {
    const tSoftenArgs a = ReadSoftenArgs(args);
    if (img.PixelCount() == 0) return;
    constexpr bool grey = Kind == tSoften::GreyStrict || Kind == tSoften::GreyLenient;
    // The grey members and the luminance blend read channels 1 to 3.
    if ((grey || a.blend != 0) && img.ChannelCount() < 3) return;
    const int w = img.Width(), h = img.Height();
    if constexpr (grey) {
        tPlane greyPlane(img.PixelCount());
        RunPasses(img, a.strength, a.blend, [&] {
            GreyStepScan<Kind == tSoften::GreyLenient>(img, greyPlane.data(), a.step, a.direction);
        });
    } else if (SoftenLanesAvailable()) {
        WithStartBlend(img, a.blend, [&] {
            std::vector<float*> planes;
            for (int c = 1; c <= img.ChannelCount(); ++c) planes.push_back(img.Channel(c));
            tSoftenMove move;
            move.average = Kind == tSoften::Average;
            move.direction = a.direction;
            move.step = a.step;
            move.lenient = Kind == tSoften::StepLenient;
            SoftenPlanesLanes(planes.data(), img.ChannelCount(), w, h, a.strength, move,
                              [](int64_t done, int64_t total) { ReportProgress(done, total); });
        });
    } else {
        // A channel's scans read and write that channel alone, so each channel runs all its
        // passes on a thread of its own; progress counts the passes of every channel.
        WithStartBlend(img, a.blend, [&] {
            const size_t channels = static_cast<size_t>(img.ChannelCount());
            const int64_t total = static_cast<int64_t>(channels) * a.strength;
            int64_t done = 0;
            std::mutex reporting; // reports in the order the passes finish
            ParallelPiecesCallerFirst(
                channels, img.PixelCount() * static_cast<size_t>(a.strength), [&](size_t c, bool) {
                    float* ch = img.Channel(static_cast<int>(c) + 1);
                    for (int t = 1; t <= a.strength; ++t) {
                        if (CancelRequested()) return;
                        if constexpr (Kind == tSoften::Average)
                            AverageScan(ch, w, h, a.direction);
                        else
                            StepScan<Kind == tSoften::StepLenient>(ch, w, h, a.step, a.direction);
                        const std::lock_guard<std::mutex> lock(reporting);
                        ReportProgress(++done, total);
                    }
                });
        });
    }
}

void Blur(tChannelImage& img, const tArgs& args) {
    const int32_t strength = Clamp(args.Int(0), 1, 100);
    const int32_t blend = Clamp(args.Int(1), 0, 3);
    if (img.PixelCount() == 0 || (blend != 0 && img.ChannelCount() < 3)) return;
    RunPasses(img, strength, blend, [&] {
        for (int c = 1; c <= img.ChannelCount(); ++c)
            BoxBlur3x3(img.Channel(c), img.Width(), img.Height());
    });
}

// Horizontal sharpen from the values before the effect; the row ends keep their values.
// A row's results depend on that row alone, so each row goes through a buffer of its own
// and rows run in parallel.
void Sharpen(tChannelImage& img, const tArgs&) {
    const int w = img.Width();
    if (img.PixelCount() == 0 || w < 3) return;
    const size_t sw = static_cast<size_t>(w);
    std::vector<float> buffers(static_cast<size_t>(ParallelThreadLimit()) * sw);
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* ch = img.Channel(c);
        ParallelRows(static_cast<size_t>(img.Height()), sw, [&](size_t y0, size_t y1) {
            float* out = buffers.data() + static_cast<size_t>(ParallelThreadIndex()) * sw;
            for (size_t y = y0; y < y1; ++y) {
                float* src = ch + y * sw;
                SharpenRow(src, out, sw);
                std::copy(out + 1, out + sw - 1, src + 1);
            }
        });
    }
}

using enum tTouch;

const tParams kSoften{tEffectParam::Integer(5, 1, 100, 5), tEffectParam::Real(1, 1, 100, 1),
                      tEffectParam::Integer(0, -1, 1, 0), tEffectParam::Integer(1, 0, 2, 1)};

const tEffectDeclaration kEffects[] = {
    {"SoftenA", kSoften, "idii", WholeImage, Soften<tSoften::StepStrict>},
    {"Blur",
     {tEffectParam::Integer(1, 1, 100, 1), tEffectParam::Integer(1, 0, 2, 1)},
     "ii",
     WholeImage,
     Blur},
    {"Sharpen", {}, "...", WholeImage, Sharpen},
    {"SoftenB", kSoften, "idii", WholeImage, Soften<tSoften::Average>},
    {"SoftenC", kSoften, "idii", WholeImage, Soften<tSoften::GreyStrict>},
    {"SoftenD", kSoften, "idii", WholeImage, Soften<tSoften::GreyLenient>},
    {"SoftenE", kSoften, "idii", WholeImage, Soften<tSoften::StepLenient>},
};

} // namespace

void RegisterFxPack2() {
    RegisterEffects(kEffects);
}

} // namespace lmd
