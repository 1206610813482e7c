/*
 * Tests the colour effect pack against float results worked out by hand: registry order and
 * parameter templates, per-value rules, luminance-based effects, Normalize, Tint, ExtractColor and
 * the two noise effects. Each invocation line is parsed by ParseInvocation and run RepeatCount
 * times on an image whose channels are numbered from 1. The expected values repeat the effect's
 * arithmetic with the same float and double casts, so EXPECT_EQ compares exact bits.
 */
#include "engine/Invocation.h"
#include "foundation/Random.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lmd;

namespace {

class ColourEffectsTest : public ::testing::Test {
protected:
    void SetUp() override { test::Registered(); }
    // ASSERT_TRUE inside this helper returns only from the helper, so a line that fails to parse
    // skips the run and the test goes on to fail its value checks.
    static void Run(const char* line, tChannelImage& img) {
        auto e = ParseInvocation(line);
        ASSERT_TRUE(e) << line;
        for (int i = 0; i < e->RepeatCount; ++i) lmd::Run(*e, img);
    }
    static std::unique_ptr<tChannelImage> Pixel(float r, float g, float b) {
        return test::MakeImage(1, 1, {{r}, {g}, {b}});
    }
    // Luminance weights in double with a single rounding to float; for (0.9, 0.4, 0.1) it gives
    // about 0.27 + 0.236 + 0.011 = 0.517.
    static float L(double r, double g, double b) {
        return static_cast<float>(0.3 * r + 0.59 * g + 0.11 * b);
    }
};

} // namespace

TEST_F(ColourEffectsTest, RegisteredInOrderWithTemplates) {
    const char* names[] = {"AddAndMul",       "Saturation", "Negative", "ColorFx1",
                           "ColorFx2",        "ShiftDown",  "ShiftUp",  "NegativeShifted",
                           "TruncateShifted", "Absolute",   "Darken",   "Lighten",
                           "GreyScale",       "Truncate",   "Noise",    "Noise2",
                           "Normalize",       "Posterize",  "Tint",     "ExtractColor"};
    const auto& reg = EffectRegistry();
    ASSERT_GE(reg.Count(), 25);
    // The twenty colour effects follow the first six registry entries in this order, so index 23
    // is Posterize and 24 is Tint.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(reg.Get(6 + i)->Name, names[i]);
    EXPECT_EQ(ParamsText(*reg.Get(6)), "d0,d1");
    EXPECT_EQ(ParamsText(*reg.Get(23)), "d0");
    EXPECT_EQ(ParamsText(*reg.Get(24)), "d0.5,d0,d0,d0");
}

// Each case fills a one-pixel, three-channel image with one value and expects the same result in
// all three channels. The cases fit these rules: Darken squares the value (0.5 and -0.5 both give
// 0.25), Lighten takes the square root and turns negatives into 0, and AddAndMul gives (0.25 +
// 0.5) * 2 = 1.5. Posterize with i4 maps 0.3 to round(1.2)/4 = 0.25, i300 behaves as 255 levels,
// and i0 or a real argument leaves the value alone.
TEST_F(ColourEffectsTest, PerValueRules) {
    struct Case {
        const char* line;
        float in;
        float out;
    } cases[] = {
        {"Negative", 0.25f, 0.75f},
        {"ShiftDown", 0.75f, 0.25f},
        {"ShiftUp", 0.25f, 0.75f},
        {"NegativeShifted", 0.25f, -0.25f},
        {"TruncateShifted", -0.7f, -0.5f},
        {"TruncateShifted", 0.7f, 0.5f},
        {"TruncateShifted", 0.3f, 0.3f},
        {"Absolute", -0.3f, 0.3f},
        {"Darken", 0.5f, 0.25f},
        {"Darken", -0.5f, 0.25f},
        {"Lighten", -0.25f, 0.0f},
        {"Lighten", 0.25f, 0.5f},
        {"Truncate", -0.1f, 0.0f},
        {"Truncate", 1.1f, 1.0f},
        {"AddAndMul,x1,d0.5,d2", 0.25f, 1.5f},
        {"Posterize,x1,i1", 0.5f, 0.0f},
        {"Posterize,x1,i1", 0.51f, 1.0f},
        {"Posterize,x1,i4", 0.3f, 0.25f},
        {"Posterize,x1,i4", 2.0f, 1.0f},
        {"Posterize,x1,i300", 0.5f, static_cast<float>(128.0 / 255.0)},
        {"Posterize,x1,i0", 0.37f, 0.37f},
        {"Posterize,x1,d4", 0.3f, 0.3f},
        {"AddAndMul,x1,d0.1", 0.3f, 0.3f},
        {"AddAndMul,x1,i0,i1", 0.3f, 0.3f},
        {"Negative,x2", 0.3f, 0.3f},
        {"NegativeShifted,x2", 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        auto img = Pixel(c.in, c.in, c.in);
        Run(c.line, *img);
        for (int ch = 1; ch <= 3; ++ch)
            EXPECT_EQ(img->Channel(ch)[0], c.out) << c.line << " " << c.in;
    }
}

// Adding 0 and multiplying by 1 must keep random values bit for bit.
TEST_F(ColourEffectsTest, AddAndMulNeutralKeepsEveryBit) {
    auto img = test::RandomImage(13, 7, 3, 3);
    auto before = test::Clone(*img);
    Run("AddAndMul,x1,d0,d1", *img);
    EXPECT_TRUE(test::SameBits(*img, *before));
    // The expected value adds in double, multiplies, then rounds once to float, which fixes the
    // order of the two operations.
    Run("AddAndMul,x1,d0.1,d1.2", *img);
    EXPECT_EQ(img->Channel(2)[5], static_cast<float>((before->Channel(2)[5] + double(0.1f)) * 1.2));
}

TEST_F(ColourEffectsTest, GreyAndSaturation) {
    auto img = Pixel(0.9f, 0.4f, 0.1f);
    const float l = L(0.9f, 0.4f, 0.1f);
    Run("Saturation,x1,d0", *img);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(img->Channel(c)[0], l);

    auto same = Pixel(0.9f, 0.4f, 0.1f);
    Run("Saturation,x1,d1", *same);
    EXPECT_EQ(same->Channel(1)[0], 0.9f);

    auto more = Pixel(0.9f, 0.4f, 0.1f);
    Run("Saturation,x1,d1.5", *more);
    // Saturation s gives v*s + L*(1-s); the grey term is rounded to float both at 1-s and after
    // the product, before the final sum.
    const double g = static_cast<float>(l * static_cast<double>(static_cast<float>(1.0 - 1.5)));
    EXPECT_EQ(more->Channel(1)[0], static_cast<float>(0.9f * 1.5 + g));

    auto grey = Pixel(0.9f, 0.4f, 0.1f);
    Run("GreyScale", *grey);
    EXPECT_EQ(grey->Channel(3)[0], l);

    auto fx1 = Pixel(0.9f, 0.4f, 0.1f);
    Run("ColorFx1", *fx1);
    // ColorFx1 moves each channel by 0.5 minus the luminance: 0.9 - 0.517 + 0.5 is about 0.883.
    EXPECT_EQ(fx1->Channel(1)[0], static_cast<float>(0.9f - double(l) + 0.5));
    auto fx2 = Pixel(0.9f, 0.4f, 0.1f);
    Run("ColorFx2", *fx2);
    // ColorFx2 uses the plain mean of the three channels instead, here (0.9 + 0.4 + 0.1)/3 =
    // 0.4667, so green becomes about 0.433.
    const double m = static_cast<float>((double(0.9f) + 0.4f + 0.1f) / 3.0);
    EXPECT_EQ(fx2->Channel(2)[0], static_cast<float>(0.4f - m + 0.5));

    // Channel requirements: one channel is left alone; four channels use the first three.
    auto one = test::MakeImage(1, 1, {{0.3f}});
    for (const char* line : {"GreyScale", "ColorFx1", "ColorFx2", "Noise2", "Saturation,x1,d0",
                             "Tint,x1,d1,d1,d0,d0", "ExtractColor,x1,d1,d1,d1,d1"}) {
        Run(line, *one);
        EXPECT_EQ(one->Channel(1)[0], 0.3f) << line;
    }
    auto four = test::MakeImage(1, 1, {{0.9f}, {0.4f}, {0.1f}, {0.7f}});
    Run("GreyScale", *four);
    EXPECT_EQ(four->Channel(1)[0], l);
    EXPECT_EQ(four->Channel(4)[0], 0.7f);
    // GreyScale has already set channel 1 to l; Saturation on four channels must leave it there.
    Run("Saturation,x1,d0.5", *four); // needs exactly three channels
    EXPECT_EQ(four->Channel(1)[0], l);
}

TEST_F(ColourEffectsTest, Normalize) {
    auto img = test::MakeImage(2, 1, {{0.5f, 0.25f}, {-0.2f, 0.1f}, {0.0f, 0.5f}});
    // The largest value over all channels sets the scale: here 0.5, so values double and -0.2 ends
    // at 0.
    Run("Normalize", *img);
    EXPECT_EQ(test::Plane(*img, 1), (std::vector<float>{1.0f, 0.5f}));
    EXPECT_EQ(test::Plane(*img, 2), (std::vector<float>{0.0f, 0.2f}));
    auto dark = test::MakeImage(2, 1, {{0.0f, -0.5f}, {0.0f, 0.0f}, {-1.0f, 0.0f}});
    auto before = test::Clone(*dark);
    Run("Normalize", *dark);
    // With a maximum of 0 nothing changes, negatives included.
    EXPECT_TRUE(test::SameBits(*dark, *before));
    auto bright = test::MakeImage(1, 1, {{1.0f}, {1.2f}, {0.3f}});
    Run("Normalize", *bright);
    EXPECT_EQ(bright->Channel(2)[0], 1.0f);
    // A maximum of 1.2 gives the factor float(1/1.2f), so the peak lands on exactly 1.
    EXPECT_EQ(bright->Channel(3)[0], 0.3f * static_cast<float>(1.0 / 1.2f));
}

TEST_F(ColourEffectsTest, TintKeepsTheGreyValue) {
    auto img = test::MakeImage(2, 1, {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}});
    // These arguments make the result pure red, scaled by k = L(pixel)/L(1,0,0) so that luminance
    // is kept: grey 0.5 gives 0.5/0.3, about 1.667.
    Run("Tint,x1,d1,d1,d0,d0", *img);
    const float l0 = L(0.5f, 0.5f, 0.5f);
    const float k = static_cast<float>(l0 / static_cast<double>(L(1, 0, 0)));
    EXPECT_EQ(img->Channel(1)[0], 1.0f * k);
    EXPECT_EQ(img->Channel(2)[0], 0.0f);
    EXPECT_EQ(img->Channel(1)[1], 0.0f); // black stays black
    auto clamped = test::MakeImage(1, 1, {{0.2f}, {0.4f}, {0.6f}});
    auto reference = test::Clone(*clamped);
    // A second argument of 2 gives the same bits as 1, which shows it is held to 1.
    Run("Tint,x1,d0.5,d2,d0,d0", *clamped);
    Run("Tint,x1,d0.5,d1,d0,d0", *reference);
    EXPECT_TRUE(test::SameBits(*clamped, *reference));
}

TEST_F(ColourEffectsTest, ExtractColor) {
    auto img = test::MakeImage(3, 1, {{1.0f, 0.0f, -0.5f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    // White (1,1,1) keeps red at 1, and black keeps green at 0.
    Run("ExtractColor,x1,d1,d1,d1,d1", *img);
    EXPECT_EQ(img->Channel(1)[0], 1.0f);
    EXPECT_EQ(img->Channel(2)[1], 0.0f);
    // Distance 1.5 from white along red: w = -0.5, so red -0.5 becomes 0.25.
    auto far = test::MakeImage(1, 1, {{-0.5f}, {1.0f}, {1.0f}});
    Run("ExtractColor,x1,d1,d1,d1,d1", *far);
    EXPECT_EQ(far->Channel(1)[0], 0.25f);
    EXPECT_EQ(far->Channel(2)[0], -0.5f);
}

TEST_F(ColourEffectsTest, NoiseFollowsTheGenerator) {
    auto a = test::MakeImage(3, 1, {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}});
    auto b = test::Clone(*a);
    // Seeding with the same state before the effect and before the replay gives both the same
    // draws.
    SetRandomState(7);
    Run("Noise", *a);
    // Replay the draws by hand: channel by channel, value by value.
    SetRandomState(7);
    for (int c = 1; c <= 3; ++c)
        for (int i = 0; i < 3; ++i) {
            // Noise draws RandomInt(10) for each value, channel by channel, and adds (k-5)/100, an
            // offset from -0.05 to +0.04.
            const int k = static_cast<int>(RandomInt(10));
            EXPECT_EQ(a->Channel(c)[i], static_cast<float>(0.5f + (k - 5) / 100.0));
        }
    SetRandomState(7);
    Run("Noise2", *b);
    SetRandomState(7);
    // Noise2 draws once per pixel and adds the same offset to all three channels.
    for (int i = 0; i < 3; ++i) {
        const float n = static_cast<float>((static_cast<int>(RandomInt(10)) - 5) / 100.0);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(b->Channel(c)[i], 0.5f + n);
    }
}
