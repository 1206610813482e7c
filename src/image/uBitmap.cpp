#include "uBitmap.h"

#include "../foundation/Parallel.h"
#include "PixelRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    float* r = Channel(1);
    float* g = Channel(2);
    float* b = Channel(3);
    const size_t w = static_cast<size_t>(width_);
    ParallelRows(static_cast<size_t>(height_), w, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y)
            BgrToPlanes(bitmap.Row(static_cast<int>(y)), w, r + y * w, g + y * w, b + y * w);
    });
}

void tChannelImage::SaveToBitmap(tBitmap24& bitmap) const {
    bitmap.SetSize(width_, height_);
    const float* r = Channel(1);
    const float* g = Channel(2);
    const float* b = Channel(3);
    const size_t w = static_cast<size_t>(width_);
    ParallelRows(static_cast<size_t>(height_), w, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y)
            PlanesToBgr(r + y * w, g + y * w, b + y * w, w, bitmap.Row(static_cast<int>(y)));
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

namespace {

// Limits p[0 ... n) to -limit ... limit, NaN to 0. Values already in range are only read, so
// the usual pass over an image that needs no change writes nothing back.
void ClampRange(float* p, size_t n, float limit) {
    const float lo = -limit;
    size_t i = 0;
#if defined(__SSE2__)
    // The vector form needs lo < 0 < limit: at a zero limit min/max would pick the sign of 0.
    if (limit > 0.0f) {
        const __m128 vlo = _mm_set1_ps(lo);
        const __m128 vhi = _mm_set1_ps(limit);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        for (; i + 16 <= n; i += 16) {
            __m128 v[4];
            __m128 outside = _mm_setzero_ps();
            for (int k = 0; k < 4; ++k) {
                v[k] = _mm_loadu_ps(p + i + 4 * k);
                // "not |v| <= limit" also holds for NaN.
                outside = _mm_or_ps(outside, _mm_cmpnle_ps(_mm_and_ps(v[k], magnitude), vhi));
            }
            if (!_mm_movemask_ps(outside)) continue;
            for (int k = 0; k < 4; ++k) {
                // max(v, lo) gives lo for NaN; the ordered mask then turns NaN into +0.
                const __m128 c =
                    _mm_and_ps(_mm_min_ps(_mm_max_ps(v[k], vlo), vhi), _mm_cmpord_ps(v[k], v[k]));
                _mm_storeu_ps(p + i + 4 * k, c);
            }
        }
    }
#endif
    for (; i < n; ++i) {
        const float v = p[i];
        // NaN (from extreme arguments) becomes 0, so later steps see a defined value.
        p[i] = v < lo ? lo : (v > limit ? limit : (v == v ? v : 0.0f));
    }
}

} // namespace

void tChannelImage::ClampAll(float limit) {
    for (int c = 1; c <= ChannelCount(); ++c) {
        float* p = Channel(c);
        ParallelValues(pixels_, [&](size_t i0, size_t i1) { ClampRange(p + i0, i1 - i0, limit); });
    }
}

void tChannelImage::ViewPixels(tChannelImage& source, size_t first, size_t count) {
    if (count > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw std::invalid_argument("view too large");
    channels_.clear();
    width_ = static_cast<int>(count);
    height_ = count ? 1 : 0;
    pixels_ = count;
    for (int c = 1; c <= source.ChannelCount(); ++c)
        channels_.push_back(tPlane::View(source.Channel(c) + first, count));
}

void tChannelImage::ZeroAll() {
    for (int c = 1; c <= ChannelCount(); ++c)
        if (pixels_) std::memset(Channel(c), 0, pixels_ * sizeof(float));
}

} // namespace lmd
