// What the core tests share: images made from given or random values, compared bit for bit,
// the effects registered, and a limit on the size of written files (to make writes fail).
#pragma once

#include "effects/RegisterAll.h"
#include "engine/uEffect.h"
#include "image/uBitmap.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include <csignal>
#include <sys/resource.h>

namespace lmd::test {

inline void Registered() {
    RegisterAllEffects();
}

// A width x height image whose channel c holds the given values (row-major).
inline std::unique_ptr<tChannelImage>
MakeImage(int width, int height, std::initializer_list<std::vector<float>> channels) {
    auto img = std::make_unique<tChannelImage>(width, height, static_cast<int>(channels.size()));
    int c = 1;
    for (const auto& values : channels) {
        std::copy(values.begin(), values.end(), img->Channel(c));
        ++c;
    }
    return img;
}

inline std::unique_ptr<tChannelImage>
RandomImage(int width, int height, int channels, unsigned seed, float lo = -0.2f, float hi = 1.2f) {
    auto img = std::make_unique<tChannelImage>(width, height, channels);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    for (int c = 1; c <= channels; ++c)
        for (size_t i = 0; i < img->PixelCount(); ++i) img->Channel(c)[i] = dist(rng);
    return img;
}

inline std::vector<float> Plane(const tChannelImage& img, int c) {
    return std::vector<float>(img.Channel(c), img.Channel(c) + img.PixelCount());
}

// Exact bit equality of every value of two images of the same shape.
inline bool SameBits(const tChannelImage& a, const tChannelImage& b) {
    if (a.ChannelCount() != b.ChannelCount() || a.PixelCount() != b.PixelCount()) return false;
    for (int c = 1; c <= a.ChannelCount(); ++c)
        if (a.PixelCount() &&
            std::memcmp(a.Channel(c), b.Channel(c), a.PixelCount() * sizeof(float)) != 0)
            return false;
    return true;
}

// Bit equality, except that any NaN equals any NaN: which NaN an operation passes on (its sign
// and payload) depends on the order of the operands, which the compiler may choose. Images
// never hold NaN (the runner turns it into 0); the tests feed it on purpose.
inline bool SameBitsNaNAsOne(const float* a, const float* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != a[i] && b[i] != b[i]) continue;
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return false;
    }
    return true;
}

inline bool SameBitsNaNAsOne(const tChannelImage& a, const tChannelImage& b) {
    if (a.ChannelCount() != b.ChannelCount() || a.PixelCount() != b.PixelCount()) return false;
    for (int c = 1; c <= a.ChannelCount(); ++c)
        if (!SameBitsNaNAsOne(a.Channel(c), b.Channel(c), a.PixelCount())) return false;
    return true;
}

inline std::unique_ptr<tChannelImage> Clone(const tChannelImage& src) {
    auto img = std::make_unique<tChannelImage>(src.Width(), src.Height(), src.ChannelCount());
    img->CopyFrom(src);
    return img;
}

// Limits the size of files this process writes while the object lives, so that a write fails
// part-way even for a user whom permissions do not stop.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace lmd::test
