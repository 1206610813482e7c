#include "Reduce.h"

#include "../foundation/Parallel.h"

#include <algorithm>
#include <vector>

namespace lmd {

std::unique_ptr<tChannelImage> ReduceImage(const tChannelImage& source, int maxWidth,
                                           int maxHeight) {
    const int w = source.Width(), h = source.Height();
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    int f = 1;
    while ((w + f - 1) / f > maxWidth || (h + f - 1) / f > maxHeight) ++f;
    const int rw = (w + f - 1) / f, rh = (h + f - 1) / f;
    auto out = std::make_unique<tChannelImage>(rw, rh, source.ChannelCount());
    if (f == 1) {
        out->CopyFrom(source);
        return out;
    }
    for (int c = 1; c <= source.ChannelCount(); ++c) {
        const float* src = source.Channel(c);
        float* dst = out->Channel(c);
        ParallelChunks(static_cast<size_t>(rh), 8, static_cast<size_t>(w) * f,
                       [&](size_t y0, size_t y1) {
                           // The block's rows summed column by column (a loop the compiler
                           // vectorises), then each output pixel sums its f columns.
                           std::vector<double> columns(static_cast<size_t>(w));
                           for (size_t oy = y0; oy < y1; ++oy) {
                               const int top = static_cast<int>(oy) * f;
                               const int bottom = std::min(h, top + f);
                               std::fill(columns.begin(), columns.end(), 0.0);
                               for (int y = top; y < bottom; ++y) {
                                   const float* row = src + static_cast<size_t>(y) * w;
                                   for (int x = 0; x < w; ++x)
                                       columns[static_cast<size_t>(x)] += row[x];
                               }
                               float* line = dst + oy * static_cast<size_t>(rw);
                               for (int ox = 0; ox < rw; ++ox) {
                                   const int x0 = ox * f, x1 = std::min(w, x0 + f);
                                   double sum = 0.0;
                                   for (int x = x0; x < x1; ++x)
                                       sum += columns[static_cast<size_t>(x)];
                                   line[ox] = static_cast<float>(
                                       sum / (static_cast<double>(x1 - x0) * (bottom - top)));
                               }
                           }
                       });
    }
    return out;
}

} // namespace lmd
