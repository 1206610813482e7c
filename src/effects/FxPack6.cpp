// Render, diffuse, radial and frame effects, none with arguments:
// - flow effects move brightness to neighbouring pixels in place (Rain, Wind, RadialBlur);
// - tone effects (RadialSaturation, RadialSaturationRev, Laser, Diffuse4);
// - star layers replace the image by a black picture carrying stars (Render1, Render2,
//   FrameGlitter1, FrameGlitter2). They draw from the program-wide generator and never seed
//   it: the order of the draws below is the picture.
// Brightness is b = 0.3 R + 0.59 G + 0.11 B in double precision, not stored.
#include "FxDiffuse.h"
#include "FxLaser.h"
#include "FxPackUtils.h"
#include "FxRadial.h"
#include "RegisterAll.h"

#include "../engine/uEffect.h"
#include "../foundation/Cpu.h"
#include "../foundation/Parallel.h"
#include "../foundation/Random.h"
#include "../image/Plane.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace lmd {

namespace {

// Nearest integer, halves to even. Star sizes beyond 2^30 pixels (only reachable with values
// far outside the runner's limits) are capped so that centre +- size cannot overflow an int.
int NearestInt(double v) {
    const double r = std::nearbyint(v);
    constexpr double kLimit = 1073741824.0;
    if (std::isnan(r)) return 0;
    if (r > kLimit) return static_cast<int>(kLimit);
    if (r < -kLimit) return -static_cast<int>(kLimit);
    return static_cast<int>(r);
}

int Draw(int n) {
    return static_cast<int>(RandomInt(static_cast<uint32_t>(n)));
}

// Distances from the image centre (W / 2, H / 2 as reals), stored as floats.
struct tRadial {
    double cx, cy;
    float corner; // E, the distance of the corner pixel (0, 0)
    explicit tRadial(const tChannelImage& img)
        : cx(img.Width() / 2.0), cy(img.Height() / 2.0),
          corner(Store(std::sqrt(cx * cx + cy * cy))) {}
    float At(int x, int y) const {
        const double dx = x - cx, dy = y - cy;
        return Store(std::sqrt(dx * dx + dy * dy));
    }
};

constexpr double kCentre = 0.000001;

// A positive value keeps 1 % and passes 99 % on to the next pixel, so what a pixel has just
// received travels on in the same scan.
inline void PassOn(float& from, float& to) {
    const float v = from;
    if (v > 0.0f) {
        const float d = Store(0.99 * v);
        from = Store(static_cast<double>(v) - d);
        to = Store(static_cast<double>(to) + d);
    }
}

void Rain(tChannelImage& img, const tArgs&) {
    const int w = img.Width(), h = img.Height();
    if (w <= 0 || h < 2) return;
    const size_t sw = static_cast<size_t>(w);
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        // Columns are independent (the rows of the work); walking rows inside a block of
        // columns keeps each column's top-to-bottom order.
        ParallelRows(sw, static_cast<size_t>(h), [&](size_t x0, size_t x1) {
            for (size_t y = 0; y + 1 < static_cast<size_t>(h); ++y) {
                float* row = p + y * sw;
                for (size_t x = x0; x < x1; ++x) PassOn(row[x], row[x + sw]);
            }
        });
    }
}

void Wind(tChannelImage& img, const tArgs&) {
    const int w = img.Width(), h = img.Height();
    if (w < 2 || h <= 0) return;
    const size_t sw = static_cast<size_t>(w);
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        ParallelRows(static_cast<size_t>(h), sw, [&](size_t y0, size_t y1) {
            size_t y = y0;
            // Four rows side by side: their chains of passes are independent, so the
            // processor overlaps them; each row still goes left to right.
            for (; y + 4 <= y1; y += 4) {
                float* r0 = p + y * sw;
                float* r1 = r0 + sw;
                float* r2 = r1 + sw;
                float* r3 = r2 + sw;
                for (size_t x = 0; x + 1 < sw; ++x) {
                    PassOn(r0[x], r0[x + 1]);
                    PassOn(r1[x], r1[x + 1]);
                    PassOn(r2[x], r2[x + 1]);
                    PassOn(r3[x], r3[x + 1]);
                }
            }
            for (; y < y1; ++y) {
                float* row = p + y * sw;
                for (size_t x = 0; x + 1 < sw; ++x) PassOn(row[x], row[x + 1]);
            }
        });
    }
}

void RadialBlur(tChannelImage& img, const tArgs&) {
    const int w = img.Width(), h = img.Height();
    if (w < 3 || h < 3) return;
    const tRadial radial(img);
    const double corner = radial.corner;
    if (Vectors512()) {
        std::vector<float*> planes;
        for (int c = 1; c <= img.ChannelCount(); ++c) planes.push_back(img.Channel(c));
        RadialBlurLanes(planes.data(), img.ChannelCount(), w, h, radial.cx, radial.cy, corner);
        return;
    }
    // One in-place scan per channel; channels are independent (the rows of the work).
    ParallelRows(static_cast<size_t>(img.ChannelCount()), img.PixelCount(),
                 [&](size_t c0, size_t c1) {
                     for (size_t c = c0; c < c1; ++c) {
                         float* p = img.Channel(static_cast<int>(c) + 1);
                         for (int y = 1; y < h - 1; ++y)
                             for (int x = 1; x < w - 1; ++x) {
                                 const float e = radial.At(x, y);
                                 if (e < kCentre) continue;
                                 const size_t i = static_cast<size_t>(y) * w + x;
                                 const float v = p[i];
                                 if (!(v > 0.0f)) continue;
                                 const double q = e / corner;
                                 const float r = Store(q * q);
                                 const float m = Store(static_cast<double>(v) * r);
                                 p[i] = Store(static_cast<double>(v) - m);
                                 const double share = Store(m / 4.0);
                                 for (size_t j : {i + 1, i - 1, i + w, i - w})
                                     p[j] = Store(p[j] + share);
                             }
                     }
                 });
}

// Mixes every pixel of channels 1 to 3 with its clamped brightness b as C wa + b wb, the
// weights a function of e / E (see RadialToneWeights). Rows y and H - y, columns x and W - x
// lie at the same distance from the centre: a pair of rows shares one row of weights, worked
// out for half its columns.
void RadialTone(tChannelImage& img, bool reverse) {
    if (img.ChannelCount() < 3) return;
    const int w = img.Width(), h = img.Height();
    if (w <= 0 || h <= 0) return;
    const tRadial radial(img);
    const int half = w / 2; // columns 0 ... half hold every distance of a row
    float* ch[3] = {img.Channel(1), img.Channel(2), img.Channel(3)};
    const size_t sw = static_cast<size_t>(w);
    ParallelRows(static_cast<size_t>(h / 2 + 1), 2 * sw, [&](size_t j0, size_t j1) {
        std::vector<double> q(static_cast<size_t>(half) + 1), wa(sw), wb(sw);
        for (size_t j = j0; j < j1; ++j) {
            const int y = static_cast<int>(j);
            const double dy = y - radial.cy;
            const int centre = RadialRowQ(radial.cx, dy * dy, radial.corner, half + 1, q.data());
            RadialToneWeights(reverse, q.data(), half + 1, wa.data(), wb.data());
            for (int x = half + 1; x < w; ++x) {
                wa[static_cast<size_t>(x)] = wa[static_cast<size_t>(w - x)];
                wb[static_cast<size_t>(x)] = wb[static_cast<size_t>(w - x)];
            }
            // Row y, and its mirror h - y when that is another row of the image. The centre
            // pixel (distance 0) keeps its values.
            const int mirror = h - y;
            for (const int row : {y, mirror != y && mirror < h ? mirror : -1}) {
                if (row < 0) continue;
                const size_t o = static_cast<size_t>(row) * sw;
                RadialToneMix(ch[0] + o, ch[1] + o, ch[2] + o, wa.data(), wb.data(), 0,
                              centre >= 0 ? centre : w);
                if (centre >= 0)
                    RadialToneMix(ch[0] + o, ch[1] + o, ch[2] + o, wa.data(), wb.data(), centre + 1,
                                  w);
            }
        }
    });
}

// Saturation falls off towards the corners: h = (e / E)^3.
void RadialSaturation(tChannelImage& img, const tArgs&) {
    RadialTone(img, false);
}

// Saturation falls off towards the centre: h = (e / E)^(1/8) by three square roots.
void RadialSaturationRev(tChannelImage& img, const tArgs&) {
    RadialTone(img, true);
}

void Laser(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    const int w = img.Width(), h = img.Height();
    if (Vectors512() && img.ChannelCount() == 3) {
        float* planes[3] = {img.Channel(1), img.Channel(2), img.Channel(3)};
        LaserLanes(planes, w, h);
        return;
    }
    const double t = std::min(w / 20.0, h / 20.0);
    tChannelImage lum(w, h, 1);
    Luminance(img.Channel(1), img.Channel(2), img.Channel(3), w, h, lum.Channel(1));
    tChannelImage marks(w, h, 1);
    const float* l = lum.Channel(1);
    float* m = marks.Channel(1);

    // One line of n pixels from `first` in steps of `step`: a running float sum that marks
    // the pixel where it passes the threshold and restarts there.
    auto scan = [&](long long first, long long step, int n) {
        float a = 0.0f;
        for (long long k = 0, i = first; k < n; ++k, i += step) {
            a = Store(static_cast<double>(a) + l[i]);
            if (a > t) {
                m[i] += 1.0f;
                a = 0.0f;
            }
        }
    };
    // Lines are independent; a mark adds 1 to a small whole number, so the count does not
    // depend on the order of the four scans either.
    const long long sw = w;
    ParallelRows(static_cast<size_t>(h), static_cast<size_t>(w), [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            scan(static_cast<long long>(y) * sw, 1, w);
            scan(static_cast<long long>(y) * sw + w - 1, -1, w);
        }
    });
    ParallelRows(static_cast<size_t>(w), static_cast<size_t>(h), [&](size_t x0, size_t x1) {
        for (size_t x = x0; x < x1; ++x) {
            scan(static_cast<long long>(x), sw, h);
            scan((h - 1) * sw + static_cast<long long>(x), -sw, h);
        }
    });

    for (int c = 1; c <= img.ChannelCount(); ++c) MulAddMul(img.Channel(c), m, w, h, 0.0f, 1.0f);
}

void Diffuse4(tChannelImage& img, const tArgs&) {
    // The result is a three-channel image copied over the image, and copying between images
    // of different channel counts does nothing: only three-channel images change.
    if (img.ChannelCount() != 3) return;
    const int w = img.Width(), h = img.Height();
    if (Vectors512()) {
        float* planes[3] = {img.Channel(1), img.Channel(2), img.Channel(3)};
        Diffuse4Lanes(planes, 3, w, h);
        return;
    }
    const size_t sw = static_cast<size_t>(w);
    const size_t sh = static_cast<size_t>(h);
    auto fade = [](float a, float v) { return Store(0.9 * a + 0.1 * v); };
    // One output plane at a time: channel c's result depends on channel c alone, and the
    // channel is replaced only after its four passes.
    tPlane out(img.PixelCount());
    float* o = out.data();
    // Columns keep one accumulator each, walked in blocks of columns row by row.
    constexpr size_t kBlock = 256;
    const size_t blocks = (sw + kBlock - 1) / kBlock;
    for (int c = 1; c <= 3; ++c) {
        float* s = img.Channel(c);
        ParallelChunks(blocks, 1, kBlock * sh, [&](size_t b0, size_t b1) {
            float acc[kBlock];
            for (size_t b = b0; b < b1; ++b) {
                const size_t x0 = b * kBlock, x1 = std::min(sw, x0 + kBlock);
                std::fill(acc, acc + kBlock, 1.0f);
                for (size_t y = 0; y < sh; ++y)
                    for (size_t x = x0; x < x1; ++x) {
                        const size_t i = y * sw + x;
                        float& a = acc[x - x0];
                        a = fade(a, s[i]);
                        o[i] = Store(a / 4.0);
                    }
                std::fill(acc, acc + kBlock, 1.0f);
                for (size_t y = sh; y-- > 0;)
                    for (size_t x = x0; x < x1; ++x) {
                        const size_t i = y * sw + x;
                        float& a = acc[x - x0];
                        a = fade(a, s[i]);
                        o[i] = Store(o[i] + a / 4.0);
                    }
            }
        });
        // Rows four at a time: each row's running average is a chain of its own.
        ParallelRows(sh, sw, [&](size_t y0, size_t y1) {
            for (size_t y = y0; y < y1; y += 4) {
                const size_t k = std::min<size_t>(4, y1 - y);
                float a[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                for (size_t x = 0; x < sw; ++x)
                    for (size_t r = 0; r < k; ++r) {
                        const size_t i = (y + r) * sw + x;
                        a[r] = fade(a[r], s[i]);
                        o[i] = Store(o[i] + a[r] / 4.0);
                    }
                std::fill(a, a + 4, 1.0f);
                for (size_t x = sw; x-- > 0;)
                    for (size_t r = 0; r < k; ++r) {
                        const size_t i = (y + r) * sw + x;
                        a[r] = fade(a[r], s[i]);
                        o[i] = Store(o[i] + a[r] / 4.0);
                    }
            }
        });
        std::copy(o, o + img.PixelCount(), s);
    }
}

// 50 short random walks of at most three steps, each step writing a small cross.
void Render1(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    const int w = img.Width(), h = img.Height();
    tChannelImage out(w, h, 3);
    for (int walk = 0; walk < 50; ++walk) {
        int x = Draw(w);
        int y = Draw(h);
        for (int step = 0; step < 3; ++step) {
            if (x < 16 || x > w - 16 || y < 16 || y > h - 16) break;
            const size_t i = static_cast<size_t>(y) * w + x;
            const double b = GreyDouble(img, i);
            for (int c = 1; c <= 3; ++c) {
                float* o = out.Channel(c);
                o[i] = Store(b);
                const float n = b < 0.7 ? Store(img.Channel(c)[i] / 3.0) : Store(b / 30.0);
                for (size_t j : {i + 1, i - 1, i + w, i - w}) o[j] = n;
            }
            x += Draw(3) - 1;
            y += Draw(3) - 1;
        }
    }
    img.CopyFrom(out);
}

// 30 stars on a ring at 91 % to 100 % of the radius around the centre.
void Render2(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    const int w = img.Width(), h = img.Height();
    const int r = std::min(w / 2, h / 2);
    tChannelImage out(w, h, 3);
    for (int k = 0; k < 30; ++k) {
        const int a = Draw(360);
        const float theta = Store(a / 360.0 * (2.0 * std::numbers::pi));
        const float f = Store((100 - Draw(10)) / 100.0);
        const int x = NearestInt(std::sin(static_cast<double>(theta)) * r * f + w / 2);
        const int y = NearestInt(std::cos(static_cast<double>(theta)) * r * f + h / 2);
        // Positions off the image draw nothing; their draws are spent all the same.
        if (x < 0 || x >= w || y < 0 || y >= h) continue;
        const size_t i = static_cast<size_t>(y) * w + x;
        const float t = Store(0.9 * GreyDouble(img, i) + 0.1);
        const int size = NearestInt(8.0 * t);
        for (int c = 1; c <= 3; ++c)
            AddStar(out.Channel(c), w, h, x, y, size, Store(0.6 * img.Channel(c)[i] + 0.1));
    }
    img.CopyFrom(out);
}

// Band width of the frame glitter: a twentieth of the smaller side, at least 6; 0 when the
// image is not larger than the band in both directions.
int GlitterBand(const tChannelImage& img) {
    const int w = img.Width(), h = img.Height();
    int s = std::min(w / 20, h / 20);
    if (s < 6) s = 6;
    return s >= w || s >= h ? 0 : s;
}

// A position in band 0 top, 1 bottom, 2 left, 3 right; the column is drawn first.
void BandPosition(int band, int s, int w, int h, int& x, int& y) {
    switch (band) {
    case 0:
        x = Draw(w);
        y = Draw(s);
        break;
    case 1:
        x = Draw(w);
        y = h - 1 - Draw(s);
        break;
    case 2:
        x = Draw(s);
        y = Draw(h);
        break;
    default:
        x = w - 1 - Draw(s);
        y = Draw(h);
        break;
    }
}

// Adds into plane `o` a star at (x, y) whose intensity and size follow the value v there.
void GlitterStar(float* o, int w, int h, int x, int y, int s, float v) {
    const float i = Store(0.7 * v + 0.3);
    AddStar(o, w, h, x, y, NearestInt(static_cast<double>(i) * s), i);
}

void FrameGlitter1(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    const int s = GlitterBand(img);
    if (s == 0) return;
    const int w = img.Width(), h = img.Height();
    tChannelImage out(w, h, img.ChannelCount());
    for (int band = 0; band < 4; ++band)
        for (int c = 1; c <= 3; ++c)
            for (int k = 0; k < 10; ++k) {
                int x, y;
                BandPosition(band, s, w, h, x, y);
                const size_t i = static_cast<size_t>(y) * w + x;
                GlitterStar(out.Channel(c), w, h, x, y, s, img.Channel(c)[i]);
            }
    img.CopyFrom(out);
}

void FrameGlitter2(tChannelImage& img, const tArgs&) {
    if (img.ChannelCount() < 3) return;
    const int s = GlitterBand(img);
    if (s == 0) return;
    const int w = img.Width(), h = img.Height();
    tChannelImage out(w, h, img.ChannelCount());
    for (int band = 0; band < 4; ++band)
        for (int k = 0; k < 15; ++k) {
            int x, y;
            BandPosition(band, s, w, h, x, y);
            const size_t i = static_cast<size_t>(y) * w + x;
            for (int c = 1; c <= 3; ++c)
                GlitterStar(out.Channel(c), w, h, x, y, s, img.Channel(c)[i]);
        }
    img.CopyFrom(out);
}

using enum tTouch;

const tEffectDeclaration kEffects[] = {
    {"Laser", {}, "...", WholeImage, Laser},
    {"Render1", {}, "...", WholeImage, Render1},
    {"Diffuse4", {}, "...", WholeImage, Diffuse4},
    {"Rain", {}, "...", WholeImage, Rain},
    {"Wind", {}, "...", WholeImage, Wind},
    {"RadialBlur", {}, "...", WholeImage, RadialBlur},
    {"RadialSaturation", {}, "...", WholeImage, RadialSaturation},
    {"RadialSaturationRev", {}, "...", WholeImage, RadialSaturationRev},
    {"FrameGlitter1", {}, "...", WholeImage, FrameGlitter1},
    {"FrameGlitter2", {}, "...", WholeImage, FrameGlitter2},
    {"Render2", {}, "...", WholeImage, Render2},
};

} // namespace

void RegisterFxPack6() {
    RegisterEffects(kEffects);
}

} // namespace lmd
