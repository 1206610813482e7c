/*
 * Checks tChannelImage: a default object has no size or channels, resizing gives zeroed planes,
 * 24-bit bitmaps convert to channel values and back byte for byte, and ChannelToByte rounds half
 * to even and clamps. The copy, fill, clamp and zero helpers are checked on mismatched channel
 * counts, an empty source and NaN.
 */
#include "image/uBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace lmd;

TEST(ChannelImage, FreshImageIsUnsized) {
    tChannelImage img;
    EXPECT_EQ(img.Width(), -1);
    EXPECT_EQ(img.Height(), -1);
    EXPECT_EQ(img.ChannelCount(), 0);
}

TEST(ChannelImage, SetSizeGivesZeroPlanes) {
    tChannelImage img;
    img.SetSize(600, 500, 2); // large enough for the mapped path
    EXPECT_EQ(img.ChannelCount(), 2);
    EXPECT_EQ(img.PixelCount(), 300000u);
    for (int c = 1; c <= 2; ++c)
        for (size_t i = 0; i < img.PixelCount(); i += 997) EXPECT_EQ(img.Channel(c)[i], 0.0f);
    img.Channel(1)[5] = 3;
    // Resizing clears the planes: offset 5 is the last pixel of the new 3 x 2 plane and reads 0
    // although the same offset held 3 before.
    img.SetSize(3, 2, 1);
    EXPECT_EQ(img.Channel(1)[5], 0.0f);
}

TEST(ChannelImage, BitmapRoundTrip) {
    tBitmap24 bmp(2, 1);
    // pixel 0: R 255, G 128, B 0 stored as B, G, R
    const uint8_t bytes[6] = {0, 128, 255, 7, 8, 9};
    std::copy(bytes, bytes + 6, bmp.Data());
    tChannelImage img(2, 1, 3);
    img.LoadFromBitmap(bmp);
    EXPECT_EQ(img.Channel(1)[0], 1.0f);
    // 128 / 255 rounded once from long double to float; the conversion must give exactly this
    // float.
    EXPECT_EQ(img.Channel(2)[0], static_cast<float>(128.0L / 255.0L));
    EXPECT_EQ(img.Channel(3)[0], 0.0f);
    // The second pixel's bytes 7, 8, 9 are B, G, R, so its red is 9.
    EXPECT_EQ(img.Channel(1)[1], static_cast<float>(9.0L / 255.0L));
    tBitmap24 out;
    img.SaveToBitmap(out);
    ASSERT_EQ(out.Width(), 2);
    ASSERT_EQ(out.Height(), 1);
    EXPECT_TRUE(std::equal(bytes, bytes + 6, out.Data()));
}

TEST(ChannelImage, EveryByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(ChannelToByte(ByteToChannel(static_cast<uint8_t>(b))), b);
}

// Half-way cases round to even, so 0.5 * 255 = 127.5 gives 128; 0.002 * 255 = 0.51 gives 1 while
// 0.00196 * 255 = 0.4998 gives 0. NaN and values below 0 give 0, infinity and values above 1 give
// 255.
TEST(ChannelImage, SaveRoundsHalfToEvenAndClamps) {
    struct Case {
        float v;
        int byte;
    } cases[] = {
        {0.5f, 128}, {1.2f, 255}, {-0.3f, 0},      {0.002f, 1},    {0.00196f, 0}, {0.0f, 0},
        {1.0f, 255}, {NAN, 0},    {INFINITY, 255}, {-INFINITY, 0}, {100.0f, 255}, {-100.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ChannelToByte(c.v), c.byte) << c.v;
    // The fast rounding must agree with nearbyint everywhere in and around the byte range.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.1f, 1.1f);
    for (int i = 0; i < 200000; ++i) {
        const float v = dist(rng);
        // The reference is nearbyint in the default rounding mode, then a clamp to 0..255.
        double p = std::nearbyint(static_cast<double>(v) * 255.0);
        p = p < 0 ? 0 : (p > 255 ? 255 : p);
        ASSERT_EQ(ChannelToByte(v), static_cast<int>(p)) << v;
    }
}

TEST(ChannelImage, CopyFillClampZero) {
    tChannelImage three(2, 2, 3), one(2, 2, 1);
    for (int i = 0; i < 4; ++i) one.Channel(1)[i] = static_cast<float>(i) + 0.5f;
    three.CopyFrom(one); // channel counts differ: nothing happens
    EXPECT_EQ(three.Channel(1)[3], 0.0f);
    // Channel 1 of the one-channel source goes into every channel of the destination.
    three.FillFromFirstChannel(one);
    for (int c = 1; c <= 3; ++c)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(three.Channel(c)[i], one.Channel(1)[i]);

    tChannelImage other(2, 2, 3);
    other.CopyFrom(three);
    EXPECT_EQ(other.Channel(3)[2], 2.5f);

    three.Channel(1)[0] = 250;
    three.Channel(1)[1] = -250;
    three.Channel(1)[2] = 3.5f;
    three.Channel(1)[3] = NAN; // only extreme arguments make one; it must not travel on
    // Limits values to -100..100, turns NaN into 0 and leaves 3.5 as it is.
    three.ClampAll(100);
    EXPECT_EQ(three.Channel(1)[3], 0.0f);
    EXPECT_EQ(three.Channel(1)[0], 100.0f);
    EXPECT_EQ(three.Channel(1)[1], -100.0f);
    EXPECT_EQ(three.Channel(1)[2], 3.5f);
    three.ZeroAll();
    EXPECT_EQ(three.Channel(2)[3], 0.0f);

    tChannelImage none;
    three.FillFromFirstChannel(none); // source without channels: nothing happens
}
