// "SketchA": the three line drawings, grey or per channel, and the three blends with the image
// before the effect, checked against a plain per-pixel version written here from the formulas.
#include "foundation/Cpu.h"
#include "fx_test_helpers.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

using namespace lmd;

namespace {

// Rounds to float after each double step, so that the plain versions round where stored floats do
// and the results can be compared bit for bit.
float Store(double v) {
    return static_cast<float>(v);
}

// Clamps to [0, 1]. A NaN fails both comparisons and comes back unchanged.
float Limit01(float q) {
    return q > 1.0f ? 1.0f : (q < 0.0f ? 0.0f : q);
}

// One drawing from plane s, pixel by pixel.
std::vector<float> ReferenceDrawing(int method, const float* s, int w, int h) {
    // Starts at 0, so pixels that no branch writes stay black. Method 0 writes nothing in the last
    // column and the last row.
    std::vector<float> d(static_cast<size_t>(w) * h, 0.0f);
    auto at = [&](int x, int y) { return s[y * w + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = at(x, y);
            float& out = d[y * w + x];
            // Method 0: e is 8.5 times the summed absolute differences to the right and
            // lower-right neighbours, and the drawing is 1 - e with e capped at 1. For example, v
            // = 0.5 with neighbours 0.45 and 0.5 gives e ≈ 0.425 and a drawing of about 0.575.
            if (method == 0) {
                if (x < w - 1 && y < h - 1) {
                    float e = Store(
                        (std::fabs(v - at(x + 1, y + 1)) + std::fabs(v - at(x + 1, y))) * 8.5);
                    if (e > 1.0f) e = 1.0f;
                    // out is still 0 here, so this stores 1 - e. A difference of 1/8.5 or more
                    // already gives black.
                    out = Store(out + (1.0 - e));
                }
            } else if (method == 1) {
                // Rightward pass skips the left column; leftward pass stops at column 1.
                if (x >= 1 && x <= w - 2) out = Store(out + (at(x + 1, y) - v));
                // Each neighbour term is added to out separately and rounded to float in between,
                // so the order of the four additions matters for the bits.
                if (x >= 1) out = Store(out + (at(x - 1, y) - v));
                if (y <= h - 2) out = Store(out + (at(x, y + 1) - v));
                if (y >= 1) out = Store(out + (at(x, y - 1) - v));
                // Method 1 ramps five times the summed neighbour differences into [0, 1] and
                // raises its complement to the fourth power. A sum of 0.1 gives q = 0.5, u = 0.5
                // and a drawing of 0.0625. A sum of 0 or less gives 1 (white).
                const double q = Limit01(Store(5.0 * out));
                const double u = Store(1.0 - q);
                out = Store(u * u * u * u);
            } else {
                // Method 2 looks only at interior pixels with a positive value. Border pixels and
                // pixels at or below 0 skip to the final ramp with out = 0, which gives 1.
                if (x >= 1 && x <= w - 2 && y >= 1 && y <= h - 2 && v > 0) {
                    // m starts at the pixel itself and takes each neighbour strictly below it, so
                    // m never exceeds v. A NaN neighbour never replaces m.
                    float m = static_cast<float>(v);
                    const int order[8][2] = {{-1, 0},  {1, 0}, {0, -1}, {1, -1},
                                             {-1, -1}, {0, 1}, {1, 1},  {-1, 1}};
                    for (const auto& o : order)
                        if (at(x + o[0], y + o[1]) < m) m = at(x + o[0], y + o[1]);
                    if (m < v) out = Store(out + (v - m));
                }
                // Five times the drop to the darkest neighbour is subtracted from white. For
                // example, v = 0.5 with darkest neighbour 0.4 gives 1 - 0.5 = 0.5.
                out = Store(1.0 - Limit01(Store(5.0 * out)));
            }
        }
    return d;
}

// Makes the three drawings first, from the untouched channels, and only then overwrites channels 1
// to 3 with the blends. Blending earlier would feed changed values into the later drawings.
void ReferenceSketch(tChannelImage& img, int method, int colour, int blend) {
    const int w = img.Width(), h = img.Height();
    const size_t n = img.PixelCount();
    std::vector<float> drawings[3];
    // Grey mode builds one clamped luminance plane, weighted 0.3, 0.59 and 0.11, and gives the
    // same drawing to all three channels.
    if (colour == 0) {
        std::vector<float> lum(n);
        for (size_t i = 0; i < n; ++i)
            lum[i] = Limit01(Store(0.3 * img.Channel(1)[i] + 0.59 * img.Channel(2)[i] +
                                   0.11 * img.Channel(3)[i]));
        drawings[0] = drawings[1] = drawings[2] = ReferenceDrawing(method, lum.data(), w, h);
    } else {
        for (int c = 0; c < 3; ++c)
            drawings[c] = ReferenceDrawing(method, img.Channel(c + 1), w, h);
    }
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < n; ++i) {
            // b is the channel before the effect and s is its drawing, both widened to double for
            // the formulas.
            const double b = img.Channel(c + 1)[i], s = drawings[c][i];
            float& out = img.Channel(c + 1)[i];
            // Each blend is (formula + add) * mul with add 0 and mul 1: a -0 product becomes +0.
            switch (blend) {
            case 0:
                // Blend 0 replaces the channel with the drawing as stored, with no further
                // rounding.
                out = drawings[c][i];
                break;
            case 1:
                out = Store((b * 0.5 + s * 0.5 + 0.0) * 1.0);
                break;
            case 2:
                out = Store((b * s + 0.0) * 1.0);
                break;
            default:
                // Blend 3 and above: (1 - s) * b + s * s. A drawing of 0 returns b, and a drawing
                // of 1 returns 1 whatever b is.
                out = Store(((1.0 - s) * b + s * s + 0.0) * 1.0);
                break;
            }
        }
}

class SketchAFxPack5 : public ::testing::Test {
protected:
    void SetUp() override { test::Registered(); }
    // Builds an effect line with three integer arguments; for example, Line(1, 0, 3) gives
    // "SketchA,x1,i1,i0,i3".
    static std::string Line(int method, int colour, int blend) {
        return "SketchA,x1,i" + std::to_string(method) + ",i" + std::to_string(colour) + ",i" +
               std::to_string(blend);
    }
    // Fills channels 1 to 3, which are numbered from 1, each with one constant value.
    static std::unique_ptr<tChannelImage> Uniform(int w, int h, float r, float g, float b) {
        auto img = std::make_unique<tChannelImage>(w, h, 3);
        const float v[3] = {r, g, b};
        for (int c = 1; c <= 3; ++c) std::fill(img->Channel(c), img->Channel(c) + w * h, v[c - 1]);
        return img;
    }
};

} // namespace

TEST_F(SketchAFxPack5, RegisteredWithItsTemplate) {
    const auto& reg = EffectRegistry();
    const tRegisteredEffect* sketch = nullptr;
    // Registry indices run from 1 to Count inclusive. If several entries had the name, the last
    // one found would be kept.
    for (int i = 1; i <= reg.Count(); ++i)
        if (reg.Get(i)->Name == "SketchA") sketch = reg.Get(i);
    ASSERT_NE(sketch, nullptr);
    ASSERT_EQ(sketch->Params.size(), 3u);
    const int32_t maxima[3] = {2, 1, 1}; // the template's blend range stops at 1
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(sketch->Params[k].Kind, pkInteger);
        EXPECT_EQ(sketch->Params[k].IntValue, 0);
        EXPECT_EQ(sketch->Params[k].IntMin, 0);
        EXPECT_EQ(sketch->Params[k].IntMax, maxima[k]);
        EXPECT_EQ(sketch->Params[k].IntDefault, 0);
    }
}

TEST_F(SketchAFxPack5, MatchesThePlainDrawingOnAwkwardSizes) {
    // Sizes of 1 pixel and of 2 or 3 in either direction exercise every boundary condition of the
    // three drawing methods.
    const int sizes[][2] = {{1, 1}, {2, 3}, {3, 2}, {5, 4}, {7, 7}, {13, 6}, {3, 17}, {41, 23}};
    unsigned seed = 50;
    for (const auto& s : sizes)
        for (int method = 0; method <= 2; ++method)
            for (int colour = 0; colour <= 1; ++colour)
                for (int blend = 0; blend <= 3; ++blend) {
                    // Small differences between neighbours keep the ramps away from their ends.
                    auto img = test::RandomImage(s[0], s[1], 3, seed++, 0.3f, 0.45f);
                    auto ref = test::Clone(*img);
                    // The effect runs on the image and the plain version runs on an identical
                    // clone, so any difference must come from the effect.
                    test::RunLine(Line(method, colour, blend), *img);
                    ReferenceSketch(*ref, method, colour, blend);
                    EXPECT_TRUE(test::SameBits(*img, *ref))
                        << s[0] << "x" << s[1] << " " << Line(method, colour, blend);
                }
    // Wide-ranging values drive the ramps into their limits (drawings of exactly 0).
    for (int method = 0; method <= 2; ++method)
        for (int colour = 0; colour <= 1; ++colour)
            for (int blend = 0; blend <= 3; ++blend) {
                // Default-range random values push sums past the ramps' limits, so the clamps and
                // the e cap are taken.
                auto img = test::RandomImage(9, 8, 3, seed++);
                auto ref = test::Clone(*img);
                test::RunLine(Line(method, colour, blend), *img);
                ReferenceSketch(*ref, method, colour, blend);
                EXPECT_TRUE(test::SameBits(*img, *ref)) << Line(method, colour, blend);
            }
}

// The grey drawing from neighbour differences works a few rows at a time on chunks of rows
// taken by free threads, with 512-bit vectors or without: sizes that split into several
// chunks with a short last one, single rows and columns, negative values, values above 1,
// infinities and NaN must give the plain drawing (NaNs compare as one: their sign follows
// the order of an addition's operands).
TEST_F(SketchAFxPack5, GreyNeighbourDrawingInChunksMatchesThePlainDrawing) {
    // The destructor turns wide vectors back on even when an ASSERT leaves the test early, so
    // later tests see the default setting.
    struct tRestore {
        ~tRestore() { SetWideVectors(true); }
    } restore;
    // Single rows and columns, odd sizes and widths at or just past powers of two, such as 33, 257
    // and 1024, cover short and full pieces of work.
    const int sizes[][2] = {{1, 9}, {9, 1}, {7, 5}, {33, 17}, {257, 3}, {517, 263}, {1024, 70}};
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f,
                              std::numeric_limits<float>::infinity(), -3.0f, 250.0f};
    unsigned seed = 900;
    for (bool wide : {true, false}) {
        SetWideVectors(wide);
        for (const auto& s : sizes)
            for (int blend = 0; blend <= 3; ++blend) {
                SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + " blend " +
                             std::to_string(blend) + (wide ? " wide" : " narrow"));
                auto img = test::TiedImage(s[0], s[1], 3, seed++);
                const size_t n = img->PixelCount();
                // Plants up to five specials per channel at positions (k * 7919 + c * 31) mod n.
                // For example, c = 1 and k = 0 on a 1 x 9 image gives index 4 and specials[1] =
                // -0. When positions collide on small images, the later write wins.
                for (int c = 1; c <= 3; ++c)
                    for (size_t k = 0; k < 5 && k < n; ++k)
                        img->Channel(c)[(k * 7919 + static_cast<size_t>(c) * 31) % n] =
                            specials[(k + static_cast<size_t>(c)) % 5];
                auto ref = test::Clone(*img);
                // Method 1 in grey mode only; the chosen blend then mixes the specials back in.
                test::RunLine(Line(1, 0, blend), *img);
                ReferenceSketch(*ref, 1, 0, blend);
                EXPECT_TRUE(test::SameBitsNaNAsOne(*img, *ref));
            }
    }
}

TEST_F(SketchAFxPack5, UniformImagesTurnWhite) {
    for (int method = 0; method <= 2; ++method)
        for (int colour = 0; colour <= 1; ++colour) {
            auto img = Uniform(6, 5, 0.3f, 0.6f, 0.9f);
            // A flat channel has all neighbour differences 0. Method 0 gives e = 0, method 1 a sum
            // of 0 and method 2 no drop, so every written pixel becomes 1.
            test::RunLine(Line(method, colour, 0), *img);
            for (int c = 1; c <= 3; ++c)
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 6; ++x) {
                        // Method 0 leaves its last column and last row black.
                        const bool edge = method == 0 && (x == 5 || y == 4);
                        EXPECT_EQ(img->Channel(c)[y * 6 + x], edge ? 0.0f : 1.0f)
                            << Line(method, colour, 0) << " " << x << "," << y << " c" << c;
                    }
        }
}

TEST_F(SketchAFxPack5, MethodThreeNeverExaminesTheBorder) {
    // Method 2 per channel: border pixels are never examined, so they come out as 1 in every
    // channel.
    auto img = test::RandomImage(7, 6, 3, 61);
    test::RunLine(Line(2, 1, 0), *img);
    for (int c = 1; c <= 3; ++c)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x)
                if (x == 0 || y == 0 || x == 6 || y == 5) {
                    EXPECT_EQ(img->Channel(c)[y * 7 + x], 1.0f) << x << "," << y;
                }
    // A bright pixel beside a darker one is darkened by five times the drop.
    auto step = Uniform(4, 3, 0.5f, 0.5f, 0.5f);
    // Darkens pixel (2, 1) of channel 1 only. Interior pixel (1, 1) then sees a drop of 0.5 -
    // 0.4f, about 0.1, and draws about 0.5, while channel 2 stays flat and white.
    step->Channel(1)[1 * 4 + 2] = 0.4f;
    test::RunLine(Line(2, 1, 0), *step);
    // The expected value rounds at each step as the effect does, using the float value of 0.4
    // rather than the decimal.
    EXPECT_EQ(step->Channel(1)[1 * 4 + 1], Store(1.0 - Store(5.0 * Store(0.5 - double(0.4f)))));
    EXPECT_EQ(step->Channel(2)[1 * 4 + 1], 1.0f);
}

TEST_F(SketchAFxPack5, GreyDrawingHasEqualChannels) {
    for (int method = 0; method <= 2; ++method) {
        auto img = test::RandomImage(8, 7, 3, 70 + method);
        test::RunLine(Line(method, 0, 0), *img);
        // Whole planes are compared with ==, so grey mode must write the same values into channels
        // 1, 2 and 3.
        EXPECT_EQ(test::Plane(*img, 1), test::Plane(*img, 2));
        EXPECT_EQ(test::Plane(*img, 1), test::Plane(*img, 3));
    }
}

TEST_F(SketchAFxPack5, BlendsWithTheImageBefore) {
    // A one-pixel-wide image gets an all-0 drawing from method 0 (no right neighbour).
    auto base = test::RandomImage(1, 5, 3, 80);
    auto mask = test::Clone(*base), mul = test::Clone(*base), add = test::Clone(*base);
    test::RunLine(Line(0, 1, 3), *mask);
    // With a drawing of 0, blend 3 gives (1 - 0) * b + 0 = b, so the image is unchanged bit for
    // bit.
    EXPECT_TRUE(test::SameBits(*mask, *base)); // dark lines show the image before
    test::RunLine(Line(0, 1, 2), *mul);
    for (int c = 1; c <= 3; ++c)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(mul->Channel(c)[i], 0.0f * base->Channel(c)[i]);
    test::RunLine(Line(0, 0, 1), *add);
    // Grey blend 1 with a 0 drawing leaves half the original: 0.5 * b + 0.5 * 0.
    EXPECT_EQ(add->Channel(2)[3], Store(base->Channel(2)[3] * 0.5));

    // A uniform image draws all 1: white paper stays white under the mask blend.
    auto white = Uniform(5, 5, 0.2f, -0.4f, 0.7f);
    // Blend 3 with a drawing of 1 gives 0 * b + 1 = 1, even where b is negative as in the green
    // channel.
    test::RunLine(Line(1, 0, 3), *white);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(test::Plane(*white, c), std::vector<float>(25, 1.0f));

    // Multiply gives the image before times the drawing made without a blend.
    auto img = test::RandomImage(9, 6, 3, 81);
    auto drawing = test::Clone(*img);
    auto before = test::Clone(*img);
    // The same per-channel method 1 drawing, once multiplied (blend 2) and once kept plain (blend
    // 0). The product of the original and the plain drawing must match the multiply blend exactly.
    test::RunLine(Line(1, 1, 2), *img);
    test::RunLine(Line(1, 1, 0), *drawing);
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < img->PixelCount(); ++i)
            EXPECT_EQ(img->Channel(c)[i],
                      Store(double(before->Channel(c)[i]) * drawing->Channel(c)[i]));
}

TEST_F(SketchAFxPack5, ArgumentsAreClamped) {
    // Out-of-range integers are clamped into method 0 to 2, colour 0 to 1 and blend 0 to 3. Blend
    // accepts up to 3 here even though the registered template stops at 1.
    const std::pair<const char*, std::array<int, 3>> cases[] = {
        {"SketchA,x1,i9,i0,i0", {2, 0, 0}},  {"SketchA,x1,i-4,i0,i1", {0, 0, 1}},
        {"SketchA,x1,i1,i7,i2", {1, 1, 2}},  {"SketchA,x1,i1,i-7,i2", {1, 0, 2}},
        {"SketchA,x1,i2,i1,i99", {2, 1, 3}}, {"SketchA,x1,i0,i1,i-3", {0, 1, 0}},
    };
    for (const auto& [line, args] : cases) {
        auto img = test::RandomImage(6, 6, 3, 90);
        auto ref = test::Clone(*img);
        test::RunLine(line, *img);
        ReferenceSketch(*ref, args[0], args[1], args[2]);
        EXPECT_TRUE(test::SameBits(*img, *ref)) << line;
    }
}

TEST_F(SketchAFxPack5, RejectedArgumentsAndMissingChannelsLeaveTheImage) {
    // A bare name, two or four arguments, or an argument that is not an integer (d or s) leaves
    // the image bit-identical.
    for (const char* line :
         {"SketchA", "SketchA,x1,i0,i0", "SketchA,x1,i0,i0,i0,i0", "SketchA,x1,d0,i0,i0",
          "SketchA,x1,i0,d1,i0", "SketchA,x1,i0,i0,d1", "SketchA,x1,i0,s1,i0"}) {
        auto img = test::RandomImage(6, 5, 3, 91);
        auto before = test::Clone(*img);
        test::RunLine(line, *img);
        EXPECT_TRUE(test::SameBits(*img, *before)) << line;
    }
    // Two-channel images are left alone in both colour modes.
    for (int colour = 0; colour <= 1; ++colour) {
        auto two = test::RandomImage(6, 5, 2, 92);
        auto before = test::Clone(*two);
        test::RunLine(Line(1, colour, 1), *two);
        EXPECT_TRUE(test::SameBits(*two, *before));
    }
}
