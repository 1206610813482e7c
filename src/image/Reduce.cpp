/*
 * Shrinks a channel image by the smallest whole factor f that fits the requested limits. Each
 * output pixel is the double-precision mean of its f x f source block. ReduceImage writes every
 * channel of a new image, while ReduceToBitmap turns each reduced row of the first three channels
 * straight into bytes. Both share ReductionFactor and ReduceRow and split the output rows across
 * ParallelChunks. Each chunk has its own column buffer, reused for every row and channel it
 * handles. When f is 1, both simply copy.
 */
#include "Reduce.h"

#include "../foundation/Parallel.h"
#include "PixelRows.h"

#include <algorithm>
#include <vector>

namespace lmd {

namespace {

// For a 1000 x 600 image limited to 300 x 300: f = 3 still gives 334 columns, so f = 4 is chosen,
// giving 250 x 150.
int ReductionFactor(int w, int h, int maxWidth, int maxHeight) {
    // A limit of 0 or less counts as 1, so some f always satisfies the loop.
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    int f = 1;
    while ((w + f - 1) / f > maxWidth || (h + f - 1) / f > maxHeight) ++f;
    return f;
}

// Output row oy of one channel: the block's rows summed column by column (a loop the compiler
// vectorises), then each output pixel sums its f columns.
void ReduceRow(const float* src, int w, int h, int f, size_t oy, std::vector<double>& columns,
               float* line) {
    const int rw = (w + f - 1) / f;
    const int top = static_cast<int>(oy) * f;
    // The last block row can be short. With h = 10 and f = 4, output row 2 covers source rows 8
    // and 9 only.
    const int bottom = std::min(h, top + f);
    // Resets the buffer, which is shared across calls.
    columns.assign(static_cast<size_t>(w), 0.0);
    for (int y = top; y < bottom; ++y) {
        const float* row = src + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) columns[static_cast<size_t>(x)] += row[x];
    }
    for (int ox = 0; ox < rw; ++ox) {
        const int x0 = ox * f, x1 = std::min(w, x0 + f);
        double sum = 0.0;
        for (int x = x0; x < x1; ++x) sum += columns[static_cast<size_t>(x)];
        // Dividing by the block's real area makes an edge block of 2 x 2 pixels the mean of those
        // 4 pixels, not a sum over 16.
        line[ox] = static_cast<float>(sum / (static_cast<double>(x1 - x0) * (bottom - top)));
    }
}

} // namespace

std::unique_ptr<tChannelImage> ReduceImage(const tChannelImage& source, int maxWidth,
                                           int maxHeight) {
    const int w = source.Width(), h = source.Height();
    const int f = ReductionFactor(w, h, maxWidth, maxHeight);
    const int rw = (w + f - 1) / f, rh = (h + f - 1) / f;
    auto out = std::make_unique<tChannelImage>(rw, rh, source.ChannelCount());
    // Here rw = w and rh = h, so the new image already matches the source.
    if (f == 1) {
        out->CopyFrom(source);
        return out;
    }
    const int channels = source.ChannelCount();
    // All channels in one parallel loop over the output rows.
    ParallelChunks(static_cast<size_t>(rh), 8, static_cast<size_t>(w) * f * channels,
                   [&](size_t y0, size_t y1) {
                       std::vector<double> columns;
                       for (size_t oy = y0; oy < y1; ++oy)
                           for (int c = 1; c <= channels; ++c)
                               ReduceRow(source.Channel(c), w, h, f, oy, columns,
                                         out->Channel(c) + oy * static_cast<size_t>(rw));
                   });
    return out;
}

void ReduceToBitmap(const tChannelImage& source, int maxWidth, int maxHeight, tBitmap24& bitmap) {
    const int w = source.Width(), h = source.Height();
    // With fewer than three channels or an empty source, the bitmap becomes 0 x 0.
    if (source.ChannelCount() < 3 || w <= 0 || h <= 0) {
        bitmap.SetSize(0, 0);
        return;
    }
    const int f = ReductionFactor(w, h, maxWidth, maxHeight);
    if (f == 1) {
        source.SaveToBitmap(bitmap);
        return;
    }
    const int rw = (w + f - 1) / f, rh = (h + f - 1) / f;
    bitmap.SetSize(rw, rh);
    // Each output row is reduced into three small rows and made bytes at once: no reduced
    // image in between.
    ParallelChunks(
        static_cast<size_t>(rh), 8, static_cast<size_t>(w) * f * 3, [&](size_t y0, size_t y1) {
            std::vector<double> columns;
            // Three rows of rw floats per chunk. Each chunk writes only its own bitmap rows.
            std::vector<float> lines(static_cast<size_t>(rw) * 3);
            float* r = lines.data();
            float* g = r + rw;
            float* b = g + rw;
            for (size_t oy = y0; oy < y1; ++oy) {
                ReduceRow(source.Channel(1), w, h, f, oy, columns, r);
                ReduceRow(source.Channel(2), w, h, f, oy, columns, g);
                ReduceRow(source.Channel(3), w, h, f, oy, columns, b);
                PlanesToBgr(r, g, b, static_cast<size_t>(rw), bitmap.Row(static_cast<int>(oy)));
            }
        });
}

} // namespace lmd
