// The five stock effects: saving a copy of the image to the stock, deleting, swapping and
// restoring entries, and blending an entry back into the image with twelve modes. The stock's
// storage lives with the engine (engine/Stock.h).
#include "FxStock.h"

#include "FxPackUtils.h"

#include "../engine/Stock.h"

#include <algorithm>
#include <cstring>

namespace lmd {

namespace {

// The list index of the entry an invocation names, or 0 when there is none: the position
// argument k when the line gave it, otherwise the newest entry.
int StockIndex(const tArgs& args, size_t k) {
    const long long count = StockCount();
    const long long index = args.Count() > k ? count - args.Int(k) + 1 : count;
    return index >= 1 && index <= count ? static_cast<int>(index) : 0;
}

bool SameShape(const tChannelImage& a, const tChannelImage& b) {
    return a.ChannelCount() == b.ChannelCount() && a.Width() == b.Width() &&
           a.Height() == b.Height();
}

void SaveToStock(tChannelImage& image, const tArgs&) {
    if (image.ChannelCount() == 0) return;
    auto copy =
        std::make_unique<tChannelImage>(image.Width(), image.Height(), image.ChannelCount());
    copy->CopyFrom(image);
    Stock().Add(std::move(copy));
}

void DeleteStockImage(tChannelImage&, const tArgs& args) {
    if (const int index = StockIndex(args, 0)) Stock().Delete(index);
}

void SwapStockImage(tChannelImage& image, const tArgs& args) {
    const int index = StockIndex(args, 0);
    if (!index) return;
    tChannelImage& entry = *Stock().Get(index);
    if (entry.ChannelCount() < 1 || !SameShape(entry, image)) return;
    for (int c = 1; c <= image.ChannelCount(); ++c)
        std::swap_ranges(image.Channel(c), image.Channel(c) + image.PixelCount(), entry.Channel(c));
}

void RestoreStockImage(tChannelImage& image, const tArgs& args) {
    const int index = StockIndex(args, 0);
    if (!index) return;
    const tChannelImage& entry = *Stock().Get(index);
    if (entry.ChannelCount() < 1 || !SameShape(entry, image)) return;
    image.CopyFrom(entry);
}

void BlendWithStock(tChannelImage& image, const tArgs& args) {
    const int32_t mode = Clamp(args.Int(0), 1, 12);
    const float t = Store(ClampKeepNaN(args.Real(1), 0.0, 1.0));
    const int index = StockIndex(args, 2);
    if (!index) return;
    tChannelImage& entry = *Stock().Get(index);
    if (!SameShape(entry, image)) return;
    const int w = image.Width(), h = image.Height();

    if (mode == 9 || mode == 10) {
        if (entry.ChannelCount() < 3) return;
        tChannelImage lum(w, h, 1);
        Luminance(entry.Channel(1), entry.Channel(2), entry.Channel(3), w, h, lum.Channel(1));
        for (int c = 1; c <= image.ChannelCount(); ++c) {
            if (mode == 9)
                BlendGrey(lum.Channel(1), image.Channel(c), w, h, t);
            else
                BlendNegGrey(lum.Channel(1), image.Channel(c), w, h, t);
        }
        return;
    }
    for (int c = 1; c <= image.ChannelCount(); ++c) {
        float* a = image.Channel(c);
        float* b = entry.Channel(c);
        switch (mode) {
        case 1:
            BlendMix(a, b, w, h, t);
            break;
        case 2:
            BlendMultiply(a, b, w, h, t);
            break;
        case 3:
            BlendLight(a, b, w, h, t, 0);
            break;
        case 4:
            BlendLight(a, b, w, h, t, 1);
            break;
        // The entry is the base and the working image the layer; the working image is written.
        case 5:
            BlendLightUnder(b, a, w, h, t, 1);
            break;
        case 6:
            BlendLightUnder(b, a, w, h, t, 0);
            break;
        case 7:
            BlendMax(a, b, w, h, t);
            break;
        case 8:
            BlendMin(a, b, w, h, t);
            break;
        case 11:
            BlendAdd(a, b, w, h, t);
            break;
        case 12:
            BlendSubtract(a, b, w, h, t);
            break;
        default:
            break;
        }
    }
}

// A position counts from the newest entry and must be the only argument (the last, for
// BlendWithStock); with any other count the newest entry is meant.
const tEffectParam kPosition = tEffectParam::Integer(1, 1, 99999, 1);

const tEffectDeclaration kStockEffects[] = {
    {"SaveToStock", {}, "...", tTouch::WholeImage, SaveToStock},
    {"DeleteStockImage", {kPosition}, "[i]...", tTouch::WholeImage, DeleteStockImage},
    {"SwapStockImage", {kPosition}, "[i]...", tTouch::WholeImage, SwapStockImage},
    {"RestoreStockImage", {kPosition}, "[i]...", tTouch::WholeImage, RestoreStockImage},
    {"BlendWithStock",
     {tEffectParam::Integer(1, 1, 4, 1), tEffectParam::Real(0.5, 0, 1, 0.5), kPosition},
     "id[i]...",
     tTouch::WholeImage,
     BlendWithStock},
};

} // namespace

void RegisterStockEffects() {
    RegisterEffects(kStockEffects);
}

} // namespace lmd
