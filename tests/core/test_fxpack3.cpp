/*
 * Tests the BloomStars and AddStars effects. Each is run through the engine and its result is
 * compared on exact float bits with the ref3 versions kept here. ref3::Star adds a four-armed
 * sparkle into a float layer. Bloom draws such a star at every pixel, blurs the layer and mixes it
 * into the image through a dry weight. AddStars picks star positions with its own seeded
 * Generator, draws and blurs the stars, then adds them scaled by brightness. Further tests cover
 * the registered templates, argument limits, progress reports, and a program-wide random state
 * that every effect run must leave as it found it.
 */
#include "engine/Invocation.h"
#include "foundation/Random.h"
#include "fx_test_helpers.h"
#include "reference_kernels.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace lmd;
using test::D;
using test::I;

namespace {

// Plain versions of the star effects, written apart from the library, with their own copy of
// the generator: every comparison below is on exact float bits.
namespace ref3 {

// The sparkle, with a bounds test on every pixel.
void Star(float* p, int w, int h, int cx, int cy, int size, float intensity) {
    // The cap comes first, so an intensity of 3 draws exactly like 1.
    if (intensity > 1.0f) intensity = 1.0f;
    // A negative or near-zero intensity, or a size of 0, adds nothing. A star drawn with size 0
    // therefore leaves the layer untouched.
    if (intensity < 0.0001 || size <= 0) return;
    auto put = [&](int x, int y, float v) {
        // Points off the layer are dropped, so stars at an edge are clipped and not wrapped.
        // Values are added, so overlapping stars sum.
        if (x >= 0 && y >= 0 && x < w && y < h) p[y * w + x] += v;
    };
    // Accumulates `step` up to the centre (offset 0) and takes it off after it.
    auto arm = [&](float& acc, int n, float step, auto at) {
        // The arm has 2n+1 points. For n = 2 and step s it writes s, 2s, 3s, 2s, s, and acc ends
        // at s. The sums are float, so rounding follows this order.
        for (int k = -n; k <= n; ++k) {
            if (k <= 0)
                acc += step;
            else
                acc -= step;
            at(k, acc);
        }
    };
    // The quotient is formed in double and rounded once to float. Size 4 at intensity 1 gives
    // 0.25, so each diagonal peaks at 1.25 on the centre.
    const float s = static_cast<float>(double(intensity) / size);
    float acc = 0;
    arm(acc, size, s, [&](int k, float v) { put(cx + k, cy + k, v); });
    // Each diagonal starts from zero, so the centre pixel receives both diagonal peaks.
    acc = 0;
    arm(acc, size, s, [&](int k, float v) { put(cx + k, cy - k, v); });
    const int half = size / 2;
    // With size 1, half is 0, so only the two diagonals are drawn.
    if (half < 1) return;
    // The cross arms use half the length and half the slope of the diagonals.
    const float s2 = static_cast<float>(double(intensity) / half * 0.5);
    acc = 0;
    arm(acc, half, s2, [&](int k, float v) { put(cx + k, cy, v); });
    // acc is not reset here, so the vertical arm starts from what the horizontal one left. With
    // half = 2 the horizontal arm writes s2, 2s2, 3s2, 2s2, s2 and the vertical one writes 2s2,
    // 3s2, 4s2, 3s2, 2s2.
    arm(acc, half, s2, [&](int k, float v) { put(cx, cy + k, v); });
}

// This reads channels 1 to 3 at row-major index y * width + x, so the image needs at least three
// channels.
double Bright(const tChannelImage& img, int x, int y) {
    const size_t i = static_cast<size_t>(y) * img.Width() + x;
    return 0.3 * img.Channel(1)[i] + 0.59 * img.Channel(2)[i] + 0.11 * img.Channel(3)[i];
}

// The multiplications run left to right in double, so b^3 is (b*b)*b. With n <= 1 the loop does
// not run and b comes back unchanged.
double Power(double b, int n) { // b^n, n >= 1, by repeated multiplication
    double r = b;
    for (int k = 1; k < n; ++k) r = r * b;
    return r;
}

// Arguments already limited.
void Bloom(tChannelImage& img, int size, double amount, int sensitivity, int mode, double dry) {
    const int w = img.Width(), h = img.Height();
    // Example: size 50 and amount 1 give k = 2/51.
    const float k = static_cast<float>(2.0 * amount / (size + 1));
    const float wd = static_cast<float>(dry);
    std::vector<float> t;
    // Every pixel gets a star of intensity value^(sensitivity+1). Sensitivity 0 squares the value.
    // A negative value raised to an odd power is negative, so Star draws nothing for it. The layer
    // is then blurred with the reference 3x3 box blur.
    auto layer = [&](auto value) {
        t.assign(img.PixelCount(), 0.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Star(t.data(), w, h, x, y, size,
                     static_cast<float>(Power(value(x, y), sensitivity + 1)));
        ref::BoxBlur3x3(t.data(), w, h);
    };
    // In mode 0 one brightness layer is shared by channels 1 to 3. A fourth channel is not
    // touched.
    if (mode == 0) {
        layer([&](int x, int y) { return Bright(img, x, y); });
        for (size_t i = 0; i < t.size(); ++i) {
            // The wet term is computed once per pixel in double and rounded to float before it is
            // added to each channel.
            const float a = static_cast<float>(double(t[i]) * k);
            for (int c = 1; c <= 3; ++c)
                img.Channel(c)[i] = static_cast<float>(double(img.Channel(c)[i]) * wd + a);
        }
        return;
    }
    // The per-channel branch covers every channel, a fourth included. Each layer is built from
    // that channel's own values.
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        float* p = img.Channel(c);
        layer([&](int x, int y) { return double(p[y * w + x]); });
        for (size_t i = 0; i < t.size(); ++i)
            p[i] = static_cast<float>(double(p[i]) * wd + double(t[i]) * k);
    }
}

// The state advances s * 134775813 + 1 with uint32_t wrap-around. Below(n) takes the high 32 bits
// of s * n, so the result lies in [0, n), and n = 0 yields 0.
struct Generator {
    uint32_t s;
    uint32_t Below(uint32_t n) {
        s = s * 134775813u + 1u;
        return static_cast<uint32_t>((uint64_t(s) * n) >> 32);
    }
};

// The fields keep the order of the effect's six parameters, which StarParams relies on. Only
// sensitivity is stored as given and may be out of the template's range.
struct StarArgs {
    int size;
    double brightness;
    int sensitivity; // as given: negative means inverted
    int mode;
    int count;
    uint32_t seed;
};

void AddStars(tChannelImage& img, StarArgs a) {
    const int w = img.Width(), h = img.Height();
    const bool invert = a.sensitivity < 0;
    const int sens = invert ? -a.sensitivity : a.sensitivity;
    // The seed alone fixes every position, independent of the program-wide random state.
    Generator g{a.seed};
    // Positions are kept so that mode 1 can reuse one set across all three channels.
    std::vector<int> xs(a.count), ys(a.count);
    // y is drawn before x, and that order fixes the positions. The rejected counter is shared by
    // the whole set, so after 100000 rejections every later candidate is accepted. With sens 0
    // nothing is rejected. Example: sens 2 and v 0.4 give 0.064, which is below 0.1 and rejected.
    auto choose = [&] {
        int rejected = 0;
        int i = 0;
        while (i < a.count) {
            const int y = static_cast<int>(g.Below(h));
            const int x = static_cast<int>(g.Below(w));
            double v = Bright(img, x, y);
            if (invert) v = 1 - v;
            // Only sensitivities 1 to 4 raise the tested value. Sensitivity 5 or higher tests it
            // unraised but still rejects below 0.1.
            if (sens >= 1 && sens <= 4) v = Power(v, sens + 1);
            if (sens != 0 && rejected < 100000 && v < 0.1) {
                ++rejected;
                continue;
            }
            xs[i] = x;
            ys[i] = y;
            ++i;
        }
    };
    std::vector<float> t;
    // The star's intensity is the unraised value, inverted if needed. Its size is nearbyint(size *
    // max(v, 0.1)), which rounds halves to even under the default rounding mode, so 25 * 0.1 gives
    // 2.
    auto layer = [&](auto value) {
        t.assign(img.PixelCount(), 0.0f);
        for (int i = 0; i < a.count; ++i) {
            double v = value(xs[i], ys[i]);
            if (invert) v = 1 - v;
            const double scale = v < 0.1 ? 0.1 : v;
            Star(t.data(), w, h, xs[i], ys[i], static_cast<int>(std::nearbyint(a.size * scale)),
                 static_cast<float>(v));
        }
        ref::BoxBlur3x3(t.data(), w, h);
    };
    auto addTo = [&](int c) {
        for (size_t i = 0; i < t.size(); ++i)
            img.Channel(c)[i] = static_cast<float>(img.Channel(c)[i] + t[i] * a.brightness);
    };
    // Mode 0 uses one set of positions and one brightness layer, added to every channel, a fourth
    // included.
    if (a.mode == 0) {
        choose();
        layer([&](int x, int y) { return Bright(img, x, y); });
        for (int c = 1; c <= img.ChannelCount(); ++c) addTo(c);
        return;
    }
    for (int c = 1; c <= 3; ++c) {
        // Mode 1 picks positions once and reuses them for green and blue. Mode 2 picks a new set
        // per channel, with the generator running on. Candidates are always judged by Bright, even
        // when the stars take their values from channel c.
        if (c == 1 || a.mode == 2) choose();
        layer([&](int x, int y) { return double(img.Channel(c)[y * w + x]); });
        addTo(c);
    }
}

} // namespace ref3

class StarsTest : public ::testing::Test {
protected:
    // Every test starts from the same program-wide random state, so RandomState comparisons are
    // repeatable.
    void SetUp() override {
        test::Registered();
        SetRandomState(0x5eed1234u);
    }
    static std::unique_ptr<tChannelImage> Uniform(int w, int h, float v, int channels = 3) {
        auto img = std::make_unique<tChannelImage>(w, h, channels);
        for (int c = 1; c <= channels; ++c) std::fill_n(img->Channel(c), img->PixelCount(), v);
        return img;
    }
    static tParams StarParams(const ref3::StarArgs& a) {
        // The seed is passed as int32_t, so values above 2^31 would appear negative. Negative
        // seeds have their own meaning.
        return {I(a.size), D(a.brightness), I(a.sensitivity),
                I(a.mode), I(a.count),      I(static_cast<int32_t>(a.seed))};
    }
};

} // namespace

TEST_F(StarsTest, RegisteredInOrderWithTemplates) {
    const auto& reg = EffectRegistry();
    // BloomStars and AddStars must sit at positions 33 and 34. ParamsText lists each parameter's
    // default as a kind letter followed by the value.
    ASSERT_GE(reg.Count(), 34);
    const tRegisteredEffect& bloom =
        *reg.Get(33); // after the stock effects and the first two packs
    const tRegisteredEffect& stars = *reg.Get(34);
    EXPECT_EQ(bloom.Name, "BloomStars");
    EXPECT_EQ(ParamsText(bloom), "i50,d1,i3,i0,d1");
    EXPECT_EQ(stars.Name, "AddStars");
    EXPECT_EQ(ParamsText(stars), "i50,d1,i3,i0,i50,i0");
    EXPECT_EQ(bloom.Params[1].RealMax, 10.0);
    EXPECT_EQ(bloom.Params[2].IntMax, 5); // the template says 5; the effect uses at most 4
    EXPECT_EQ(bloom.Params[4].RealMax, 1.0);
    EXPECT_EQ(stars.Params[1].RealMin, 1.0);
    EXPECT_EQ(stars.Params[1].RealMax, 4.0);
    EXPECT_EQ(stars.Params[4].IntMax, 200);
    EXPECT_EQ(stars.Params[5].IntMax, 999999);
}

TEST_F(StarsTest, BloomMatchesThePlainVersionBitForBit) {
    // 530 columns make two strips of columns for the star field.
    const int sizes[][2] = {{7, 5}, {3, 3}, {2, 9}, {1, 1}, {12, 10}, {530, 6}};
    // Each of the 180 runs takes the next seed. Seed 6, for example, gives amount 0.37, dry 0.6
    // and three channels, since 6 % 4 is 2.
    unsigned seed = 1;
    for (const auto& dim : sizes)
        for (int mode : {0, 1})
            for (int sensitivity : {0, 1, 2, 3, 4})
                for (int size : {1, 3, 50}) {
                    const double amount = (seed % 3 == 0) ? 0.37 : 1.0;
                    const double dry = (seed % 2) ? 1.0 : 0.6;
                    auto img =
                        test::RandomImage(dim[0], dim[1], 3 + (seed % 4 == 0), seed, -0.1f, 1.1f);
                    ++seed;
                    auto expected = test::Clone(*img);
                    ref3::Bloom(*expected, size, amount, sensitivity, mode, dry);
                    test::RunParams("BloomStars",
                                    {I(size), D(amount), I(sensitivity), I(mode), D(dry)}, *img);
                    ASSERT_TRUE(test::SameBits(*img, *expected))
                        << dim[0] << "x" << dim[1] << " mode " << mode << " sens " << sensitivity
                        << " size " << size;
                }
}

TEST_F(StarsTest, BloomArgumentsAndEdgeCases) {
    auto base = test::RandomImage(8, 6, 3, 77, 0.0f, 1.0f);
    auto run = [&](const std::string& line) {
        auto img = test::Clone(*base);
        test::RunLine(line, *img);
        return img;
    };
    // Four arguments mean a dry weight of 1.0; a fifth written as an integer, or any other
    // wrong kind or count, changes nothing.
    EXPECT_TRUE(test::SameBits(*run("BloomStars,x1,i5,d0.5,i2,i0"),
                               *run("BloomStars,x1,i5,d0.5,i2,i0,d1")));
    // These lines have a wrong kind in some place, a wrong argument count, or no arguments at all.
    // Each must leave the image unchanged.
    for (const char* line :
         {"BloomStars,x1,i5,d0.5,i2,i0,i1", "BloomStars,x1,d5,d0.5,i2,i0",
          "BloomStars,x1,i5,i1,i2,i0", "BloomStars,x1,i5,d0.5,d2,i0", "BloomStars,x1,i5,d0.5,i2,d0",
          "BloomStars,x1,i5,d0.5,i2", "BloomStars,x1,i5,d0.5,i2,i0,d1,d1", "BloomStars"})
        EXPECT_TRUE(test::SameBits(*run(line), *base)) << line;
    // Out-of-range values behave as the nearest limit; sensitivity stops at 4.
    const struct {
        const char *line, *same;
    } limits[] = {
        {"BloomStars,x1,i0,d0.5,i2,i0", "BloomStars,x1,i1,d0.5,i2,i0"},
        {"BloomStars,x1,i300,d0.5,i2,i0", "BloomStars,x1,i100,d0.5,i2,i0"},
        {"BloomStars,x1,i5,d20,i2,i0", "BloomStars,x1,i5,d10,i2,i0"},
        {"BloomStars,x1,i5,d0.5,i5,i0", "BloomStars,x1,i5,d0.5,i4,i0"},
        {"BloomStars,x1,i5,d0.5,i-3,i1", "BloomStars,x1,i5,d0.5,i0,i1"},
        {"BloomStars,x1,i5,d0.5,i2,i7", "BloomStars,x1,i5,d0.5,i2,i1"},
        {"BloomStars,x1,i5,d0.5,i2,i-7", "BloomStars,x1,i5,d0.5,i2,i0"},
        {"BloomStars,x1,i5,d0.5,i2,i0,d3", "BloomStars,x1,i5,d0.5,i2,i0,d1"},
        {"BloomStars,x1,i5,d0.5,i2,i0,d-1", "BloomStars,x1,i5,d0.5,i2,i0,d0"},
    };
    for (const auto& c : limits) {
        auto a = run(c.line);
        EXPECT_TRUE(test::SameBits(*a, *run(c.same))) << c.line;
        // The image must also differ from the input. Otherwise two rejected lines would compare
        // equal and hide a missing limit.
        EXPECT_FALSE(test::SameBits(*a, *base)) << c.line;
    }
    // A negative amount is 0: the image is only weighted by the dry factor.
    auto none = run("BloomStars,x1,i5,d-2,i2,i0,d0.3");
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < base->PixelCount(); ++i)
            EXPECT_EQ(none->Channel(c)[i], static_cast<float>(base->Channel(c)[i] * double(0.3f)));
    // Amount 0 with dry 1 multiplies each value by 1.0f and adds 0, which keeps every bit.
    EXPECT_TRUE(test::SameBits(*run("BloomStars,x1,i5,d0,i2,i1,d1"), *base));

    // Black gains nothing; fewer than three channels are left alone.
    auto black = Uniform(6, 6, 0.0f);
    // Zero brightness raised to any power is 0, below the star threshold, so the layer stays zero
    // and dry 1 keeps the image.
    test::RunLine("BloomStars,x1,i50,d10,i0,i0", *black);
    EXPECT_TRUE(test::SameBits(*black, *Uniform(6, 6, 0.0f)));
    auto two = test::RandomImage(5, 5, 2, 3, 0.0f, 1.0f);
    auto twoBefore = test::Clone(*two);
    test::RunLine("BloomStars,x1,i5,d1,i0,i1", *two);
    EXPECT_TRUE(test::SameBits(*two, *twoBefore));
}

TEST_F(StarsTest, ProgressReports) {
    // The image is two pixels wide and 45 rows high, so the progress reports come from the row
    // count.
    auto img = test::RandomImage(2, 45, 3, 5, 0.0f, 1.0f);
    {
        test::ProgressLog log;
        test::RunLine("BloomStars,x1,i1,d1,i0,i0", *img);
        // Rows 0, 20 and 40 of 45 (row 0 reports 0, which is no change).
        EXPECT_EQ(log.values, (std::vector<int>{20 * 255 / 45, 40 * 255 / 45}));
    }
    {
        test::ProgressLog log;
        test::RunLine("BloomStars,x1,i1,d1,i0,i1", *img);
        // The row counter runs on over the three layers: 135 rows, reports at 0, 50 and 100.
        EXPECT_EQ(log.values, (std::vector<int>{50 * 255 / 135, 100 * 255 / 135}));
    }
    {
        test::ProgressLog log;
        test::RunLine("AddStars,x1,i5,d1,i0,i0,i4,i3", *img);
        // The expected values are k * 255 / 4 for k = 1 to 4 in integer division, one per star of
        // the four.
        EXPECT_EQ(log.values, (std::vector<int>{63, 127, 191, 255}));
    }
    {
        test::ProgressLog log;
        test::RunLine("AddStars,x1,i5,d1,i0,i1,i2,i3", *img);
        // Unlike BloomStars, progress here starts over for each channel: 127 and 255 appear once
        // per channel with two stars.
        EXPECT_EQ(log.values, (std::vector<int>{127, 255, 127, 255, 127, 255}));
    }
}

TEST_F(StarsTest, AddStarsMatchesThePlainVersionBitForBit) {
    const int sizes[][2] = {{7, 5}, {3, 3}, {2, 9}, {1, 1}, {16, 12}};
    unsigned seed = 11;
    for (const auto& dim : sizes)
        for (int mode : {0, 1, 2})
            for (int sensitivity : {-7, -4, -1, 0, 1, 3, 5})
                for (int count : {1, 13, 200}) {
                    // The first run, seed 11, gives size 12, brightness 0.75 and generator seed
                    // 87109. When the seed is divisible by 3 the image has a fourth channel.
                    ref3::StarArgs a{static_cast<int>(1 + seed % 60),
                                     0.25 + (seed % 5) * 0.5,
                                     sensitivity,
                                     mode,
                                     count,
                                     seed * 7919u % 1000000u};
                    auto img =
                        test::RandomImage(dim[0], dim[1], 3 + (seed % 3 == 0), seed, -0.1f, 1.1f);
                    ++seed;
                    auto expected = test::Clone(*img);
                    ref3::AddStars(*expected, a);
                    const uint32_t state = RandomState();
                    test::RunParams("AddStars", StarParams(a), *img);
                    // Running the effect must leave the program-wide random state exactly as
                    // before.
                    EXPECT_EQ(RandomState(), state);
                    ASSERT_TRUE(test::SameBits(*img, *expected))
                        << dim[0] << "x" << dim[1] << " mode " << mode << " sens " << sensitivity
                        << " count " << count;
                }
}

TEST_F(StarsTest, AddStarsArgumentsAreCheckedAndLimited) {
    auto base = test::RandomImage(9, 8, 3, 21, 0.0f, 1.0f);
    auto run = [&](const std::string& line) {
        auto img = test::Clone(*base);
        test::RunLine(line, *img);
        return img;
    };
    // Along with the image, the program generator must stay unchanged for every rejected line.
    for (const char* line :
         {"AddStars,x1,i5,d1,i0,i0,i20", "AddStars,x1,i5,d1,i0,i0,i20,i3,i1",
          "AddStars,x1,d5,d1,i0,i0,i20,i3", "AddStars,x1,i5,i1,i0,i0,i20,i3",
          "AddStars,x1,i5,d1,d0,i0,i20,i3", "AddStars,x1,i5,d1,i0,d0,i20,i3",
          "AddStars,x1,i5,d1,i0,i0,d20,i3", "AddStars,x1,i5,d1,i0,i0,i20,d3", "AddStars"}) {
        const uint32_t state = RandomState();
        EXPECT_TRUE(test::SameBits(*run(line), *base)) << line;
        EXPECT_EQ(RandomState(), state) << line;
    }
    // The limits are: size 1 to 100, brightness 0.001 to 10, sensitivity up to 5, mode 0 to 2,
    // count 1 to 200.
    const struct {
        const char *line, *same;
    } limits[] = {
        {"AddStars,x1,i0,d1,i2,i0,i20,i3", "AddStars,x1,i1,d1,i2,i0,i20,i3"},
        {"AddStars,x1,i250,d1,i2,i0,i20,i3", "AddStars,x1,i100,d1,i2,i0,i20,i3"},
        {"AddStars,x1,i9,d0,i2,i0,i20,i3", "AddStars,x1,i9,d0.001,i2,i0,i20,i3"},
        {"AddStars,x1,i9,d40,i2,i0,i20,i3", "AddStars,x1,i9,d10,i2,i0,i20,i3"},
        {"AddStars,x1,i9,d1,i8,i0,i20,i3", "AddStars,x1,i9,d1,i5,i0,i20,i3"},
        {"AddStars,x1,i9,d1,i2,i6,i20,i3", "AddStars,x1,i9,d1,i2,i2,i20,i3"},
        {"AddStars,x1,i9,d1,i2,i-6,i20,i3", "AddStars,x1,i9,d1,i2,i0,i20,i3"},
        {"AddStars,x1,i9,d1,i2,i0,i0,i3", "AddStars,x1,i9,d1,i2,i0,i1,i3"},
        {"AddStars,x1,i9,d1,i2,i0,i900,i3", "AddStars,x1,i9,d1,i2,i0,i200,i3"},
    };
    for (const auto& c : limits) {
        auto a = run(c.line);
        EXPECT_TRUE(test::SameBits(*a, *run(c.same))) << c.line;
        EXPECT_FALSE(test::SameBits(*a, *base)) << c.line;
    }
    // A negative sensitivity is not limited: -9 inverts with sensitivity 9, which leaves the
    // test value unraised but still rejects dim candidates, unlike 0.
    auto dimInverted = test::RandomImage(9, 8, 3, 22, 0.85f, 0.98f);
    auto a = test::Clone(*dimInverted), b = test::Clone(*dimInverted);
    test::RunLine("AddStars,x1,i9,d1,i-9,i0,i20,i3", *a);
    ref3::AddStars(*b, {9, 1.0, -9, 0, 20, 3});
    EXPECT_TRUE(test::SameBits(*a, *b));

    // Fewer than three channels: nothing changes, the generator is not touched.
    auto two = test::RandomImage(5, 5, 2, 3, 0.0f, 1.0f);
    auto twoBefore = test::Clone(*two);
    // Seed -1 would read the clock. With only two channels the effect must neither draw nor touch
    // the program generator.
    const uint32_t state = RandomState();
    test::RunLine("AddStars,x1,i5,d1,i0,i0,i20,i-1", *two);
    EXPECT_TRUE(test::SameBits(*two, *twoBefore));
    EXPECT_EQ(RandomState(), state);
}

TEST_F(StarsTest, SeedsAndTheProgramGenerator) {
    auto base = test::RandomImage(12, 9, 3, 31, 0.0f, 1.0f);
    const std::string line = "AddStars,x1,i9,d1,i2,i2,i30,i4711";
    // The same seed gives the same picture whatever state the generator was in.
    SetRandomState(1);
    auto a = test::Clone(*base);
    test::RunLine(line, *a);
    SetRandomState(0xdeadbeefu);
    auto b = test::Clone(*base);
    test::RunLine(line, *b);
    EXPECT_TRUE(test::SameBits(*a, *b));
    EXPECT_FALSE(test::SameBits(*a, *base));

    // The generator continues exactly where it was before the effect.
    SetRandomState(424242);
    std::vector<uint32_t> plain;
    for (int i = 0; i < 5; ++i) plain.push_back(RandomInt(1000));
    SetRandomState(424242);
    std::vector<uint32_t> around;
    around.push_back(RandomInt(1000));
    auto c = test::Clone(*base);
    test::RunLine(line, *c);
    // This run uses seed -1, and it too must not advance the program generator.
    test::RunLine("AddStars,x1,i9,d1,i2,i0,i30,i-1", *c);
    for (int i = 1; i < 5; ++i) around.push_back(RandomInt(1000));
    EXPECT_EQ(around, plain);

    // Seed -1 takes a new seed from the clock on every run.
    auto first = test::Clone(*base);
    test::RunLine("AddStars,x1,i9,d1,i0,i0,i200,i-1", *first);
    bool differs = false;
    // The test passes as soon as any of up to three later runs differs from the first.
    for (int run = 0; run < 3 && !differs; ++run) {
        auto next = test::Clone(*base);
        test::RunLine("AddStars,x1,i9,d1,i0,i0,i200,i-1", *next);
        differs = !test::SameBits(*first, *next);
    }
    EXPECT_TRUE(differs);
}

TEST_F(StarsTest, PlacementPrefersBrightOrDarkPixels) {
    // White with one black pixel, sensitivity -3: every star lands on the black pixel and is
    // drawn with intensity 1 - 0 = 1 at the full size.
    auto img = Uniform(9, 9, 1.0f);
    // The black pixel is at (5, 3), index 3 * 9 + 5. Inverted, every white pixel tests as 0 and is
    // rejected.
    for (int c = 1; c <= 3; ++c) img->Channel(c)[3 * 9 + 5] = 0.0f;
    auto expected = test::Clone(*img);
    test::RunLine("AddStars,x1,i3,d1,i-3,i0,i5,i99", *img);
    std::vector<float> t(81, 0.0f);
    // The five stars share one layer, so they add up before the single blur. Brightness 1 then
    // adds the layer unscaled.
    for (int i = 0; i < 5; ++i) ref3::Star(t.data(), 9, 9, 5, 3, 3, 1.0f);
    ref::BoxBlur3x3(t.data(), 9, 9);
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < 81; ++i)
            expected->Channel(c)[i] = static_cast<float>(expected->Channel(c)[i] + double(t[i]));
    EXPECT_TRUE(test::SameBits(*img, *expected));
}

TEST_F(StarsTest, RejectionCounterRunsOverTheWholeSet) {
    // A dim image (every raised brightness below 0.1 but every star still visible): with a
    // sensitivity the first 100000 candidates of each set are rejected and every later one is
    // accepted; with sensitivity 0 every candidate is accepted at once.
    auto dim = test::RandomImage(7, 5, 3, 8, 0.02f, 0.095f);
    for (int sensitivity : {0, 3, 5}) {
        for (int mode : {0, 2}) {
            auto img = test::Clone(*dim);
            // In mode 2 each of the three sets starts its own counter, so every set spends 100000
            // rejections before accepting.
            test::RunParams("AddStars", {I(20), D(1), I(sensitivity), I(mode), I(4), I(17)}, *img);
            auto expected = test::Clone(*dim);
            ref3::AddStars(*expected, {20, 1.0, sensitivity, mode, 4, 17});
            EXPECT_TRUE(test::SameBits(*img, *expected)) << sensitivity << " " << mode;
        }
    }
    auto zero = test::Clone(*dim), three = test::Clone(*dim);
    test::RunLine("AddStars,x1,i20,d1,i0,i0,i4,i17", *zero);
    test::RunLine("AddStars,x1,i20,d1,i3,i0,i4,i17", *three);
    // Sensitivity 0 takes the first candidates and 3 takes those after the rejections, so the two
    // pictures must differ.
    EXPECT_FALSE(test::SameBits(*zero, *three));

    // Black: every candidate is rejected until the counter is full, then the stars have
    // intensity 0 and draw nothing.
    auto black = Uniform(6, 4, 0.0f);
    const uint32_t state = RandomState();
    // Mode 2 with 200 stars runs three full rejection rounds on the effect's own generator. The
    // program state must still not move.
    test::RunLine("AddStars,x1,i20,d1,i3,i2,i200,i5", *black);
    EXPECT_TRUE(test::SameBits(*black, *Uniform(6, 4, 0.0f)));
    EXPECT_EQ(RandomState(), state);
}

TEST_F(StarsTest, StarSizeRoundsHalvesToEven) {
    // One pixel of brightness 0.05 < 0.1: the size is nearest(size * 0.1). The blur leaves a
    // single pixel alone, so the pixel gains exactly the star's centre value.
    const struct { int size, drawn; } cases[] = {{5, 0}, {15, 2}, {25, 2}, {35, 4}, {12, 1}};
    for (const auto& c : cases) {
        auto img = Uniform(1, 1, 0.05f);
        test::RunLine("AddStars,x1,i" + std::to_string(c.size) + ",d1,i0,i0,i1,i0", *img);
        const float v = static_cast<float>(ref3::Bright(*Uniform(1, 1, 0.05f), 0, 0));
        float t = 0.0f;
        ref3::Star(&t, 1, 1, 0, 0, c.drawn, v);
        // Only a drawn size of 0 leaves the star layer at zero.
        EXPECT_EQ(c.drawn == 0, t == 0.0f);
        EXPECT_EQ(img->Channel(2)[0], static_cast<float>(0.05f + double(t))) << c.size;
    }
}
