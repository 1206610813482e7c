// The eleven effects without arguments: flow (Rain, Wind, RadialBlur), tone (RadialSaturation,
// RadialSaturationRev, Laser, Diffuse4) and star layers (Render1, Render2, FrameGlitter1,
// FrameGlitter2). Each is compared bit for bit with a plain version written here from the
// formulas, in the order of scans and random draws they define; the star layers replay the
// program-wide generator with a local copy of its rule.
#include "foundation/Random.h"
#include "fx_test_helpers.h"
#include "reference_pack6.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

using namespace lmd;

namespace {

// Rounds to float at each step, so the plain versions store values where the effects store floats.
float Store(double v) {
    return static_cast<float>(v);
}

// The generator's rule, replayed independently of the library.
struct Lcg {
    // The generator state; tests compare it with RandomState() after a run to check that the
    // number of draws matches.
    uint32_t s;
    int Next(int n) {
        s = s * 134775813u + 1u;
        return static_cast<int>((static_cast<uint64_t>(s) * static_cast<uint32_t>(n)) >> 32);
    }
};

// Under the default rounding mode, halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
// 4.
int Nearest(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Weighted sum of channels 1 to 3, unclamped and in double.
double Bright(const tChannelImage& img, int i) {
    return 0.3 * img.Channel(1)[i] + 0.59 * img.Channel(2)[i] + 0.11 * img.Channel(3)[i];
}

// The four-armed sparkle: two diagonal ramps of arm `size`, then a cross of half that whose
// vertical arm continues the horizontal arm's accumulator. Every pixel is bounds-checked.
void RefStar(float* p, int w, int h, int cx, int cy, int size, float intensity) {
    // Intensity is capped at 1. A star dimmer than 0.0001 or with no size draws nothing.
    if (intensity > 1.0f) intensity = 1.0f;
    if (intensity < 0.0001 || size <= 0) return;
    auto put = [&](int x, int y, float v) {
        if (x >= 0 && y >= 0 && x < w && y < h) p[y * w + x] += v;
    };
    // The step per pixel: the diagonals rise by s up to k = 0 and fall after it. With intensity 1
    // and size 2, s = 0.5 and a diagonal adds 0.5, 1, 1.5, 1, 0.5.
    const float s = Store(static_cast<double>(intensity) / size);
    float acc = 0.0f;
    for (int k = -size; k <= size; ++k) {
        acc = k <= 0 ? acc + s : acc - s;
        put(cx + k, cy + k, acc);
    }
    acc = 0.0f;
    for (int k = -size; k <= size; ++k) {
        acc = k <= 0 ? acc + s : acc - s;
        put(cx + k, cy - k, acc);
    }
    const int half = size / 2;
    // Integer halving: size 1 gives half 0, so such stars have diagonals but no cross.
    if (half < 1) return;
    const float s2 = Store(static_cast<double>(intensity) / half * 0.5);
    acc = 0.0f;
    for (int k = -half; k <= half; ++k) {
        acc = k <= 0 ? acc + s2 : acc - s2;
        put(cx + k, cy, acc);
    }
    // With half 1 the horizontal arm adds s2, 2s2, s2. The vertical arm then starts from s2 and
    // adds 2s2, 3s2, 2s2, so the centre gets both arms and both diagonals.
    for (int k = -half; k <= half; ++k) {
        acc = k <= 0 ? acc + s2 : acc - s2;
        put(cx, cy + k, acc);
    }
}

void RefRain(tChannelImage& img) {
    const int w = img.Width(), h = img.Height();
    // Scans each column top to bottom, so a value passed down is handled again on the next row and
    // can travel the whole column in one run.
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (int x = 0; x < w; ++x)
            for (int y = 0; y + 1 < h; ++y) {
                float* p = img.Channel(c);
                const float v = p[y * w + x];
                // Only positive pixels pass anything on; zero and negative pixels just add what
                // arrives.
                if (v > 0) {
                    // The passed part is stored as a float before it is subtracted, so the pixel
                    // keeps v - float(0.99 * v) rather than 0.01 * v.
                    const float d = Store(0.99 * v);
                    p[y * w + x] = Store(static_cast<double>(v) - d);
                    p[(y + 1) * w + x] = Store(static_cast<double>(p[(y + 1) * w + x]) + d);
                }
            }
}

void RefWind(tChannelImage& img) {
    const int w = img.Width(), h = img.Height();
    // The same rule as RefRain along rows, left to right, with the last column collecting.
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x + 1 < w; ++x) {
                float* p = img.Channel(c);
                const float v = p[y * w + x];
                if (v > 0) {
                    const float d = Store(0.99 * v);
                    p[y * w + x] = Store(static_cast<double>(v) - d);
                    p[y * w + x + 1] = Store(static_cast<double>(p[y * w + x + 1]) + d);
                }
            }
}

// The plain versions of the radial effects, Laser and Diffuse4 (shared with the tests of their
// fast kernels).
void RefRadialBlur(tChannelImage& img) {
    // The radial, Laser and Diffuse4 references are adapted to the single-argument signature the
    // test tables use.
    ref::RadialBlur(img);
}
void RefRadialSaturation(tChannelImage& img, bool reverse) {
    ref::RadialSaturation(img, reverse);
}
void RefLaser(tChannelImage& img) {
    ref::Laser(img);
}
void RefDiffuse4(tChannelImage& img) {
    ref::Diffuse4(img);
}

void RefRender1(tChannelImage& img, Lcg& rng) {
    const int w = img.Width(), h = img.Height();
    // A new three-channel layer; the result holds only what the walks draw.
    tChannelImage out(w, h, 3);
    // 50 walks. Each takes two draws for its start and, while it stays at least 16 pixels from
    // every edge, up to three steps.
    for (int k = 0; k < 50; ++k) {
        int x = rng.Next(w);
        int y = rng.Next(h);
        // The margin is tested before each step, so a walk stops as soon as it leaves. A start
        // outside the margin costs only its two draws.
        for (int step = 0; step < 3 && x >= 16 && x <= w - 16 && y >= 16 && y <= h - 16; ++step) {
            const int i = y * w + x;
            // Reads the original image, so pixels written earlier in the layer never change later
            // colours.
            const double b = Bright(img, i);
            for (int c = 1; c <= 3; ++c) {
                // Below brightness 0.7 the four neighbours get a third of the channel; otherwise
                // they get b / 30. The centre always gets b, unclamped.
                const float n = b < 0.7 ? Store(img.Channel(c)[i] / 3.0) : Store(b / 30.0);
                out.Channel(c)[i] = Store(b);
                out.Channel(c)[i + 1] = n;
                out.Channel(c)[i - 1] = n;
                out.Channel(c)[i + w] = n;
                out.Channel(c)[i - w] = n;
            }
            // Each step moves by -1, 0 or +1 in x and in y, using two more draws.
            x = x + rng.Next(3) - 1;
            y = y + rng.Next(3) - 1;
        }
    }
    img.CopyFrom(out);
}

int RefRender2(tChannelImage& img, Lcg& rng) {
    const int w = img.Width(), h = img.Height();
    // Integer halves, so a 2 x 2 image gives a ring radius of 1.
    const int r = std::min(w / 2, h / 2);
    tChannelImage out(w, h, 3);
    int skipped = 0;
    for (int k = 0; k < 30; ++k) {
        // Two draws per repetition: an angle in whole degrees, and f in 0.91 to 1.00.
        const int a = rng.Next(360);
        const float theta = Store(a / 360.0 * 2.0 * std::numbers::pi);
        // f is stored as a float before use, which can move a rounded position by a pixel.
        const float f = Store((100 - rng.Next(10)) / 100.0);
        const int x = Nearest(std::sin(double(theta)) * r * f + w / 2);
        const int y = Nearest(std::cos(double(theta)) * r * f + h / 2);
        // Off-image positions are counted and skipped after their draws are taken. On 2 x 2, a =
        // 90 gives x = nearest(about 1.91 to 2) = 2, which is off the image.
        if (x < 0 || y < 0 || x > w - 1 || y > h - 1) {
            ++skipped;
            continue;
        }
        const int i = y * w + x;
        // t sets the star size nearest(8t), shared by the three channels. Each channel's intensity
        // comes from its own value.
        const float t = Store(0.9 * Bright(img, i) + 0.1);
        for (int c = 1; c <= 3; ++c)
            RefStar(out.Channel(c), w, h, x, y, Nearest(8.0 * t),
                    Store(0.6 * img.Channel(c)[i] + 0.1));
    }
    img.CopyFrom(out);
    return skipped;
}

int RefBand(int w, int h) {
    // A twentieth of the smaller side, but at least 6. For example, 160 x 160 gives 8 and 100 x
    // 100 gives 6.
    return std::max(std::min(w / 20, h / 20), 6);
}

void RefPosition(Lcg& rng, int band, int s, int w, int h, int& x, int& y) {
    // Bands 0 and 1 are the top and bottom s rows, and bands 2 and 3 the left and right s columns.
    // x is always drawn before y.
    if (band == 0 || band == 1) {
        x = rng.Next(w);
        y = band == 0 ? rng.Next(s) : h - 1 - rng.Next(s);
    } else {
        x = band == 2 ? rng.Next(s) : w - 1 - rng.Next(s);
        y = rng.Next(h);
    }
}

void RefGlitter(tChannelImage& img, Lcg& rng, bool second) {
    const int w = img.Width(), h = img.Height(), s = RefBand(w, h);
    // Stops before any draw when the band is not narrower than the image, so the image and the
    // generator state stay as they were.
    if (s >= w || s >= h) return;
    // Keeps the image's channel count, but stars go only into channels 1 to 3, so any further
    // channel ends up 0.
    tChannelImage out(w, h, img.ChannelCount());
    auto star = [&](int c, int x, int y) {
        // Intensity rises from 0.3 for a black pixel to 1 for white. The size is that intensity
        // times the band width, rounded.
        const float i = Store(0.7 * img.Channel(c)[y * w + x] + 0.3);
        RefStar(out.Channel(c), w, h, x, y, Nearest(double(i) * s), i);
    };
    for (int band = 0; band < 4; ++band) {
        // FrameGlitter2 places 15 positions per band, shared by the three channels: 60 positions
        // and 120 draws. FrameGlitter1 places 10 per channel per band at separate positions: 120
        // positions and 240 draws.
        if (second) {
            for (int k = 0; k < 15; ++k) {
                int x, y;
                RefPosition(rng, band, s, w, h, x, y);
                for (int c = 1; c <= 3; ++c) star(c, x, y);
            }
        } else {
            for (int c = 1; c <= 3; ++c)
                for (int k = 0; k < 10; ++k) {
                    int x, y;
                    RefPosition(rng, band, s, w, h, x, y);
                    star(c, x, y);
                }
        }
    }
    img.CopyFrom(out);
}

class Pack6Test : public ::testing::Test {
protected:
    void SetUp() override { test::Registered(); }
    static std::unique_ptr<tChannelImage> Uniform(int w, int h, int channels, float v) {
        auto img = std::make_unique<tChannelImage>(w, h, channels);
        for (int c = 1; c <= channels; ++c) std::fill(img->Channel(c), img->Channel(c) + w * h, v);
        return img;
    }
};

// Empty subclasses that only group the tests under separate suite names.
class FxPack6Flow : public Pack6Test {};
class FxPack6Tone : public Pack6Test {};
class FxPack6Stars : public Pack6Test {};

// Odd, tiny and thin sizes, including 1 x 1 and single-digit widths and heights.
const int kSizes[][2] = {{1, 1}, {2, 2},  {3, 3},   {4, 4},  {5, 3},
                         {2, 7}, {17, 9}, {12, 31}, {64, 48}};

} // namespace

TEST_F(Pack6Test, RegistryHoldsEveryPackInOrder) {
    const char* names[] = {"SaveToStock",
                           "DeleteStockImage",
                           "SwapStockImage",
                           "RestoreStockImage",
                           "BlendWithStock",
                           "AddAndMul",
                           "Saturation",
                           "Negative",
                           "ColorFx1",
                           "ColorFx2",
                           "ShiftDown",
                           "ShiftUp",
                           "NegativeShifted",
                           "TruncateShifted",
                           "Absolute",
                           "Darken",
                           "Lighten",
                           "GreyScale",
                           "Truncate",
                           "Noise",
                           "Noise2",
                           "Normalize",
                           "Posterize",
                           "Tint",
                           "ExtractColor",
                           "SoftenA",
                           "Blur",
                           "Sharpen",
                           "SoftenB",
                           "SoftenC",
                           "SoftenD",
                           "SoftenE",
                           "BloomStars",
                           "AddStars",
                           "FrameA",
                           "SketchA",
                           "Laser",
                           "Render1",
                           "Diffuse4",
                           "Rain",
                           "Wind",
                           "RadialBlur",
                           "RadialSaturation",
                           "RadialSaturationRev",
                           "FrameGlitter1",
                           "FrameGlitter2",
                           "Render2"};
    const auto& reg = EffectRegistry();
    // Entries are numbered from 1. Positions 37 to 47, Laser through Render2, are the effects
    // without arguments.
    ASSERT_EQ(reg.Count(), 47);
    for (int i = 0; i < 47; ++i) EXPECT_EQ(reg.Get(i + 1)->Name, names[i]) << i + 1;
    for (int i = 37; i <= 47; ++i) EXPECT_TRUE(reg.Get(i)->Params.empty()) << reg.Get(i)->Name;
}

TEST_F(FxPack6Flow, MatchPlainScansOnAwkwardSizes) {
    struct Effect {
        const char* line;
        void (*ref)(tChannelImage&);
    } effects[] = {{"Rain", RefRain}, {"Wind", RefWind}, {"RadialBlur", RefRadialBlur}};
    unsigned seed = 100;
    for (const Effect& e : effects)
        for (const auto& s : kSizes)
            for (int channels : {1, 3, 4}) {
                // Values from -0.3 reach below 0, so some pixels of Rain and Wind absorb rather
                // than pass on.
                auto img = test::RandomImage(s[0], s[1], channels, seed++, -0.3f, 1.0f);
                auto ref = test::Clone(*img);
                test::RunLine(e.line, *img);
                e.ref(*ref);
                EXPECT_TRUE(test::SameBits(*img, *ref))
                    << e.line << " " << s[0] << "x" << s[1] << " channels " << channels;
            }
    // Large enough for the library to split the work across threads.
    for (const Effect& e : effects) {
        // Rain, Wind and RadialBlur are also run on 1- and 4-channel images, so they work on every
        // channel present.
        auto img = test::RandomImage(701, 257, 3, seed++, -0.3f, 1.0f);
        auto ref = test::Clone(*img);
        test::RunLine(e.line, *img);
        e.ref(*ref);
        EXPECT_TRUE(test::SameBits(*img, *ref)) << e.line;
    }
}

TEST_F(FxPack6Flow, RainAndWindCollectAtTheFarEdge) {
    // Only the first row (column) lit: each pixel keeps 1 % of what reaches it.
    auto rain = Uniform(3, 5, 1, 0.0f);
    auto wind = Uniform(5, 3, 1, 0.0f);
    for (int k = 0; k < 3; ++k) {
        rain->Channel(1)[k] = 1.0f;
        wind->Channel(1)[k * 5] = 1.0f;
    }
    test::RunLine("Rain", *rain);
    test::RunLine("Wind", *wind);
    float reach = 1.0f;
    for (int k = 0; k < 4; ++k) {
        // After k steps the amount reaching row k is 0.99^k. The pixel keeps the float difference
        // and passes the rest on, so after four rows about 0.9606 reaches the bottom row.
        const float pass = Store(0.99 * reach);
        const float keep = Store(double(reach) - pass);
        EXPECT_EQ(rain->Channel(1)[k * 3 + 1], keep) << k;
        EXPECT_EQ(wind->Channel(1)[1 * 5 + k], keep) << k;
        reach = pass;
    }
    EXPECT_EQ(rain->Channel(1)[4 * 3 + 2], reach); // the bottom row collects the rest
    EXPECT_EQ(wind->Channel(1)[2 * 5 + 4], reach); // the right column likewise
    EXPECT_GT(reach, 0.96f);

    // A negative value absorbs what arrives; zero passes on what it just received.
    auto sink = test::MakeImage(1, 4, {{1.0f, -5.0f, 0.0f, 0.0f}});
    test::RunLine("Rain", *sink);
    // The first pixel passes Store(0.99). The -5 below ends at about -4.01, still negative, so
    // nothing goes further down.
    EXPECT_EQ(sink->Channel(1)[1], Store(-5.0 + Store(0.99)));
    EXPECT_EQ(sink->Channel(1)[2], 0.0f);
    EXPECT_EQ(sink->Channel(1)[3], 0.0f);
    auto row = test::MakeImage(4, 1, {{0.5f, 0.0f, -2.5f, 0.0f}});
    test::RunLine("Wind", *row);
    // Pixel 1 first receives 0.99 * 0.5 and, being positive, passes 0.99 of that on. Pixel 2
    // receives it but stays below 0 and passes nothing.
    EXPECT_EQ(row->Channel(1)[1],
              Store(Store(0.99 * 0.5) - double(Store(0.99 * Store(0.99 * 0.5)))));
    EXPECT_LT(row->Channel(1)[2], 0.0f);
    EXPECT_EQ(row->Channel(1)[3], 0.0f);
}

TEST_F(FxPack6Flow, RadialBlurGivesFromPositiveInteriorPixels) {
    // Even size: the centre pixel (2, 2) has distance 0 and is skipped.
    auto centre = Uniform(4, 4, 1, 0.0f);
    centre->Channel(1)[2 * 4 + 2] = 1.0f;
    auto before = test::Clone(*centre);
    test::RunLine("RadialBlur", *centre);
    // The only positive pixel sits at distance 0, so nothing moves.
    EXPECT_TRUE(test::SameBits(*centre, *before));

    // Odd size 5 x 5, centre (2.5, 2.5), on a background of -1 that gives nothing: pixel
    // (1, 1) gives to its four neighbours, which only receive; the border never gives.
    auto img = Uniform(5, 5, 1, -1.0f);
    float* p = img->Channel(1);
    p[1 * 5 + 1] = 1.0f;
    p[0] = 0.75f;
    test::RunLine("RadialBlur", *img);
    // The distances are stored as floats before the ratio. Pixel (1, 1) gives m = (2.121 /
    // 3.536)^2 ≈ 0.36, keeps about 0.64 and hands each of its four neighbours about 0.09.
    const double e = Store(std::sqrt(1.5 * 1.5 * 2)), big = Store(std::sqrt(2.5 * 2.5 * 2));
    const float m = Store((e / big) * (e / big));
    const float q = Store(m / 4.0);
    EXPECT_EQ(p[1 * 5 + 1], Store(1.0 - m));
    for (int j : {1 * 5 + 2, 1 * 5 + 0, 2 * 5 + 1, 0 * 5 + 1})
        EXPECT_EQ(p[j], Store(-1.0 + q)) << j;
    // Pixel (3, 1) is not next to (1, 1), so it stays -1. The positive corner is on the border and
    // gives nothing.
    EXPECT_EQ(p[1 * 5 + 3], -1.0f);
    EXPECT_EQ(p[0], 0.75f);
}

TEST_F(FxPack6Tone, MatchPlainVersionsOnAwkwardSizes) {
    struct Effect {
        const char* line;
        void (*ref)(tChannelImage&);
    } effects[] = {
        {"RadialSaturation", [](tChannelImage& i) { RefRadialSaturation(i, false); }},
        {"RadialSaturationRev", [](tChannelImage& i) { RefRadialSaturation(i, true); }},
        {"Laser", RefLaser},
        {"Diffuse4", RefDiffuse4},
    };
    unsigned seed = 200;
    for (const Effect& e : effects) {
        for (const auto& s : kSizes) {
            auto img = test::RandomImage(s[0], s[1], 3, seed++);
            auto ref = test::Clone(*img);
            test::RunLine(e.line, *img);
            e.ref(*ref);
            EXPECT_TRUE(test::SameBits(*img, *ref)) << e.line << " " << s[0] << "x" << s[1];
        }
        // A larger image checks each tone effect again at a size where the work can be split.
        auto big = test::RandomImage(333, 211, 3, seed++);
        auto ref = test::Clone(*big);
        test::RunLine(e.line, *big);
        e.ref(*ref);
        EXPECT_TRUE(test::SameBits(*big, *ref)) << e.line << " 333x211";
    }
}

TEST_F(FxPack6Tone, RadialSaturationCentreAndCorners) {
    auto img = test::RandomImage(6, 4, 3, 210);
    auto before = test::Clone(*img);
    auto rev = test::Clone(*img);
    test::RunLine("RadialSaturation", *img);
    test::RunLine("RadialSaturationRev", *rev);
    // The corner pixel (0, 0) lies at distance E: fully grey, or fully kept.
    const double b = std::clamp(Bright(*before, 0), 0.0, 1.0);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(img->Channel(c)[0], Store(b)) << c;
        EXPECT_EQ(rev->Channel(c)[0], before->Channel(c)[0]) << c;
    }
    // Even sizes: the centre pixel (3, 2) is skipped by the reverse effect, so it keeps its
    // colours while its neighbours turn grey.
    const int centre = 2 * 6 + 3;
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(rev->Channel(c)[centre], before->Channel(c)[centre]);
        // In the reverse effect the centre's left neighbour must change.
        EXPECT_NE(rev->Channel(c)[centre - 1], before->Channel(c)[centre - 1]);
        EXPECT_EQ(img->Channel(c)[centre], before->Channel(c)[centre]);
    }
}

TEST_F(FxPack6Tone, LaserOnBlackAndWhite) {
    auto black = Uniform(45, 30, 3, 0.0f);
    test::RunLine("Laser", *black);
    EXPECT_TRUE(test::SameBits(*black, *Uniform(45, 30, 3, 0.0f)));

    // White: every scan marks each (floor(t) + 1)-th pixel of its line; t = 2 exactly needs a
    // sum of 3 (strictly above), t = 1.15 a sum of 2.
    for (const auto& s : {std::pair{40, 40}, std::pair{45, 23}}) {
        const int w = s.first, h = s.second;
        // A 40 x 40 image gives floor(2) + 1 = 3. A 45 x 23 image gives floor(1.15) + 1 = 2.
        const int every = static_cast<int>(std::floor(std::min(w / 20.0, h / 20.0))) + 1;
        auto white = Uniform(w, h, 3, 1.0f);
        test::RunLine("Laser", *white);
        auto hit = [every](int k) { return (k + 1) % every == 0 ? 1.0f : 0.0f; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Each pixel counts the marks of the four scans, from left, right, top and bottom.
                // For example, at 40 x 40, x = 2 is marked from the left (3 % 3 = 0) but not from
                // the right (38 % 3 ≠ 0). Only channel 2 is checked.
                const float marks = hit(x) + hit(w - 1 - x) + hit(y) + hit(h - 1 - y);
                ASSERT_EQ(white->Channel(2)[y * w + x], marks)
                    << w << "x" << h << " " << x << "," << y;
            }
    }
}

TEST_F(FxPack6Tone, Diffuse4LightensTheBorders) {
    // One black pixel: each of the four averages is 0.9 of the starting 1.0.
    auto one = Uniform(1, 1, 3, 0.0f);
    test::RunLine("Diffuse4", *one);
    const float quarter = Store(double(Store(0.9)) / 4.0);
    // The four quarters are summed as floats, so the result is the rounded sum, not exactly 0.9.
    const float sum = Store(Store(Store(double(quarter) + quarter) + quarter) + quarter);
    EXPECT_EQ(one->Channel(1)[0], sum);
    // A white image stays white.
    auto white = Uniform(7, 5, 3, 1.0f);
    test::RunLine("Diffuse4", *white);
    EXPECT_TRUE(test::SameBits(*white, *Uniform(7, 5, 3, 1.0f)));
}

TEST_F(FxPack6Tone, ChannelRequirements) {
    // With two channels these eight effects leave the image alone and take no random draws, so the
    // state stays at 5.
    for (const char* line : {"Laser", "Render1", "Diffuse4", "RadialSaturation",
                             "RadialSaturationRev", "FrameGlitter1", "FrameGlitter2", "Render2"}) {
        auto two = test::RandomImage(40, 40, 2, 220);
        auto before = test::Clone(*two);
        SetRandomState(5);
        test::RunLine(line, *two);
        EXPECT_TRUE(test::SameBits(*two, *before)) << line;
        EXPECT_EQ(RandomState(), 5u) << line;
    }
    // Arguments are ignored.
    auto img = test::RandomImage(9, 9, 3, 221), ref = test::Clone(*img);
    // The same picture as a run with no arguments: extra arguments of any type are ignored.
    test::RunLine("RadialSaturation,x1,i5,d2,sx", *img);
    RefRadialSaturation(*ref, false);
    EXPECT_TRUE(test::SameBits(*img, *ref));
}

TEST_F(FxPack6Stars, LayersFollowTheGenerator) {
    struct Effect {
        const char* line;
        int (*ref)(tChannelImage&, Lcg&);
        int draws; // per run when every walk stays outside the margin (Render1) or always
    } effects[] = {
        {"Render1",
         [](tChannelImage& i, Lcg& g) {
             RefRender1(i, g);
             return 0;
         },
         100},
        {"Render2", RefRender2, 60},
        {"FrameGlitter1",
         [](tChannelImage& i, Lcg& g) {
             RefGlitter(i, g, false);
             return 0;
         },
         240},
        {"FrameGlitter2",
         [](tChannelImage& i, Lcg& g) {
             RefGlitter(i, g, true);
             return 0;
         },
         120},
    };
    const int sizes[][2] = {{7, 7}, {33, 40}, {40, 33}, {64, 48}, {100, 100}, {161, 127}};
    uint32_t seed = 12345;
    for (const Effect& e : effects)
        for (const auto& s : sizes)
            for (int channels : {3, 4}) {
                auto img = test::RandomImage(s[0], s[1], channels, seed);
                auto ref = test::Clone(*img);
                // Effect and replay start from the same state and must end with the same picture
                // and the same state, so every draw is taken in the same order.
                SetRandomState(seed);
                test::RunLine(e.line, *img);
                Lcg rng{seed};
                e.ref(*ref, rng);
                EXPECT_TRUE(test::SameBits(*img, *ref))
                    << e.line << " " << s[0] << "x" << s[1] << " channels " << channels;
                EXPECT_EQ(RandomState(), rng.s) << e.line << " " << s[0] << "x" << s[1];
                // Seeds follow s * 7 + 1 modulo 2^32, so each size and channel count gets its own
                // start.
                seed = seed * 7 + 1;
            }
    // The same state gives the same picture; the layer is black but for its stars.
    auto a = test::RandomImage(80, 60, 3, 1), b = test::Clone(*a);
    SetRandomState(99);
    test::RunLine("FrameGlitter2", *a);
    SetRandomState(99);
    test::RunLine("FrameGlitter2", *b);
    EXPECT_TRUE(test::SameBits(*a, *b));
    // With 80 x 60 the band is 6 and stars reach at most 12 pixels from an edge, so pixel (40, 30)
    // stays black.
    EXPECT_EQ(a->Channel(1)[30 * 80 + 40], 0.0f);
}

TEST_F(FxPack6Stars, Render1NeedsRoomForItsWalks) {
    // Widths or heights below 32 leave no column or row between 16 and the size minus 16, so no
    // walk ever steps.
    for (const auto& s : {std::pair{31, 80}, std::pair{80, 31}, std::pair{10, 10}}) {
        auto img = test::RandomImage(s.first, s.second, 3, 300, 0.2f, 1.0f);
        SetRandomState(77);
        test::RunLine("Render1", *img);
        EXPECT_TRUE(test::SameBits(*img, *Uniform(s.first, s.second, 3, 0.0f)));
        Lcg rng{77};
        // Next's state update ignores its range, so 100 calls of any range replay the 100 start
        // draws.
        for (int k = 0; k < 100; ++k) rng.Next(2); // two draws per walk, no steps
        EXPECT_EQ(RandomState(), rng.s);
    }
    // 32 pixels: the walks can only start on the one column (row) 16.
    auto img = test::RandomImage(32, 32, 3, 301, 0.2f, 1.0f);
    auto ref = test::Clone(*img);
    SetRandomState(1);
    test::RunLine("Render1", *img);
    Lcg rng{1};
    RefRender1(*ref, rng);
    EXPECT_TRUE(test::SameBits(*img, *ref));
}

TEST_F(FxPack6Stars, Render2SkipsPositionsOffTheImage) {
    // On 2 x 2 the ring reaches row and column 2: such positions draw nothing.
    int skippedTotal = 0;
    for (uint32_t seed : {3u, 4u, 5u}) {
        auto img = test::RandomImage(2, 2, 3, seed);
        auto ref = test::Clone(*img);
        SetRandomState(seed);
        test::RunLine("Render2", *img);
        Lcg rng{seed};
        skippedTotal += RefRender2(*ref, rng);
        EXPECT_TRUE(test::SameBits(*img, *ref));
        EXPECT_EQ(RandomState(), rng.s); // two draws per repetition, skipped or not
    }
    EXPECT_GT(skippedTotal, 0);
    // An empty image has ring radius 0, so every position is nearest(0) = 0, past column -1. All
    // 30 repetitions are skipped but still take their 60 draws.
    tChannelImage empty(0, 0, 3);
    SetRandomState(8);
    test::RunLine("Render2", empty);
    Lcg rng{8};
    for (int k = 0; k < 60; ++k) rng.Next(2);
    EXPECT_EQ(RandomState(), rng.s);
}

TEST_F(FxPack6Stars, SizesAndPositionsRoundAsStated) {
    // Grey 0.23611110 gives t = 0.3125 exactly, so every star size is nearest(2.5) = 2 (the
    // even neighbour). State 2748116789 draws a = 0 and f = 0.97 (stored as a float) first:
    // row 50 * 0.97f + 50 = 98.5000014 rounds to 99, where an unstored f would give 98.
    auto img = Uniform(100, 100, 3, 0.2361111044883728f);
    auto ref = test::Clone(*img);
    SetRandomState(2748116789u);
    test::RunLine("Render2", *img);
    Lcg rng{2748116789u};
    RefRender2(*ref, rng);
    EXPECT_TRUE(test::SameBits(*img, *ref));
    // The first star, at a = 0, sits at column 50, row 99, and lights it.
    EXPECT_GT(img->Channel(1)[99 * 100 + 50], 0.0f);

    // Grey 0.017857123 gives intensity 0.3125 exactly; 160 x 160 has bands of 8: size 2.
    for (const char* line : {"FrameGlitter1", "FrameGlitter2"}) {
        auto glitter = Uniform(160, 160, 3, 0.017857123166322708f);
        auto expected = test::Clone(*glitter);
        SetRandomState(17);
        test::RunLine(line, *glitter);
        Lcg g{17};
        // Character 12 is the digit in "FrameGlitter1" or "FrameGlitter2" and chooses which
        // placement rule to replay.
        RefGlitter(*expected, g, line[12] == '2');
        EXPECT_TRUE(test::SameBits(*glitter, *expected)) << line;
    }
}

TEST_F(FxPack6Stars, FrameGlitterBands) {
    // 100 x 100: a twentieth is 5, raised to 6. A black image gives intensity 0.3 and size
    // nearest(1.8) = 2, so stars reach at most 5 + 2 pixels in from an edge.
    auto black = Uniform(100, 100, 3, 0.0f);
    SetRandomState(2024);
    test::RunLine("FrameGlitter1", *black);
    int deepest = -1;
    for (int c = 1; c <= 3; ++c)
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (black->Channel(c)[y * 100 + x] != 0.0f)
                    deepest = std::max(deepest, std::min({x, y, 99 - x, 99 - y}));
    // Star centres lie at most 5 pixels in from an edge (Next(6) ≤ 5) and reach 2 further, so the
    // deepest lit pixel is 7 in.
    EXPECT_EQ(deepest, 7);

    // The band must be narrower than the image: 6 pixels wide or high is left alone.
    for (const auto& s : {std::pair{6, 50}, std::pair{50, 6}, std::pair{3, 3}}) {
        for (const char* line : {"FrameGlitter1", "FrameGlitter2"}) {
            auto img = test::RandomImage(s.first, s.second, 3, 400);
            auto before = test::Clone(*img);
            SetRandomState(6);
            test::RunLine(line, *img);
            EXPECT_TRUE(test::SameBits(*img, *before)) << line << " " << s.first << "x" << s.second;
            // A band of 6 is not narrower than a side of 6 or 3, so the effect returns before
            // drawing and the state stays at 6.
            EXPECT_EQ(RandomState(), 6u);
        }
    }
    // Channels beyond the third end up 0.
    auto four = test::RandomImage(50, 50, 4, 401, 0.5f, 1.0f);
    SetRandomState(6);
    test::RunLine("FrameGlitter1", *four);
    EXPECT_EQ(test::Plane(*four, 4), std::vector<float>(2500, 0.0f));
}

TEST_F(FxPack6Stars, SecondRepetitionTakesColoursFromTheFirstLayer) {
    auto img = test::RandomImage(90, 70, 3, 500);
    auto ref = test::Clone(*img);
    SetRandomState(31);
    // Runs the effect twice. The second pass takes its star colours from the layer the first pass
    // made and continues the generator from where the first pass left it.
    test::RunLine("FrameGlitter1,x2", *img);
    Lcg rng{31};
    RefGlitter(*ref, rng, false);
    RefGlitter(*ref, rng, false);
    EXPECT_TRUE(test::SameBits(*img, *ref));
}
