/*
 * Keeps a process-wide list of image copies, and the effects that save, delete, swap, restore and
 * blend them against the working image. StockIndex turns a position counted from the newest entry
 * into a list index, and each effect does nothing when the entry is missing or shaped unlike the
 * image. tStockUndo records the list when a cancellable command starts, and Restore puts it back.
 */
#include "uStock.h"

#include "../effects/FxPackUtils.h"

#include <algorithm>
#include <cstring>

namespace lmd {

tObjList<tChannelImage>& Stock() {
    static tObjList<tChannelImage> stock;
    return stock;
}

void ClearStock() {
    Stock().Clear();
}
int StockCount() {
    return Stock().Count();
}
const tChannelImage* StockItem(int n) {
    return Stock().Get(n);
}

tStockUndo::tStockUndo(bool keepCopies) : count_(StockCount()), copies_(keepCopies) {
    if (!copies_) return;
    while (StockCount() > 0) kept_.push_back(Stock().Extract(1));
    for (const auto& entry : kept_) {
        auto copy =
            std::make_unique<tChannelImage>(entry->Width(), entry->Height(), entry->ChannelCount());
        copy->CopyFrom(*entry);
        Stock().Add(std::move(copy));
    }
}

void tStockUndo::Restore() {
    // In copy mode, whatever the command left is discarded and the kept originals return.
    // Otherwise only entries appended after construction are dropped, so a deletion or swap is not
    // undone by this branch.
    if (copies_) {
        Stock().Clear();
        for (auto& entry : kept_) Stock().Add(std::move(entry));
        kept_.clear();
        return;
    }
    if (StockCount() > count_) Stock().SetCount(count_);
}

bool LinesChangeStockEntries(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // With no comma, find yields npos and the whole line is the name; for example
        // "SwapStockImage,2" gives "SwapStockImage".
        const std::string name = line.substr(0, line.find(','));
        if (name == "DeleteStockImage" || name == "SwapStockImage") return true;
    }
    return false;
}

namespace {

// The list index of the entry an invocation names, or 0 when there is none. With exactly
// `positionArg` arguments the last one is the position (it must be an integer); with any
// other count the newest entry is meant.
int StockIndex(const tParams& params, size_t positionArg) {
    // Computed in long long so that a position near the int32 limits cannot overflow. With 5
    // entries, position 1 gives index 5 (the newest) and position 5 gives 1, while position 0 or 6
    // falls outside the list and yields 0.
    const long long count = StockCount();
    long long index = count;
    if (params.size() == positionArg) {
        int32_t position;
        if (!GetInt(params[positionArg - 1], position)) return 0;
        index = count - position + 1;
    }
    return index >= 1 && index <= count ? static_cast<int>(index) : 0;
}

bool SameShape(const tChannelImage& a, const tChannelImage& b) {
    return a.ChannelCount() == b.ChannelCount() && a.Width() == b.Width() &&
           a.Height() == b.Height();
}

void SaveToStock(tChannelImage& image, const tParams&) {
    // An image without channels is not stored.
    if (image.ChannelCount() == 0) return;
    auto copy =
        std::make_unique<tChannelImage>(image.Width(), image.Height(), image.ChannelCount());
    copy->CopyFrom(image);
    Stock().Add(std::move(copy));
}

void DeleteStockImage(tChannelImage&, const tParams& params) {
    if (const int index = StockIndex(params, 1)) Stock().Delete(index);
}

void SwapStockImage(tChannelImage& image, const tParams& params) {
    const int index = StockIndex(params, 1);
    if (!index) return;
    tChannelImage& entry = *Stock().Get(index);
    if (entry.ChannelCount() < 1 || !SameShape(entry, image)) return;
    // Exchanges the pixel values in place, so the entry then holds the former working image and no
    // planes are allocated.
    for (int c = 1; c <= image.ChannelCount(); ++c)
        std::swap_ranges(image.Channel(c), image.Channel(c) + image.PixelCount(), entry.Channel(c));
}

void RestoreStockImage(tChannelImage& image, const tParams& params) {
    const int index = StockIndex(params, 1);
    if (!index) return;
    const tChannelImage& entry = *Stock().Get(index);
    if (entry.ChannelCount() < 1 || !SameShape(entry, image)) return;
    image.CopyFrom(entry);
}

void BlendWithStock(tChannelImage& image, const tParams& params) {
    int32_t mode;
    double amount;
    // Mode and amount are required, and a third argument, when present, is the position.
    // Out-of-range values are pulled in: mode 15 becomes 12 (Subtract) and amount 1.7 becomes 1.
    if (params.size() < 2 || !GetInt(params[0], mode) || !GetReal(params[1], amount)) return;
    mode = std::clamp(mode, 1, 12);
    if (amount < 0) amount = 0;
    if (amount > 1) amount = 1;
    const float t = static_cast<float>(amount);
    const int index = StockIndex(params, 3);
    if (!index) return;
    tChannelImage& entry = *Stock().Get(index);
    if (!SameShape(entry, image)) return;
    const int w = image.Width(), h = image.Height();

    // Both grayscale modes build one luminance plane from the entry's first three channels and
    // blend it into every channel of the image.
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
    // Each image channel is paired with the entry channel of the same number; SameShape has
    // already ensured the channel counts match.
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

} // namespace

void RegisterStockEffects() {
    // One position description, shared by the three effects that name a single entry.
    const tParams position{tEffectParam::Integer(1, 1, 99999, 1)};
    RegisterEffect("SaveToStock", SaveToStock, {});
    RegisterEffect("DeleteStockImage", DeleteStockImage, position);
    RegisterEffect("SwapStockImage", SwapStockImage, position);
    RegisterEffect("RestoreStockImage", RestoreStockImage, position);
    RegisterEffect("BlendWithStock", BlendWithStock,
                   {tEffectParam::Integer(1, 1, 4, 1), tEffectParam::Real(0.5, 0, 1, 0.5),
                    tEffectParam::Integer(1, 1, 99999, 1)});
}

} // namespace lmd
