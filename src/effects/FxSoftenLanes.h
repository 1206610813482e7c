// The softening scans of the colour-by-colour members on 512-bit vectors: sixteen rows at once,
// one per lane, each three columns behind the row above, so that every lane does exactly what
// the plain raster scan does at its pixel (see FxSoftenScan.h for why three columns suffice).
//
// Rows travel through the scan in a skewed layout: band b holds rows 16b ... 16b + 15, and its
// entry t holds, in lane k, row 16b + k at column t - 3k. One vector load then gives every lane
// the column it needs next, and a value leaving one lane's 3 x 3 window is handed to the lane
// below in a register. The passes of one plane follow each other two bands apart through a
// small ring of such bands: pass p + 1 works on band b - 2 while pass p works on band b, which
// touch no common row, so the scans of several passes (and planes) overlap in the processor
// and a plane is transposed into the layout and back once for all of them.
#pragma once

#include <cstdint>
#include <functional>

namespace lmd {

// The move of a softening pass: a step (the pixel loses `step`, its target gains it) or the
// mean of the two; direction 0 changes both, -1 only the pixel, 1 only the target. Lenient
// scans take the last of equal lowest neighbours, strict ones the first and only when it is
// lower than the pixel.
struct tSoftenMove {
    bool average = false;
    int direction = 0;
    float step = 0.0f; // positive: a step of 0 would tell zeros of both signs apart
    bool lenient = false;
};

// True when the processor has the 512-bit vectors the scan needs and the wide vector kernels
// are allowed.
bool SoftenLanesAvailable();

// `passes` in-place softening scans of each of `count` planes (width x height), the same
// results as running the plain raster scan `passes` times on each plane. The work of all the
// planes is shared among the threads: a plane's passes may be split between two threads, the
// second following the first a few bands behind. progress(done, total) is called, one call at
// a time, as bands are finished. A cancel request stops the scans (the planes are then left
// part way). Planes narrower or lower than 3 are left as they are.
void SoftenPlanesLanes(float* const* planes, int count, int width, int height, int passes,
                       const tSoftenMove& move,
                       const std::function<void(int64_t done, int64_t total)>& progress);

} // namespace lmd
