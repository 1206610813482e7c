#include "uBitmap.h"

#include "../foundation/uParallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace lmd {

namespace {

const std::array<float, 256>& ByteTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = static_cast<float>(static_cast<long double>(b) / 255.0L);
        return t;
    }();
    return table;
}

// Adding and subtracting 1.5 * 2^52 rounds a double in 0 ... 2^51 to the nearest integer
// with halves to even (the default rounding mode), like nearbyint but vectorisable.
constexpr double kRoundMagic = 6755399441055744.0;

inline uint8_t ToByte(float v) {
    double x = static_cast<double>(v) * 255.0;
    if (!(x > 0.0)) return 0; // negatives and NaN
    if (x >= 255.0) return 255;
    return static_cast<uint8_t>(static_cast<int>((x + kRoundMagic) - kRoundMagic));
}

} // namespace

float ByteToChannel(uint8_t b) {
    return ByteTable()[b];
}

uint8_t ChannelToByte(float v) {
    return ToByte(v);
}

void tBitmap24::SetSize(int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative bitmap size");
    const size_t bytes = static_cast<size_t>(width) * 3 * static_cast<size_t>(height);
    if (bytes != ByteCount() || !data_)
        data_ = std::make_unique_for_overwrite<uint8_t[]>(bytes ? bytes : 1);
    width_ = width;
    height_ = height;
}

void tChannelImage::SetSize(int width, int height, int channelCount) {
    if (width < 0 || height < 0 || channelCount < 0)
        throw std::invalid_argument("negative image size");
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    channels_.clear();
    width_ = width;
    height_ = height;
    pixels_ = pixels;
    channels_.reserve(static_cast<size_t>(channelCount));
    for (int c = 0; c < channelCount; ++c) channels_.emplace_back(pixels);
}

void tChannelImage::LoadFromBitmap(const tBitmap24& bitmap) {
    const std::array<float, 256>& table = ByteTable();
    float* r = Channel(1);
    float* g = Channel(2);
    float* b = Channel(3);
    const size_t w = static_cast<size_t>(width_);
    ParallelRanges(static_cast<size_t>(height_), w * 3, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            const uint8_t* row = bitmap.Row(static_cast<int>(y));
            const size_t i0 = y * w;
            for (size_t x = 0; x < w; ++x) {
                b[i0 + x] = table[row[3 * x]];
                g[i0 + x] = table[row[3 * x + 1]];
                r[i0 + x] = table[row[3 * x + 2]];
            }
        }
    });
}

void tChannelImage::SaveToBitmap(tBitmap24& bitmap) const {
    bitmap.SetSize(width_, height_);
    const float* r = Channel(1);
    const float* g = Channel(2);
    const float* b = Channel(3);
    const size_t w = static_cast<size_t>(width_);
    ParallelRanges(static_cast<size_t>(height_), w * 3, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            uint8_t* row = bitmap.Row(static_cast<int>(y));
            const size_t i0 = y * w;
            for (size_t x = 0; x < w; ++x) {
                row[3 * x] = ToByte(b[i0 + x]);
                row[3 * x + 1] = ToByte(g[i0 + x]);
                row[3 * x + 2] = ToByte(r[i0 + x]);
            }
        }
    });
}

void tChannelImage::CopyFrom(const tChannelImage& source) {
    if (source.ChannelCount() != ChannelCount()) return;
    const size_t n = std::min(source.PixelCount(), PixelCount());
    for (int c = 1; c <= ChannelCount(); ++c)
        if (n) std::memcpy(Channel(c), source.Channel(c), n * sizeof(float));
}

void tChannelImage::FillFromFirstChannel(const tChannelImage& source) {
    if (source.ChannelCount() < 1) return;
    const size_t n = std::min(source.PixelCount(), PixelCount());
    for (int c = 1; c <= ChannelCount(); ++c)
        if (n) std::memcpy(Channel(c), source.Channel(1), n * sizeof(float));
}

void tChannelImage::ClampAll(float limit) {
    const float lo = -limit;
    for (int c = 1; c <= ChannelCount(); ++c) {
        float* p = Channel(c);
        ParallelRanges(pixels_, 1, [&](size_t i0, size_t i1) {
            for (size_t i = i0; i < i1; ++i) {
                const float v = p[i];
                // NaN (from extreme arguments) becomes 0, so later steps see a defined value.
                p[i] = v < lo ? lo : (v > limit ? limit : (v == v ? v : 0.0f));
            }
        });
    }
}

void tChannelImage::ZeroAll() {
    for (int c = 1; c <= ChannelCount(); ++c)
        if (pixels_) std::memset(Channel(c), 0, pixels_ * sizeof(float));
}

} // namespace lmd
