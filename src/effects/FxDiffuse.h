// Diffuse4 on 512-bit vectors (only when Vectors512()).
#pragma once

namespace lmd {

// Every value of each plane becomes the sum of four quarters of running averages
// a := 0.9 a + 0.1 v (double precision, stored as floats, starting from 1) that reach it down
// its column, up its column, left to right and right to left along its row, added in that
// order and rounded to float after each addition. The columns' scans run on eight columns per
// vector, the rows' on sixteen rows at once; planes in turn, their strips of columns and
// groups of rows shared among the threads.
void Diffuse4Lanes(float* const* planes, int count, int width, int height);

} // namespace lmd
