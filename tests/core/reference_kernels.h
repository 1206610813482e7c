// Plain sequential versions of kernels that the library runs in parallel or vectorised.
// Fast kernels must give exactly these bits.
#pragma once

#include "image/uBitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lmd::ref {

// Rounds a double to float. Every step of the references goes through Store, so their rounding
// follows the fast float kernels.
inline float Store(double v) {
    return static_cast<float>(v);
}

// The 3 x 3 box mean with float column sums and a float running window sum.
inline void BoxBlur3x3(float* p, int width, int height) {
    // Images narrower or shorter than 2 pixels are left unchanged.
    if (width < 2 || height < 2) return;
    const int w = width, h = height;
    // Results go to out while reading from p, so every mean uses the original values until the
    // copy back at the end.
    std::vector<float> out(static_cast<size_t>(w) * h);
    auto at = [&](int x, int y) -> double { return p[y * w + x]; };
    auto set = [&](int x, int y, double v) { out[static_cast<size_t>(y) * w + x] = Store(v); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Border pixels are averaged directly, 4 values at corners and 6 along edges. Interior
            // pixels match no branch here and are set by the running sum below.
            const bool top = y == 0, bottom = y == h - 1, left = x == 0, right = x == w - 1;
            // For the corner (0,0), this is (p00 + p10 + p01 + p11) / 4.
            if ((top || bottom) && (left || right)) {
                const int dx = left ? 1 : -1, dy = top ? 1 : -1;
                set(x, y, (at(x, y) + at(x + dx, y) + at(x, y + dy) + at(x + dx, y + dy)) / 4.0);
            } else if (top || bottom) {
                const int dy = top ? 1 : -1;
                set(x, y,
                    (at(x - 1, y) + at(x, y) + at(x + 1, y) + at(x - 1, y + dy) + at(x, y + dy) +
                     at(x + 1, y + dy)) /
                        6.0);
            } else if (left || right) {
                const int dx = left ? 1 : -1;
                set(x, y,
                    (at(x, y - 1) + at(x, y) + at(x, y + 1) + at(x + dx, y - 1) + at(x + dx, y) +
                     at(x + dx, y + 1)) /
                        6.0);
            }
        }
        // The top and bottom rows are finished by the branches above.
        if (y == 0 || y == h - 1) continue;
        std::vector<float> col(static_cast<size_t>(w));
        // Each column sum of three vertical neighbours is rounded to float.
        for (int x = 0; x < w; ++x) col[x] = Store(at(x, y - 1) + at(x, y) + at(x, y + 1));
        float sum = 0;
        for (int x = 1; x + 1 < w; ++x) {
            // The window starts from columns 0 to 2 and then slides, subtracting col[x-2] and
            // adding col[x+1]. Each step is rounded to float, so errors accumulate along the row.
            // At x 2 the sum is the x 1 sum - col[0] + col[3].
            if (x == 1)
                sum = Store(static_cast<double>(col[0]) + col[1] + col[2]);
            else
                sum = Store(static_cast<double>(sum) - col[x - 2] + col[x + 1]);
            set(x, y, sum / 9.0);
        }
    }
    std::copy(out.begin(), out.end(), p);
}

// One pixel of the softening family: the lowest of the pixel and its neighbours visited left,
// right, above, above right, above left, below, below right, below left (strict: lower;
// lenient: lower or equal); -1 when the pixel itself is the lowest.
inline long SoftenTarget(const float* c, long w, long p, bool lenient) {
    // All eight neighbours are read, so p must not lie on the border. Soften passes only interior
    // pixels.
    const long order[8] = {p - 1, p + 1, p - w, p - w + 1, p - w - 1, p + w, p + w + 1, p + w - 1};
    float m = c[p];
    long q = -1;
    for (long j : order)
        if (lenient ? c[j] <= m : c[j] < m) {
            m = c[j];
            q = j;
        }
    return q;
}

// The softening family with arguments already limited: plain raster scans in place, channel
// after channel (or on the mean of channels 1 to 3), then the blend with the starting
// luminance (1 add, 2 multiply, 3 mask).
inline void Soften(tChannelImage& img, bool grey, bool lenient, bool average, int strength,
                   double amount, int direction, int blend) {
    const long w = img.Width(), h = img.Height();
    // This is the step moved per pass. An amount of 255 gives a step of 1.
    const float s = Store(amount / 255.0);
    const size_t n = img.PixelCount();
    std::vector<float> l(n);
    // The starting luminance is computed only when a blend follows. It is clamped to 0 through 1.
    for (size_t i = 0; i < n && blend != 0; ++i) {
        const float v =
            Store(0.3 * img.Channel(1)[i] + 0.59 * img.Channel(2)[i] + 0.11 * img.Channel(3)[i]);
        l[i] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    // A negative direction only lowers p, a positive one only raises q, and 0 does both.
    const bool loses = direction <= 0, gains = direction >= 0;
    for (int t = 0; t < strength; ++t) {
        if (grey) {
            // In grey mode, channels 1 to 3 move together, guided by their mean k. The average
            // flag and any further channels are ignored.
            float* ch[3] = {img.Channel(1), img.Channel(2), img.Channel(3)};
            std::vector<float> k(n);
            auto mean = [&](size_t i) {
                k[i] = Store((static_cast<double>(ch[0][i]) + ch[1][i] + ch[2][i]) / 3.0);
            };
            for (size_t i = 0; i < n; ++i) mean(i);
            for (long y = 1; y + 1 < h; ++y)
                for (long x = 1; x + 1 < w; ++x) {
                    const long p = y * w + x;
                    // Pixels whose value is not above 0 are skipped, and so is NaN.
                    if (!(k[p] > 0.0f)) continue;
                    const long q = SoftenTarget(k.data(), w, p, lenient);
                    if (q < 0) continue;
                    if (loses) {
                        for (float* c : ch) c[p] = Store(c[p] - static_cast<double>(s));
                        // The mean is refreshed at once, so later pixels in the same scan see the
                        // change.
                        mean(p);
                    }
                    if (gains) {
                        for (float* c : ch) c[q] = Store(c[q] + static_cast<double>(s));
                        mean(q);
                    }
                }
            continue;
        }
        for (int c = 1; c <= img.ChannelCount(); ++c) {
            float* v = img.Channel(c);
            for (long y = 1; y + 1 < h; ++y)
                for (long x = 1; x + 1 < w; ++x) {
                    const long p = y * w + x;
                    if (!(v[p] > 0.0f)) continue;
                    const long q = SoftenTarget(v, w, p, lenient);
                    if (q < 0) continue;
                    // Both values are captured first, so q's update does not depend on p's new
                    // value.
                    const float vp = v[p], vq = v[q];
                    if (average) {
                        // For example, 0.6 and 0.2 both become 0.4 when direction is 0.
                        const float a = Store((static_cast<double>(vp) + vq) / 2.0);
                        if (loses) v[p] = a;
                        if (gains) v[q] = a;
                    } else {
                        if (loses) v[p] = Store(static_cast<double>(vp) - s);
                        if (gains) v[q] = Store(static_cast<double>(vq) + s);
                    }
                }
        }
    }
    if (blend == 0) return;
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (size_t i = 0; i < n; ++i) {
            const double v = img.Channel(c)[i], lv = l[i];
            double r = v;
            // Blend 1 mixes value and luminance half and half. Blend 2 multiplies them. Blend 3
            // gives (v - l + 1) * l.
            if (blend == 1) r = (v * Store(1.0 - 0.5) + lv * 0.5 + 0.0) * 1.0;
            if (blend == 2) r = (v * lv + 0.0) * 1.0;
            if (blend == 3) r = ((v - lv + 1.0) * lv + 0.0) * 1.0;
            img.Channel(c)[i] = Store(r);
        }
}

// Horizontal sharpen of every channel from the values before it; row ends unchanged.
inline void Sharpen(tChannelImage& img) {
    const long w = img.Width();
    if (w < 3) return;
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        // The channel is copied first, so each result uses unsharpened neighbours.
        const std::vector<float> before(img.Channel(c), img.Channel(c) + img.PixelCount());
        for (long y = 0; y < img.Height(); ++y)
            for (long x = 1; x + 1 < w; ++x) {
                const size_t i = static_cast<size_t>(y * w + x);
                // This equals 2v - (left + right) / 2. For 0.5 between 0.2 and 0.4, the result is
                // 0.7.
                img.Channel(c)[i] = Store(
                    (before[i] - (static_cast<double>(before[i - 1]) + before[i + 1]) * 0.25) /
                    0.5);
            }
    }
}

// Noise and Noise2 drawing from their own copy of the program's generator; returns the
// state the generator is left in.
inline uint32_t NoiseDraw(uint32_t& s) {
    // A linear congruential step modulo 2^32.
    s = s * 134775813u + 1u;
    // The high 32 bits of s * 10 give 0 to 9. For example, s = 0x80000000 gives 5.
    return static_cast<uint32_t>((static_cast<uint64_t>(s) * 10u) >> 32);
}
inline uint32_t Noise(tChannelImage& img, uint32_t s) {
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (size_t i = 0; i < img.PixelCount(); ++i) {
            // Each value gets its own draw, with channels in the outer loop, so the draw order is
            // fixed. The offset ranges from -0.05 to 0.04.
            const int k = static_cast<int>(NoiseDraw(s));
            img.Channel(c)[i] = Store(img.Channel(c)[i] + (k - 5) / 100.0);
        }
    return s;
}
inline uint32_t Noise2(tChannelImage& img, uint32_t s) {
    for (size_t i = 0; i < img.PixelCount(); ++i) {
        // There is one draw per pixel, and the same offset is added to channels 1 to 3.
        const float d = Store((static_cast<int>(NoiseDraw(s)) - 5) / 100.0);
        for (int c = 1; c <= 3; ++c) img.Channel(c)[i] += d;
    }
    return s;
}

// The four-armed sparkle drawn step by step along every arm, inside the plane or not.
inline void AddStar(float* plane, int width, int height, int cx, int cy, int size,
                    float intensity) {
    // Intensity is capped at 1. Below 0.0001, or with a size of 0 or less, nothing is drawn.
    if (intensity > 1.0f) intensity = 1.0f;
    if (static_cast<double>(intensity) < 0.0001 || size <= 0) return;
    const int r = size;
    const float s = Store(static_cast<double>(intensity) / r);
    // Points outside the plane are dropped, so arms may run off the edges.
    auto add = [&](long long x, long long y, float v) {
        if (x >= 0 && y >= 0 && x < width && y < height) plane[y * width + x] += v;
    };
    // The value rises for n + 1 steps and then falls for n. With n 2 and step 0.5, the points get
    // 0.5, 1.0, 1.5, 1.0 and 0.5.
    auto ramp = [&](float& acc, long long x, long long y, int dx, int dy, int n, float step) {
        for (int k = 0; k <= n; ++k, x += dx, y += dy) {
            acc += step;
            add(x, y, acc);
        }
        for (int k = 0; k < n; ++k, x += dx, y += dy) {
            acc -= step;
            add(x, y, acc);
        }
    };
    float acc = 0.0f;
    // The diagonals run top-left to bottom-right and then bottom-left to top-right, both crossing
    // the centre.
    ramp(acc, static_cast<long long>(cx) - r, static_cast<long long>(cy) - r, 1, 1, r, s);
    acc = 0.0f;
    ramp(acc, static_cast<long long>(cx) - r, static_cast<long long>(cy) + r, 1, -1, r, s);
    // Size 1 gives hArm 0, so only the diagonals are drawn.
    const int hArm = r / 2;
    if (hArm < 1) return;
    // The straight arms rise at half the diagonal rate, intensity / hArm * 0.5.
    const float s2 = Store(static_cast<double>(intensity) / hArm * 0.5);
    acc = 0.0f;
    ramp(acc, static_cast<long long>(cx) - hArm, cy, 1, 0, hArm, s2);
    ramp(acc, cx, static_cast<long long>(cy) - hArm, 0, 1, hArm, s2);
}

} // namespace lmd::ref
