// "FrameA": the circle, ellipse and rectangle masks in black and white, checked against a plain
// per-pixel version of the mask written here from the formulas.
#include "fx_test_helpers.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace lmd;

namespace {

// Every intermediate in the reference goes through this, which fixes each point where a double is
// rounded to float.
float Store(double v) {
    return static_cast<float>(v);
}

// The value is clamped to [0, 1] and squared power times, each square rounded to float. The result
// is d^(2^power), so power 3 gives d^8 and power 8 gives d^256.
float Shape(float d, int power) {
    if (d < 0.0f) return 0.0f;
    if (d > 1.0f) return 1.0f;
    for (int k = 0; k < power; ++k) d = Store(static_cast<double>(d) * d);
    return d;
}

// The frame, pixel by pixel: the mask value at (x, y), then the channel rule.
void ReferenceFrame(tChannelImage& img, int shape, int colour, int power) {
    // The centre is at integer halves. For width 8, hw is 4, so the left column is 4 away from the
    // centre and the right column only 3.
    const int w = img.Width(), h = img.Height(), hw = w / 2, hh = h / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float t;
            // The rectangle adds two per-axis ramps, so t reaches 2 in the corners.
            if (shape == 2) {
                const float fx = Shape(Store(std::abs(x - hw) / static_cast<double>(hw)), power);
                const float fy = Shape(Store(std::abs(y - hh) / static_cast<double>(hh)), power);
                t = Store(static_cast<double>(fx) + fy);
            } else {
                // The circle uses the smaller half as both radii. The ellipse stretches to hw and
                // hh.
                const float rx = static_cast<float>(shape == 0 ? std::min(hw, hh) : hw);
                const float ry = static_cast<float>(shape == 0 ? std::min(hw, hh) : hh);
                const double dx = Store((x - hw) / static_cast<double>(rx));
                const double dy = Store((y - hh) / static_cast<double>(ry));
                // Beyond the radius the distance exceeds 1, and Shape clamps the mask to 1.
                t = Shape(Store(std::sqrt(dx * dx + dy * dy)), power);
            }
            for (int c = 1; c <= img.ChannelCount(); ++c) {
                float& v = img.Channel(c)[y * w + x];
                // Colour 0 scales by 1 - t, which is 0 where t = 1 and -1 where t = 2. Colour 1
                // adds t.
                v = colour == 0 ? Store(static_cast<double>(v) * Store(1.0 - t))
                                : Store(static_cast<double>(v) + t);
            }
        }
}

class FrameAFxPack4 : public ::testing::Test {
protected:
    void SetUp() override { test::Registered(); }
    // The line is the effect name, x1, then shape, colour and sharpness as integers.
    static std::string Line(int shape, int colour, int sharpness) {
        return "FrameA,x1,i" + std::to_string(shape) + ",i" + std::to_string(colour) + ",i" +
               std::to_string(sharpness);
    }
    static std::unique_ptr<tChannelImage> Uniform(int w, int h, float v) {
        auto img = std::make_unique<tChannelImage>(w, h, 3);
        for (int c = 1; c <= 3; ++c) std::fill(img->Channel(c), img->Channel(c) + w * h, v);
        return img;
    }
};

} // namespace

TEST_F(FrameAFxPack4, RegisteredWithItsTemplate) {
    const auto& reg = EffectRegistry();
    const tRegisteredEffect* frame = nullptr;
    for (int i = 1; i <= reg.Count(); ++i)
        if (reg.Get(i)->Name == "FrameA") frame = reg.Get(i);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Params.size(), 3u);
    // Each row holds value, min, max and default. Shape runs 0 to 2, colour 0 to 1, and sharpness
    // 0 to 8 with default 4.
    const int32_t expected[3][4] = {{0, 0, 2, 0}, {0, 0, 1, 0}, {0, 0, 8, 4}};
    for (int k = 0; k < 3; ++k) {
        const tEffectParam& p = frame->Params[k];
        EXPECT_EQ(p.Kind, pkInteger);
        EXPECT_EQ(p.IntValue, expected[k][0]) << k;
        EXPECT_EQ(p.IntMin, expected[k][1]) << k;
        EXPECT_EQ(p.IntMax, expected[k][2]) << k;
        EXPECT_EQ(p.IntDefault, expected[k][3]) << k;
    }
}

TEST_F(FrameAFxPack4, MatchesThePlainMaskOnAwkwardSizes) {
    // The last size is split between threads.
    const int sizes[][2] = {{2, 2},  {3, 2},   {7, 5},   {5, 9},
                            {13, 4}, {16, 10}, {33, 17}, {401, 301}};
    // 192 runs in all. Each takes a new seed, so no two use the same image.
    unsigned seed = 40;
    for (const auto& s : sizes)
        for (int shape = 0; shape <= 2; ++shape)
            for (int colour = 0; colour <= 1; ++colour)
                for (int power : {0, 1, 3, 8}) {
                    auto img = test::RandomImage(s[0], s[1], 3, seed++);
                    auto ref = test::Clone(*img);
                    test::RunLine(Line(shape, colour, power), *img);
                    ReferenceFrame(*ref, shape, colour, power);
                    EXPECT_TRUE(test::SameBits(*img, *ref))
                        << s[0] << "x" << s[1] << " " << Line(shape, colour, power);
                }
}

TEST_F(FrameAFxPack4, ArgumentsAreClampedToTheirRanges) {
    struct Case {
        const char* line;
        int shape, colour, power;
    } cases[] = {
        {"FrameA,x1,i7,i0,i2", 2, 0, 2},  {"FrameA,x1,i-1,i1,i2", 0, 1, 2},
        {"FrameA,x1,i1,i5,i0", 1, 1, 0},  {"FrameA,x1,i1,i-5,i0", 1, 0, 0},
        {"FrameA,x1,i0,i0,i-3", 0, 0, 0}, {"FrameA,x1,i0,i0,i40", 0, 0, 8},
    };
    // Each line must match the reference run with the clamped values: 7 becomes 2, -1 and -5
    // become 0, and 40 becomes 8.
    for (const Case& c : cases) {
        auto img = test::RandomImage(9, 6, 3, 5);
        auto ref = test::Clone(*img);
        test::RunLine(c.line, *img);
        ReferenceFrame(*ref, c.shape, c.colour, c.power);
        EXPECT_TRUE(test::SameBits(*img, *ref)) << c.line;
    }
}

TEST_F(FrameAFxPack4, CentrePixelIsNeverChanged) {
    for (int shape = 0; shape <= 2; ++shape)
        for (int colour = 0; colour <= 1; ++colour)
            for (int power : {0, 4, 8})
                for (const auto& s : {std::pair{6, 6}, std::pair{7, 4}, std::pair{3, 11}}) {
                    auto img = test::RandomImage(s.first, s.second, 3, 9);
                    auto before = test::Clone(*img);
                    test::RunLine(Line(shape, colour, power), *img);
                    // At the centre both offsets are zero, so t is 0. Colour 0 then multiplies by
                    // 1 and colour 1 adds 0, for every shape and power.
                    const size_t centre = static_cast<size_t>(s.second / 2) * s.first + s.first / 2;
                    for (int c = 1; c <= 3; ++c)
                        EXPECT_EQ(img->Channel(c)[centre], before->Channel(c)[centre])
                            << Line(shape, colour, power) << " " << s.first << "x" << s.second;
                }
}

TEST_F(FrameAFxPack4, SharpnessZeroHalfwayAndSharpnessEight) {
    // 21 x 21: centre (10, 10), circle radius 10; (15, 10) lies halfway to the edge.
    auto black = Uniform(21, 21, 0.8f);
    test::RunLine(Line(0, 0, 0), *black);
    // With power 0, d = 5/10 = 0.5 is the mask itself, so the pixel keeps half its value.
    EXPECT_EQ(black->Channel(2)[10 * 21 + 15], Store(0.8f * 0.5));
    auto white = Uniform(21, 21, 0.25f);
    test::RunLine(Line(0, 1, 0), *white);
    // (5, 10) is also 0.5 away, and 0.25 + 0.5 is exact in float.
    EXPECT_EQ(white->Channel(1)[10 * 21 + 5], 0.75f);

    // Sharpness 8: d = 0.9 (pixel (19, 10)) raises the mask to 0.9^256, below 0.000001.
    auto sharp = Uniform(21, 21, 0.0f);
    test::RunLine(Line(0, 1, 8), *sharp);
    const float added = sharp->Channel(1)[10 * 21 + 19];
    EXPECT_GT(added, 0.0f);
    EXPECT_LT(added, 0.000001f);
    EXPECT_EQ(sharp->Channel(1)[10 * 21 + 20], 1.0f); // on the circle: fully masked
}

// Here hh is 5 and hw is 20, so the circle's radius is 5. Any |x - 20| >= 5 gives d >= 1 and
// multiplies by 0.
TEST_F(FrameAFxPack4, LandscapeCircleUsesTheHalfHeight) {
    // 40 x 10: centre (20, 5), radius hh = 5; left and right of the circle all goes black.
    auto img = Uniform(40, 10, 0.6f);
    test::RunLine(Line(0, 0, 2), *img);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            const float v = img->Channel(3)[y * 40 + x];
            if (std::abs(x - 20) >= 5) {
                EXPECT_EQ(v, 0.0f) << x << "," << y;
            }
        }
    // Inside, at distance 2 along the row: mask (0.4)^4.
    const float d2 = Store(static_cast<double>(0.4f) * 0.4f);
    const float mask = Store(static_cast<double>(d2) * d2);
    EXPECT_EQ(img->Channel(1)[5 * 40 + 22], Store(0.6f * static_cast<double>(Store(1.0 - mask))));
}

TEST_F(FrameAFxPack4, EvenSizeLeavesTheRightColumnAndBottomRowUnmasked) {
    // 8 x 8: hw = hh = 4; the left column is at |x - hw| = 4, the right one at 3.
    for (int shape : {1, 2}) {
        auto img = Uniform(8, 8, 1.0f);
        test::RunLine(Line(shape, 0, 0), *img);
        const float* p = img->Channel(1);
        EXPECT_EQ(p[4 * 8 + 0], 0.0f) << shape;  // left column, centre row
        // For shape 2 on the centre row fy is 0, so t is 3/4 for both shapes.
        EXPECT_EQ(p[4 * 8 + 7], 0.25f) << shape; // right column: mask 0.75
        EXPECT_EQ(p[0 * 8 + 4], 0.0f) << shape;  // top row
        EXPECT_EQ(p[7 * 8 + 4], 0.25f) << shape; // bottom row
        EXPECT_EQ(p[4 * 8 + 4], 1.0f) << shape;  // centre
    }
}

TEST_F(FrameAFxPack4, RectangleCornersReachTwo) {
    auto white = Uniform(8, 6, 0.5f);
    test::RunLine(Line(2, 1, 0), *white);
    EXPECT_EQ(white->Channel(1)[0], 2.5f); // both ramps at 1
    // At (7, 5), fx is 3/4 and fy is 2/3, rounded to float before the sum.
    const float t = Store(0.75 + static_cast<double>(Store(2.0 / 3.0)));
    EXPECT_EQ(white->Channel(1)[5 * 8 + 7], Store(0.5 + static_cast<double>(t)));
    // Black multiplies the corner by 1 - 2 = -1.
    auto black = Uniform(8, 6, 0.5f);
    test::RunLine(Line(2, 0, 0), *black);
    EXPECT_EQ(black->Channel(2)[0], -0.5f);
}

TEST_F(FrameAFxPack4, AnyChannelCountIsFramed) {
    auto one = test::MakeImage(3, 3, {std::vector<float>(9, 1.0f)});
    // On 3x3, hw and hh are 1. The corner gets t = 2 and becomes 3, while the centre stays 1.
    test::RunLine(Line(2, 1, 0), *one);
    EXPECT_EQ(one->Channel(1)[0], 3.0f);
    EXPECT_EQ(one->Channel(1)[4], 1.0f);
    auto four = test::RandomImage(5, 4, 4, 12);
    auto ref = test::Clone(*four);
    test::RunLine(Line(1, 0, 1), *four);
    // The reference walks every channel, so all four must be framed alike.
    ReferenceFrame(*ref, 1, 0, 1);
    EXPECT_TRUE(test::SameBits(*four, *ref));
}

TEST_F(FrameAFxPack4, RejectedArgumentsAndTinyImagesLeaveTheImage) {
    // The rejected lines have a missing argument, an extra one, or a real or string in an integer
    // slot.
    for (const char* line :
         {"FrameA", "FrameA,x1,i0,i0", "FrameA,x1,i0,i0,i4,i0", "FrameA,x1,d0,i0,i4",
          "FrameA,x1,i0,d1,i4", "FrameA,x1,i0,i0,d4", "FrameA,x1,i0,s1,i4"}) {
        auto img = test::RandomImage(6, 5, 3, 21);
        auto before = test::Clone(*img);
        test::RunLine(line, *img);
        EXPECT_TRUE(test::SameBits(*img, *before)) << line;
    }
    // The half sizes divide the offsets: one pixel wide or high leaves the image as it was.
    for (const auto& s : {std::pair{1, 1}, std::pair{1, 6}, std::pair{6, 1}}) {
        auto img = test::RandomImage(s.first, s.second, 3, 22);
        auto before = test::Clone(*img);
        for (int shape = 0; shape <= 2; ++shape) test::RunLine(Line(shape, 0, 0), *img);
        EXPECT_TRUE(test::SameBits(*img, *before)) << s.first << "x" << s.second;
    }
    tChannelImage empty;
    // An image with no channels must go through without error and still report no channels.
    test::RunLine(Line(0, 0, 0), empty);
    EXPECT_EQ(empty.ChannelCount(), 0);
}
