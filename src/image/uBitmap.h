// The float channel image every effect works on, and the 24-bit bitmap it is converted from
// and to. Channel values are 32-bit floats, row-major from the top-left pixel; 0.0 stands for
// byte 0 and 1.0 for byte 255. Channels 1, 2, 3 are red, green, blue.
#pragma once

#include "../foundation/uBase.h"
#include "Plane.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lmd {

// A channel is the image's own storage: writing through it changes the image.
using pChannel = float*;

// 24-bit bitmap: rows top to bottom, three bytes per pixel in the order blue, green, red,
// no row padding.
class tBitmap24 {
public:
    tBitmap24() = default;
    tBitmap24(int width, int height) { SetSize(width, height); }
    // Contents are undefined after a resize.
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t Stride() const { return static_cast<size_t>(width_) * 3; }
    uint8_t* Row(int y) { return data_.get() + Stride() * static_cast<size_t>(y); }
    const uint8_t* Row(int y) const { return data_.get() + Stride() * static_cast<size_t>(y); }
    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    size_t ByteCount() const { return Stride() * static_cast<size_t>(height_); }

private:
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<uint8_t[]> data_;
};

class tChannelImage : public tBase {
public:
    tChannelImage() = default;
    tChannelImage(int width, int height, int channelCount) { SetSize(width, height, channelCount); }

    // Discards all channels and creates channelCount planes of width x height zeros.
    void SetSize(int width, int height, int channelCount);
    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t PixelCount() const { return pixels_; }
    int ChannelCount() const { return static_cast<int>(channels_.size()); }
    // Channel n, 1 <= n <= ChannelCount (the caller guarantees the range).
    pChannel Channel(int n) { return channels_[static_cast<size_t>(n - 1)].data(); }
    const float* Channel(int n) const { return channels_[static_cast<size_t>(n - 1)].data(); }

    // Requires the image sized to the bitmap with three channels.
    void LoadFromBitmap(const tBitmap24& bitmap);
    // Requires at least three channels; channels beyond the third are ignored.
    void SaveToBitmap(tBitmap24& bitmap) const;
    // Copies every channel when the channel counts agree; otherwise does nothing.
    void CopyFrom(const tChannelImage& source);
    // Copies source channel 1 into every channel; does nothing for a source without channels.
    void FillFromFirstChannel(const tChannelImage& source);
    void ClampAll(float limit);
    void ZeroAll();
    // Makes this image a window onto pixels first ... first + count - 1 of every channel of
    // `source`, as one row of `count` pixels: writing through it writes the source. The
    // window must not outlive the source's storage.
    void ViewPixels(tChannelImage& source, size_t first, size_t count);

private:
    int width_ = -1;
    int height_ = -1;
    size_t pixels_ = 0;
    std::vector<tPlane> channels_;
};

// Byte to channel value: byte / 255 in extended precision, rounded to a float.
float ByteToChannel(uint8_t b);
// Channel value to byte: v * 255 rounded half to even, limited to 0 ... 255 (NaN gives 0).
uint8_t ChannelToByte(float v);

} // namespace lmd
