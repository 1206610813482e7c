/*
 * Shrinks a channel image by one whole-number factor so that it fits within a maximum width and
 * height. Each factor-by-factor block of source pixels is averaged into one output pixel. Maximum
 * sizes below 1 are treated as 1, and a factor of 1 returns a plain copy.
 */
#include "uReduce.h"

#include "../foundation/uParallel.h"

#include <algorithm>
#include <vector>

namespace lmd {

std::unique_ptr<tChannelImage> ReduceImage(const tChannelImage& source, int maxWidth,
                                           int maxHeight) {
    const int w = source.Width(), h = source.Height();
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    // f is the smallest factor whose rounded-up sizes fit. For example, fitting 1000 x 600 into
    // 300 x 300 gives f = 4 and a 250 x 150 result.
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
        ParallelChunks(
            static_cast<size_t>(rh), 1, static_cast<size_t>(w) * f, [&](size_t y0, size_t y1) {
                std::vector<double> sums(static_cast<size_t>(rw));
                for (size_t oy = y0; oy < y1; ++oy) {
                    std::fill(sums.begin(), sums.end(), 0.0);
                    const int top = static_cast<int>(oy) * f;
                    const int bottom = std::min(h, top + f);
                    for (int y = top; y < bottom; ++y) {
                        const float* row = src + static_cast<size_t>(y) * w;
                        for (int x = 0; x < w; ++x) sums[static_cast<size_t>(x / f)] += row[x];
                    }
                    for (int ox = 0; ox < rw; ++ox) {
                        // Blocks on the right and bottom edges can be partial, so each is divided
                        // by its real pixel count. With w = 10 and f = 4, the last column of
                        // blocks covers 2 pixels.
                        const int cols = std::min(w, (ox + 1) * f) - ox * f;
                        dst[oy * static_cast<size_t>(rw) + static_cast<size_t>(ox)] =
                            static_cast<float>(sums[static_cast<size_t>(ox)] /
                                               (static_cast<double>(cols) * (bottom - top)));
                    }
                }
            });
    }
    return out;
}

} // namespace lmd
