// Conversions between interleaved 8-bit pixels and the three float planes of a channel image,
// one run of pixels at a time. They give exactly the values of ByteToChannel and ChannelToByte;
// the four-byte forms (blue, green, red, one unused byte) are the fast ones, since the codec
// libraries can read and write that layout directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lmd {

// n pixels of four bytes (blue, green, red, unused) to red, green and blue values.
void BgrxToPlanes(const uint8_t* src, size_t n, float* r, float* g, float* b);
// n pixels of three bytes (blue, green, red) to red, green and blue values.
void BgrToPlanes(const uint8_t* src, size_t n, float* r, float* g, float* b);
// n pixels to four bytes each (blue, green, red, then 0).
void PlanesToBgrx(const float* r, const float* g, const float* b, size_t n, uint8_t* dst);
// n pixels to three bytes each (blue, green, red).
void PlanesToBgr(const float* r, const float* g, const float* b, size_t n, uint8_t* dst);

} // namespace lmd
