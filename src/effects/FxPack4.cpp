// Picture frame: darkens or lightens the image towards its edges with a soft mask shaped as a
// circle, an ellipse or a rectangle around the pixel (W div 2, H div 2).
#include "FxPackUtils.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"
#include "../foundation/Parallel.h"

namespace lmd {

namespace {

// Arguments: shape (0 circle, 1 ellipse, 2 rectangle), colour (0 black, 1 white), sharpness
// (the ramp is raised to the power 2^sharpness).
void FrameA(tChannelImage& img, const tArgs& args) {
    const int32_t shape = Clamp(args.Int(0), 0, 2);
    const int32_t colour = Clamp(args.Int(1), 0, 1);
    const int32_t sharpness = Clamp(args.Int(2), 0, 8);

    const int w = img.Width(), h = img.Height();
    // The half sizes divide the pixel offsets: below 2 pixels they would be 0.
    if (w < 2 || h < 2) return;
    const int hw = w / 2, hh = h / 2;

    tChannelImage mask(w, h, 1);
    float* t = mask.Channel(1);
    switch (shape) {
    case 0:
        AddRadialRamp(t, w, h, hw, hh, static_cast<float>(hw < hh ? hw : hh), sharpness);
        break;
    case 1:
        AddEllipticRamp(t, w, h, hw, hh, static_cast<float>(hw), static_cast<float>(hh), sharpness);
        break;
    default:
        AddFrameRamp(t, w, h, hw, hh, static_cast<float>(hw), static_cast<float>(hh), sharpness);
        break;
    }

    const size_t n = img.PixelCount();
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        ParallelValues(n, [&](size_t i0, size_t i1) {
            if (colour == 0) {
                for (size_t i = i0; i < i1; ++i) {
                    const float k = static_cast<float>(1.0 - t[i]);
                    p[i] = static_cast<float>(static_cast<double>(p[i]) * k);
                }
            } else {
                for (size_t i = i0; i < i1; ++i)
                    p[i] = static_cast<float>(static_cast<double>(p[i]) + t[i]);
            }
        });
    }
}

const tEffectDeclaration kEffects[] = {
    {"FrameA",
     {tEffectParam::Integer(0, 0, 2, 0), tEffectParam::Integer(0, 0, 1, 0),
      tEffectParam::Integer(0, 0, 8, 4)},
     "iii",
     tTouch::WholeImage,
     FrameA},
};

} // namespace

void RegisterFxPack4() {
    RegisterEffects(kEffects);
}

} // namespace lmd
