// Small copies of a picture for previews and thumbnails.
#pragma once

#include "uBitmap.h"

#include <memory>

namespace lmd {

// A copy no wider than maxWidth and no higher than maxHeight: each pixel the mean of a square
// block of f x f source pixels (the blocks at the right and bottom edges may be smaller), f
// the smallest whole factor that fits. A picture that fits already is copied unchanged.
std::unique_ptr<tChannelImage> ReduceImage(const tChannelImage& source, int maxWidth,
                                           int maxHeight);
// The bytes of ReduceImage's copy (the first three channels), made row by row without the
// reduced channels in between: for showing a large picture.
void ReduceToBitmap(const tChannelImage& source, int maxWidth, int maxHeight, tBitmap24& bitmap);

} // namespace lmd
