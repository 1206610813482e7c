// SketchA's grey drawing from neighbour differences, row by row.
#pragma once

namespace lmd {

// The three channels become the drawing made from their luminance (0.3 R + 0.59 G + 0.11 B
// stored, limited to 0 ... 1): the differences to the right, left, lower and upper neighbour
// added to 0, then (1 - min(5 d, 1))^4, blended onto the channels as they were (blend 0 none,
// 1 add, 2 multiply, 3 mask). Worked out a few rows at a time, the luminance of three rows in
// hand, so that neither the luminance nor the drawing needs a plane of its own; chunks of rows
// on any thread. 512-bit vectors where Vectors512() allows.
void SketchNeighboursGrey(float* const* channels, int width, int height, int blend);

} // namespace lmd
