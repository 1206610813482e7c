// Sketch: a pencil-style line drawing, from the luminance (grey) or from each colour channel,
// optionally blended onto the image as it was before the effect.
#include "FxPackUtils.h"
#include "FxSketch.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"

namespace lmd {

namespace {

// Draws from source plane s into the drawing plane d (all 0 on entry). Flat areas come out 1.
void Draw(int method, const float* s, int w, int h, float* d) {
    switch (method) {
    case 0:
        AddEdgeLight(s, w, h, d);
        break;
    case 1:
        AddNeighbourDifferences(s, w, h, d);
        RampPower4(d, w, h);
        break;
    default:
        AddDropToLowest(s, w, h, d);
        InverseRamp5(d, w, h);
        break;
    }
}

// Arguments: method 0 ... 2, colour (0 grey drawing, 1 one drawing per channel), blend with
// the image before the effect (0 none, 1 add, 2 multiply, 3 mask).
void SketchA(tChannelImage& img, const tArgs& args) {
    const int32_t method = Clamp(args.Int(0), 0, 2);
    const int32_t colour = Clamp(args.Int(1), 0, 1);
    const int32_t blend = Clamp(args.Int(2), 0, 3);
    if (img.ChannelCount() < 3) return;

    const int w = img.Width(), h = img.Height();
    if (colour == 0 && method == 1 && img.ChannelCount() == 3) {
        float* channels[3] = {img.Channel(1), img.Channel(2), img.Channel(3)};
        SketchNeighboursGrey(channels, w, h, blend);
        return;
    }
    tChannelImage before;
    if (blend != 0) {
        before.SetSize(w, h, 3);
        before.CopyFrom(img);
    }

    if (colour == 0) {
        tChannelImage lum(w, h, 1);
        Luminance(img.Channel(1), img.Channel(2), img.Channel(3), w, h, lum.Channel(1));
        tChannelImage drawing(w, h, 1);
        Draw(method, lum.Channel(1), w, h, drawing.Channel(1));
        img.FillFromFirstChannel(drawing);
    } else {
        tChannelImage drawing(w, h, 3);
        for (int c = 1; c <= 3; ++c) Draw(method, img.Channel(c), w, h, drawing.Channel(c));
        img.CopyFrom(drawing);
    }

    if (blend == 0) return;
    // The image before the effect is the base; the drawing is what is blended onto it.
    for (int c = 1; c <= 3; ++c) BlendWithBefore(before.Channel(c), img.Channel(c), w, h, blend, 1);
    img.CopyFrom(before);
}

// The template's blend range stops at 1; the routine takes blends up to 3.
const tEffectDeclaration kEffects[] = {
    {"SketchA",
     {tEffectParam::Integer(0, 0, 2, 0), tEffectParam::Integer(0, 0, 1, 0),
      tEffectParam::Integer(0, 0, 1, 0)},
     "iii",
     tTouch::WholeImage,
     SketchA},
};

} // namespace

void RegisterFxPack5() {
    RegisterEffects(kEffects);
}

} // namespace lmd
