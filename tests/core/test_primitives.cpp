/*
 * Checks the pixel primitives on small hand-worked planes and, for box blur and stars, bit for bit
 * against sequential reference kernels on random planes. It then checks the pixel helpers' NaN
 * rules for clamping, the rounding of grey values, and the switch in the blend with the image as
 * it was. A plane is a flat row-major vector of w * h floats, passed as a pointer plus width and
 * height, and each primitive writes in place. Most expectations are built in double and narrowed
 * to float, so that each formula's exact rounding is pinned down.
 */
#include "effects/FxPackUtils.h"
#include "reference_kernels.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

using namespace lmd;

namespace {

// A w by h plane holding v everywhere; the size_t cast makes the product wide before it can
// overflow int.
std::vector<float> Filled(int w, int h, float v) {
    return std::vector<float>(size_t(w) * h, v);
}

// Compares bits, so NaN matches itself and -0 differs from +0, unlike operator==; the size check
// comes first so memcmp never reads past the shorter vector.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// One channel with values between -2 and 3, so negatives and values above 1 are present; planes
// are numbered from 1 in test::Plane.
std::vector<float> RandomPlane(int w, int h, unsigned seed) {
    auto img = test::RandomImage(w, h, 1, seed, -2.0f, 3.0f);
    return test::Plane(*img, 1);
}

} // namespace

TEST(Primitives, PointOperations) {
    std::vector<float> p{0.5f, -2.0f, 0.1f, 0.3f};
    SquareValues(p.data(), 2, 2);
    EXPECT_EQ(p, (std::vector<float>{0.25f, 4.0f, 0.1f * 0.1f, 0.3f * 0.3f}));

    std::vector<float> ramp{-1.0f, 0.0f, 0.1f, 0.5f};
    // Values at or below 0 give 1 and 0.5 gives 0; in between, the expectation is the fourth power
    // of 1 - 5v.
    RampPower4(ramp.data(), 4, 1);
    // The rounding is spelled out step by step: 5 * 0.1f is taken in double, narrowed to float
    // (0.5), subtracted from 1 and narrowed again, so ramp[2] is 0.5^4 = 0.0625.
    const double w = static_cast<float>(1.0 - static_cast<float>(5.0 * 0.1f));
    EXPECT_EQ(ramp, (std::vector<float>{1.0f, 1.0f, static_cast<float>(w * w * w * w), 0.0f}));

    std::vector<float> inv{-1.0f, 0.1f, 0.5f};
    // A linear 1 - 5v held to [0, 1]: -1 gives 1, 0.1 gives 0.5 by the same rounding as above, and
    // 0.5 gives 0.
    InverseRamp5(inv.data(), 3, 1);
    EXPECT_EQ(inv, (std::vector<float>{
                       1.0f, static_cast<float>(1.0 - static_cast<float>(5.0 * 0.1f)), 0.0f}));
}

TEST(Primitives, LuminanceIsStoredThenClamped) {
    std::vector<float> r{1, 2, -1, 0.2f}, g{1, 2, -1, 0.4f}, b{1, 2, -1, 0.6f}, out(4);
    // The weights 0.3, 0.59 and 0.11 are summed in double and narrowed to float before the clamp
    // to [0, 1]; inputs of 2 clamp to 1 and inputs of -1 clamp to 0.
    Luminance(r.data(), g.data(), b.data(), 4, 1, out.data());
    EXPECT_EQ(out[0], static_cast<float>(0.3 + 0.59 + 0.11));
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], static_cast<float>(0.3 * 0.2f + 0.59 * 0.4f + 0.11 * 0.6f));
}

TEST(Primitives, BlendsAtTheEnds) {
    const std::vector<float> a0{0.2f, 0.6f, -0.5f, 1.5f}, b{0.6f, 0.2f, 0.3f, 0.3f};
    using Blend = void (*)(float*, const float*, int, int, float);
    // Each case pairs a blend with its value at t = 1 in double; max and min are spelled so that
    // on a tie they return a, and subtract is b - a, the second plane minus the first.
    struct Case {
        const char* name;
        Blend fn;
        double (*result)(double a, double b); // the value at t = 1
    } cases[] = {
        {"mix", BlendMix, [](double, double b) { return b; }},
        {"max", BlendMax, [](double a, double b) { return b > a ? b : a; }},
        {"min", BlendMin, [](double a, double b) { return b >= a ? a : b; }},
        {"add", BlendAdd, [](double a, double b) { return b + a; }},
        {"subtract", BlendSubtract, [](double a, double b) { return b - a; }},
        {"multiply", BlendMultiply, [](double a, double b) { return a * b; }},
    };
    // At t = 0 every blend must leave the first plane untouched, and at t = 1 it must hold the
    // formula narrowed to float; a is refilled from a0 before each run because the blends write
    // into it.
    for (const Case& c : cases) {
        std::vector<float> a = a0;
        c.fn(a.data(), b.data(), 4, 1, 0.0f);
        EXPECT_EQ(a, a0) << c.name << " at 0";
        a = a0;
        c.fn(a.data(), b.data(), 4, 1, 1.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a[i], static_cast<float>(c.result(a0[i], b[i]))) << c.name << " at 1, " << i;
    }
}

TEST(Primitives, LightFormulasAndGreyBlends) {
    std::vector<float> a{0.25f}, b{0.5f};
    BlendLight(a.data(), b.data(), 1, 1, 1.0f, 0); // S0 = (a - b + 1) b
    EXPECT_EQ(a[0], static_cast<float>((0.25 - 0.5 + 1) * 0.5));
    a = {0.25f};
    BlendLight(a.data(), b.data(), 1, 1, 1.0f, 1); // S1 = (1 - b) a + b^2
    EXPECT_EQ(a[0], static_cast<float>(0.5 * 0.25 + 0.25));
    a = {0.25f};
    BlendLight(a.data(), b.data(), 1, 1, 1.0f, 2); // unknown kind: unchanged
    EXPECT_EQ(a[0], 0.25f);

    // The second plane is written, from S(first, second).
    std::vector<float> base{0.25f}, layer{0.5f};
    // (0.25 - 0.5 + 1) * 0.5 = 0.375 must land in layer while base keeps 0.25.
    BlendLightUnder(base.data(), layer.data(), 1, 1, 1.0f, 0);
    EXPECT_EQ(layer[0], static_cast<float>((0.25 - 0.5 + 1) * 0.5));
    EXPECT_EQ(base[0], 0.25f);

    // Traced values: BlendGrey over a first plane of 1 turns 1 into 1 (1.7 capped) and -1 into
    // -1.7, and over 0 it gives 0; BlendNegGrey over 0 turns 0.5 into 0.85.
    std::vector<float> one{1.0f}, zero{0.0f}, value{1.0f};
    BlendGrey(one.data(), value.data(), 1, 1, 1.0f);
    EXPECT_EQ(value[0], 1.0f); // 1.7 capped
    value = {1.0f};
    BlendGrey(zero.data(), value.data(), 1, 1, 1.0f);
    EXPECT_EQ(value[0], 0.0f);
    value = {0.5f};
    BlendNegGrey(zero.data(), value.data(), 1, 1, 1.0f);
    EXPECT_EQ(value[0], static_cast<float>(0.5 * 1.7));
    value = {-1.0f}; // only limited from above
    BlendGrey(one.data(), value.data(), 1, 1, 1.0f);
    EXPECT_EQ(value[0], static_cast<float>(-1.7));
}

TEST(Primitives, MixMulLightAddMul) {
    std::vector<float> a{0.2f, 0.8f}, b{0.6f, 0.4f};
    // (0.2 * 0.5 + 0.6 * 0.5 + 0.1) * 2 is about 1.0, with the products taken in double.
    MixAddMul(a.data(), b.data(), 2, 1, 0.5f, 0.1f, 2.0f);
    EXPECT_EQ(a[0], static_cast<float>((0.2f * 0.5 + 0.6f * 0.5 + 0.1f) * 2.0));
    a = {0.2f, 0.8f};
    // With offset 0 and factor 1 only the product remains: 0.8 * 0.4, about 0.32.
    MulAddMul(a.data(), b.data(), 2, 1, 0.0f, 1.0f);
    EXPECT_EQ(a[1], static_cast<float>(0.8f * double(0.4f)));
    a = {0.2f, 0.8f};
    // Light kind 1 with offset 0 and factor 1 is plain S1 = (1 - b) a + b^2: 0.4 * 0.2 + 0.36,
    // about 0.44.
    LightAddMul(a.data(), b.data(), 2, 1, 1, 0.0f, 1.0f);
    EXPECT_EQ(a[0], static_cast<float>((1 - double(0.6f)) * 0.2f + double(0.6f) * 0.6f));
}

TEST(Primitives, BoxBlurEdgeCases) {
    // A constant plane must come back unchanged, so edge and corner pixels are divided by the
    // count of neighbours inside the plane, not by 9.
    std::vector<float> ones = Filled(7, 5, 1.0f);
    BoxBlur3x3(ones.data(), 7, 5);
    EXPECT_EQ(ones, Filled(7, 5, 1.0f));

    std::vector<float> spike = Filled(7, 7, 0.0f);
    // 9 spread over the 3 x 3 window gives exactly 1 at the centre and its eight neighbours;
    // pixels two away stay 0.
    spike[3 * 7 + 3] = 9.0f;
    BoxBlur3x3(spike.data(), 7, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(spike[y * 7 + x],
                      (std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1) ? 1.0f : 0.0f)
                << x << "," << y;

    std::vector<float> tiny{1, 2, 3, 4};
    BoxBlur3x3(tiny.data(), 2, 2); // every pixel is a corner: mean of all four
    EXPECT_EQ(tiny, Filled(2, 2, 2.5f));
    std::vector<float> line{1, 2, 3};
    BoxBlur3x3(line.data(), 3, 1); // too small: unchanged
    EXPECT_EQ(line, (std::vector<float>{1, 2, 3}));
}

TEST(Primitives, BoxBlurMatchesTheSequentialReference) {
    // Sizes cover the smallest blurred plane, strips only 2 wide or 2 high, odd sizes and large
    // planes; each size gets its own seed.
    const int sizes[][2] = {{2, 2},  {3, 3},   {2, 9},     {9, 2},
                            {17, 5}, {64, 63}, {301, 257}, {1024, 300}};
    unsigned seed = 1;
    for (const auto& s : sizes) {
        std::vector<float> a = RandomPlane(s[0], s[1], seed++);
        std::vector<float> b = a;
        BoxBlur3x3(a.data(), s[0], s[1]);
        ref::BoxBlur3x3(b.data(), s[0], s[1]);
        EXPECT_TRUE(SameBits(a, b)) << s[0] << "x" << s[1];
    }
}

TEST(Primitives, StarShapes) {
    // Size 1: only the diagonals, centre 4 * intensity, diagonal neighbours intensity.
    std::vector<float> p = Filled(5, 5, 0.0f);
    AddStar(p.data(), 5, 5, 2, 2, 1, 0.5f);
    EXPECT_EQ(p[2 * 5 + 2], 2.0f);
    for (int idx : {1 * 5 + 1, 1 * 5 + 3, 3 * 5 + 1, 3 * 5 + 3}) EXPECT_EQ(p[idx], 0.5f);
    EXPECT_EQ(p[2 * 5 + 1], 0.0f);

    // Neither a size 0 star nor a size 2 star at intensity 0.00005 changes the plane.
    std::vector<float> none = Filled(5, 5, 0.0f);
    AddStar(none.data(), 5, 5, 2, 2, 2, 0.00005f);
    AddStar(none.data(), 5, 5, 2, 2, 0, 1.0f);
    EXPECT_EQ(none, Filled(5, 5, 0.0f));

    // Intensities above 1 are capped, so 3 and 1 draw the same size 4 star.
    std::vector<float> strong = Filled(9, 9, 0.0f), capped = Filled(9, 9, 0.0f);
    AddStar(strong.data(), 9, 9, 4, 4, 4, 3.0f);
    AddStar(capped.data(), 9, 9, 4, 4, 4, 1.0f);
    EXPECT_EQ(strong, capped);

    // Size 4: diagonal step 0.25, cross h = 2 with step 0.25; the vertical arm starts from
    // what the horizontal arm left (0.25), so it is 0.25 brighter.
    EXPECT_EQ(capped[0], 0.25f);
    EXPECT_EQ(capped[4 * 9 + 2], 0.25f); // horizontal arm start
    EXPECT_EQ(capped[2 * 9 + 4], 0.5f);  // vertical arm start
    // The terms follow the arms meeting at the centre: 1.25 from each diagonal after four 0.25
    // steps, 0.75 from the horizontal cross and 1.0 from the vertical one, 4.25 in all.
    EXPECT_EQ(capped[4 * 9 + 4], 1.25f + 1.25f + 0.75f + 1.0f);

    // Clipped at the border, nothing wraps to the other side.
    std::vector<float> edge = Filled(6, 6, 0.0f);
    AddStar(edge.data(), 6, 6, 0, 0, 3, 1.0f);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            if (x > 3 && y > 3 && x != y) {
                EXPECT_EQ(edge[y * 6 + x], 0.0f);
            }
        }
    EXPECT_EQ(edge[5 * 6 + 5], 0.0f);
    EXPECT_GT(edge[3 * 6 + 3], 0.0f);
}

// Stars of every size around, on and far outside small planes: only the visible part is drawn
// step by step, the rest of each arm is fast-forwarded, and the result must be the plain
// step-by-step drawing.
TEST(Primitives, StarsMatchTheStepByStepDrawing) {
    std::mt19937 rng(77);
    // Sizes run from 1 up to arms of 2^22 + 1 steps, and n % 10 uses each 30 times.
    const int sizes[] = {1, 2, 3, 5, 16, 99, 1000, 12345, 1 << 20, (1 << 22) + 1};
    for (int n = 0; n < 300; ++n) {
        const int w = 1 + static_cast<int>(rng() % 9), h = 1 + static_cast<int>(rng() % 9);
        const int size = sizes[n % 10];
        // Centres inside the plane, and some beyond its edges.
        const int spread = n % 3 == 0 ? 3 * size : 0;
        const int cx = static_cast<int>(rng() % static_cast<unsigned>(w + 2 * spread)) - spread;
        const int cy = static_cast<int>(rng() % static_cast<unsigned>(h + 2 * spread)) - spread;
        // Whole multiples of 2^-13 from 2^-13 up to about 1.22, so some lie above the cap of 1.
        const float intensity = std::ldexp(static_cast<float>(rng() % 10000 + 1), -13);
        std::vector<float> fast = RandomPlane(w, h, static_cast<unsigned>(n));
        std::vector<float> plain = fast;
        AddStar(fast.data(), w, h, cx, cy, size, intensity);
        ref::AddStar(plain.data(), w, h, cx, cy, size, intensity);
        ASSERT_TRUE(SameBits(fast, plain)) << w << "x" << h << " star " << size << " at " << cx
                                           << "," << cy << " intensity " << intensity;
    }
}

TEST(Primitives, Ramps) {
    // Radius 4 around (4, 0): distance 2 is half the radius.
    std::vector<float> p = Filled(9, 1, 0.0f);
    // Kind 0 rises linearly with distance, 0 at the centre and 1 at the radius; kind 1 squares it,
    // so distance 2 gives 0.25.
    AddRadialRamp(p.data(), 9, 1, 4, 0, 4.0f, 0);
    EXPECT_EQ(p, (std::vector<float>{1, 0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f, 0.75f, 1}));
    std::vector<float> sq = Filled(9, 1, 0.0f);
    AddRadialRamp(sq.data(), 9, 1, 4, 0, 4.0f, 1);
    EXPECT_EQ(sq[2], 0.25f);
    EXPECT_EQ(sq[0], 1.0f);

    std::vector<float> e = Filled(5, 3, 0.0f);
    // Linear in the elliptic distance: dx 2 over radius 2 and dy 1 over radius 1 both reach 1, and
    // dx 1 gives 0.5.
    AddEllipticRamp(e.data(), 5, 3, 2, 1, 2.0f, 1.0f, 0);
    EXPECT_EQ(e[1 * 5 + 0], 1.0f);
    EXPECT_EQ(e[0 * 5 + 2], 1.0f);
    EXPECT_EQ(e[1 * 5 + 3], 0.5f);
    EXPECT_EQ(e[1 * 5 + 2], 0.0f);

    std::vector<float> f = Filled(5, 5, 0.0f);
    // The values fit |dx| / rx + |dy| / ry: the corner is 1 + 1 = 2, (0, 2) is 1 + 0 and (3, 1) is
    // 0.5 + 0.5.
    AddFrameRamp(f.data(), 5, 5, 2, 2, 2.0f, 2.0f, 0);
    EXPECT_EQ(f[2 * 5 + 2], 0.0f);
    EXPECT_EQ(f[0], 2.0f); // corners reach 2
    EXPECT_EQ(f[2 * 5 + 0], 1.0f);
    EXPECT_EQ(f[1 * 5 + 3], 1.0f);
}

TEST(Primitives, EdgeLightNeighbourDifferencesDropToLowest) {
    // On a flat plane, each pixel that has a right and a lower neighbour gains 1, and the last
    // column and row gain nothing; e[0] then loses 8.5 times its difference to the right
    // neighbour, 0.1, leaving about 0.15.
    std::vector<float> flat = Filled(4, 3, 0.5f), d = Filled(4, 3, 0.0f);
    AddEdgeLight(flat.data(), 4, 3, d.data());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(d[y * 4 + x], (x < 3 && y < 2) ? 1.0f : 0.0f);

    std::vector<float> step{0, 0.1f, 0, 0}, e(4, 0.0f);
    AddEdgeLight(step.data(), 2, 2, e.data());
    EXPECT_EQ(e[0], static_cast<float>(
                        1.0 - static_cast<float>((0 + std::fabs(0 - double(0.1f))) * 8.5)));

    // One bright pixel: it loses to all four neighbours, each neighbour gains from it.
    std::vector<float> src = Filled(3, 3, 0.0f), nd = Filled(3, 3, 0.0f);
    src[4] = 1.0f;
    AddNeighbourDifferences(src.data(), 3, 3, nd.data());
    EXPECT_EQ(nd[4], -4.0f);
    EXPECT_EQ(nd[1], 1.0f);
    EXPECT_EQ(nd[7], 1.0f);
    EXPECT_EQ(nd[5], 1.0f);
    // The left column is not included in the first (rightward) pass.
    EXPECT_EQ(nd[3], 0.0f);

    std::vector<float> half = Filled(4, 4, 0.5f), dl = Filled(4, 4, 0.0f);
    AddDropToLowest(half.data(), 4, 4, dl.data());
    EXPECT_EQ(dl, Filled(4, 4, 0.0f));
    // The pixel at (1, 1), left of the new 0.2, gains the drop 0.5 - 0.2 = 0.3; dl is not reset,
    // which is harmless because the flat pass added zeros.
    half[1 * 4 + 2] = 0.2f;
    AddDropToLowest(half.data(), 4, 4, dl.data());
    EXPECT_EQ(dl[1 * 4 + 1], static_cast<float>(0.5 - double(0.2f)));
    EXPECT_EQ(dl[1 * 4 + 2], 0.0f); // the lowest pixel itself gives nothing
    EXPECT_EQ(dl[0], 0.0f);         // borders are never examined
}

// The pixel helpers' limits differ only in what they do with NaN; the grey values only in
// rounding. Checked on the values where the spellings they replace could differ.
TEST(PixelHelpers, LimitsAndTheirNaNRules) {
    const float nan = std::nanf("");
    EXPECT_EQ(Clamp(-5, 0, 3), 0);
    EXPECT_EQ(Clamp(7, 0, 3), 3);
    EXPECT_EQ(Clamp(2, 0, 3), 2);
    // Even the most negative int is raised to the low bound.
    EXPECT_EQ(Clamp(INT32_MIN, -1, 1), -1);
    EXPECT_EQ(ClampKeepNaN(-0.5f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(ClampKeepNaN(1.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(ClampKeepNaN(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_TRUE(std::isnan(ClampKeepNaN(nan, 0.0f, 1.0f)));
    EXPECT_TRUE(std::signbit(ClampKeepNaN(-0.0f, 0.0f, 1.0f))); // -0 is not below 0
    EXPECT_EQ(ClampKeepNaN(-std::numeric_limits<double>::infinity(), 0.0, 1.0), 0.0);
    // ClampNaNToLow maps NaN to the low bound, where ClampKeepNaN passes NaN through; both are
    // also used here with double arguments.
    EXPECT_EQ(ClampNaNToLow(static_cast<double>(nan), 1.0, 100.0), 1.0);
    EXPECT_EQ(ClampNaNToLow(0.5, 1.0, 100.0), 1.0);
    EXPECT_EQ(ClampNaNToLow(200.0, 1.0, 100.0), 100.0);
    EXPECT_EQ(ClampNaNToLow(55.5, 1.0, 100.0), 55.5);
}

TEST(PixelHelpers, GreyValuesAndTheirRounding) {
    std::mt19937 rng(41);
    // Channels reach past 0 and 1, and the expectations apply no clamp to either grey value or to
    // the mean.
    std::uniform_real_distribution<float> any(-0.5f, 1.5f);
    for (int k = 0; k < 1000; ++k) {
        const float r = any(rng), g = any(rng), b = any(rng);
        const double grey = 0.3 * r + 0.59 * g + 0.11 * b;
        EXPECT_EQ(GreyDouble(r, g, b), grey);
        EXPECT_EQ(GreyStored(r, g, b), static_cast<float>(grey));
        EXPECT_EQ(MeanStored(r, g, b), static_cast<float>((static_cast<double>(r) + g + b) / 3.0));
    }
    auto img = test::MakeImage(2, 1, {{0.5f, 1.0f}, {0.25f, 0.0f}, {1.0f, 2.0f}});
    // The image overload reads pixel 1 across the three planes, with r 1, g 0 and b 2, giving 0.3
    // + 0.22 = 0.52.
    EXPECT_EQ(GreyDouble(*img, 1), 0.3 * 1.0 + 0.59 * 0.0 + 0.11 * 2.0);
}

// The blend with the image as it was: one switch for soften, blur and sketch, each choice the
// primitive it names, with the light formula the caller picks for the mask.
TEST(PixelHelpers, BlendWithBeforeChoosesItsPrimitive) {
    const auto a0 = RandomPlane(9, 7, 3), b = RandomPlane(9, 7, 4);
    // Blends 1 to 3 must reproduce MixAddMul at one half, MulAddMul, and LightAddMul with mask as
    // its light kind, each with offset 0 and factor 1; -1, 0 and 4 leave the plane as it was.
    for (int blend = -1; blend <= 4; ++blend)
        for (int mask : {0, 1}) {
            auto got = a0, want = a0;
            BlendWithBefore(got.data(), b.data(), 9, 7, blend, mask);
            if (blend == 1) MixAddMul(want.data(), b.data(), 9, 7, 0.5f, 0.0f, 1.0f);
            if (blend == 2) MulAddMul(want.data(), b.data(), 9, 7, 0.0f, 1.0f);
            if (blend == 3) LightAddMul(want.data(), b.data(), 9, 7, mask, 0.0f, 1.0f);
            EXPECT_TRUE(SameBits(got, want)) << blend << " " << mask;
            // This also requires each active choice to change this random plane, so a blend that
            // does nothing cannot pass.
            EXPECT_EQ(SameBits(got, a0), blend < 1 || blend > 3) << blend << " " << mask;
        }
}
