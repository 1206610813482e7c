// Laser on 512-bit vectors (only when Vectors512()).
#pragma once

namespace lmd {

// Running sums of the luminance (0.3 R + 0.59 G + 0.11 B stored and limited to 0 ... 1) along
// every row in both directions and every column in both directions mark the pixel where they
// pass min(W, H) / 20 and start again from 0; every channel of the three is multiplied by its
// pixel's count of marks (C M + 0). The rows' scans run sixteen rows at once, the columns'
// sixteen columns per vector in strips shared among the threads; the marks are a plane of
// bytes and the luminance is worked out again where it is needed rather than kept.
void LaserLanes(float* const* channels, int width, int height);

} // namespace lmd
