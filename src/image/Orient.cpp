// Turning stored pictures upright by their orientation value.
#include "CodecDetail.h"

#include <cstring>

namespace lmd::codec {

// Builds the output by fetching, for each output pixel, its source pixel. Orientations 5 to 8 swap
// width and height, and any value outside 2 to 8 copies the picture unchanged. With orientation 6
// and a 4 x 3 source, the output is 3 x 4, and output (0,0) reads source (0,2).
tBitmap24 Orient(const tBitmap24& src, int orientation) {
    const int w = src.Width(), h = src.Height();
    const bool swap = orientation >= 5;
    tBitmap24 out(swap ? h : w, swap ? w : h);
    for (int oy = 0; oy < out.Height(); ++oy) {
        uint8_t* row = out.Row(oy);
        for (int ox = 0; ox < out.Width(); ++ox) {
            int sx = ox, sy = oy;
            switch (orientation) {
            case 2:
                sx = w - 1 - ox;
                break;
            case 3:
                sx = w - 1 - ox, sy = h - 1 - oy;
                break;
            case 4:
                sy = h - 1 - oy;
                break;
            case 5:
                sx = oy, sy = ox;
                break;
            case 6:
                sx = oy, sy = h - 1 - ox;
                break;
            case 7:
                sx = w - 1 - oy, sy = h - 1 - ox;
                break;
            case 8:
                sx = w - 1 - oy, sy = ox;
                break;
            default:
                break;
            }
            // Pixels are three bytes wide, so x is scaled by 3 as a size_t to avoid int overflow
            // on long rows.
            std::memcpy(row + 3 * static_cast<size_t>(ox),
                        src.Row(sy) + 3 * static_cast<size_t>(sx), 3);
        }
    }
    return out;
}

} // namespace lmd::codec
