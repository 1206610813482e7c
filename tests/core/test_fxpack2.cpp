/*
 * Tests the softening family, Blur and Sharpen against the reference versions in ref2, comparing
 * exact float bits. It also checks registry templates, tie rules, directions, argument limits,
 * channel-count rules and progress steps. ref2::Soften makes strength passes over interior pixels,
 * moving amount/255 from a positive pixel to its lowest neighbour, with a grey variant and an
 * averaging variant. An optional blend then mixes every channel with the luminance taken before
 * the first pass.
 */
#include "engine/Invocation.h"
#include "fx_test_helpers.h"
#include "reference_kernels.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace lmd;
using test::D;
using test::I;

namespace {

// A plain, coordinate-based version of the softening family, blur and sharpen, written
// apart from the library: every comparison below is on exact float bits.
namespace ref2 {

// The switches that tell one softening member from another; kMembers pairs each registered name
// with its switches.
struct Member {
    const char* name;
    bool grey;    // search the mean of channels 1 to 3 and step all three
    bool lenient; // equal neighbours count as lower
    bool average; // replace by the mean instead of stepping
};

// Grey is on for C and D, lenient for D and E, and average only for B.
const Member kMembers[] = {
    {"SoftenA", false, false, false}, {"SoftenB", false, false, true},
    {"SoftenC", true, false, false},  {"SoftenD", true, true, false},
    {"SoftenE", false, true, false},
};

// Neighbour offsets in search order: left, right, above, above right, above left, below,
// below right, below left.
const int kOrder[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {1, -1}, {-1, -1}, {0, 1}, {1, 1}, {-1, 1}};

// A view of one channel plane with row stride w. Target reads one step outside the given pixel, so
// it is called only for interior pixels.
struct Grid {
    float* v;
    int w;
    float& at(int x, int y) { return v[y * w + x]; }
};

// Luminance in double, rounded to float and clamped to 0..1; a pixel of (1.2, 1.2, 1.2) gives 1.0.
std::vector<float> StartLuminance(const tChannelImage& img) {
    std::vector<float> l(img.PixelCount());
    for (size_t i = 0; i < l.size(); ++i) {
        float v = static_cast<float>(0.3 * img.Channel(1)[i] + 0.59 * img.Channel(2)[i] +
                                     0.11 * img.Channel(3)[i]);
        l[i] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    return l;
}

// Blend 1 averages each value with the luminance, 2 multiplies them, and 3 gives (v - l + 1) * l,
// so v 0.6 and l 0.4 give 0.48. Any other blend value keeps v. Every channel is mixed, including a
// fourth.
void BlendAll(tChannelImage& img, const std::vector<float>& l, int blend) {
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (size_t i = 0; i < l.size(); ++i) {
            const double v = img.Channel(c)[i], lv = l[i];
            double r = v;
            if (blend == 1) r = (v * 0.5 + lv * 0.5 + 0.0) * 1.0;
            if (blend == 2) r = (v * lv + 0.0) * 1.0;
            if (blend == 3) r = ((v - lv + 1.0) * lv + 0.0) * 1.0;
            img.Channel(c)[i] = static_cast<float>(r);
        }
}

// Finds the target of (x, y) on g; returns false when the pixel itself is the lowest.
bool Target(Grid g, int x, int y, bool lenient, int& tx, int& ty) {
    // Starting from the pixel's own value means a neighbour wins only by being strictly lower or,
    // when lenient, equal. Among equal lowest neighbours, strict mode keeps the first in kOrder
    // and lenient mode the last.
    float low = g.at(x, y);
    tx = x;
    ty = y;
    for (const auto& o : kOrder) {
        const float n = g.at(x + o[0], y + o[1]);
        if (lenient ? n <= low : n < low) {
            low = n;
            tx = x + o[0];
            ty = y + o[1];
        }
    }
    return tx != x || ty != y;
}

// Arguments already limited to their ranges.
void Soften(tChannelImage& img, const Member& m, int strength, double amount, int direction,
            int blend) {
    const int w = img.Width(), h = img.Height();
    // The step is amount/255 rounded to float: 1 gives about 0.0039 and 100 about 0.392.
    const float s = static_cast<float>(amount / 255.0);
    std::vector<float> l;
    // Luminance is taken once, before any pass, so the blend uses the starting image and not the
    // softened one.
    if (blend) l = StartLuminance(img);
    std::vector<float> k(img.PixelCount());
    for (int pass = 0; pass < strength; ++pass) {
        if (m.grey) {
            // Grey members search k, the mean of channels 1 to 3, rebuilt over the whole image at
            // the start of each pass; channels past 3 are never touched.
            Grid r{img.Channel(1), w}, g{img.Channel(2), w}, b{img.Channel(3), w}, kg{k.data(), w};
            auto mean = [&](int x, int y) {
                kg.at(x, y) =
                    static_cast<float>((double(r.at(x, y)) + g.at(x, y) + b.at(x, y)) / 3.0);
            };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) mean(x, y);
            // Only interior pixels give, so an image under 3 pixels in either dimension gets no
            // moves and only the blend applies.
            for (int y = 1; y + 1 < h; ++y)
                for (int x = 1; x + 1 < w; ++x) {
                    // The negated test skips zero, negative and NaN means.
                    if (!(kg.at(x, y) > 0)) continue;
                    int tx, ty;
                    if (!Target(kg, x, y, m.lenient, tx, ty)) continue;
                    // Direction -1 only lowers the giver, 1 only raises the target, and 0 does
                    // both. The mean is recomputed at once at each changed pixel, so later pixels
                    // in the same scan search the updated values.
                    if (direction != 1) {
                        for (Grid* c : {&r, &g, &b})
                            c->at(x, y) = static_cast<float>(double(c->at(x, y)) - s);
                        mean(x, y);
                    }
                    if (direction != -1) {
                        for (Grid* c : {&r, &g, &b})
                            c->at(tx, ty) = static_cast<float>(double(c->at(tx, ty)) + s);
                        mean(tx, ty);
                    }
                }
            continue;
        }
        // Other members work on each channel in place, so a pixel later in the scan sees moves
        // already made earlier in the same pass.
        for (int c = 1; c <= img.ChannelCount(); ++c) {
            Grid g{img.Channel(c), w};
            for (int y = 1; y + 1 < h; ++y)
                for (int x = 1; x + 1 < w; ++x) {
                    const float v = g.at(x, y);
                    if (!(v > 0)) continue;
                    int tx, ty;
                    if (!Target(g, x, y, m.lenient, tx, ty)) continue;
                    const float n = g.at(tx, ty);
                    // The averaging member ignores the amount: the giver, the target, or both take
                    // the mean of the two values.
                    if (m.average) {
                        const float a = static_cast<float>((double(v) + n) / 2.0);
                        if (direction != 1) g.at(x, y) = a;
                        if (direction != -1) g.at(tx, ty) = a;
                    } else {
                        if (direction != 1) g.at(x, y) = static_cast<float>(double(v) - s);
                        if (direction != -1) g.at(tx, ty) = static_cast<float>(double(n) + s);
                    }
                }
        }
    }
    if (blend) BlendAll(img, l, blend);
}

// Each pass box-blurs every channel once; the blend luminance comes from before the first pass.
void Blur(tChannelImage& img, int strength, int blend) {
    std::vector<float> l;
    if (blend) l = StartLuminance(img);
    for (int pass = 0; pass < strength; ++pass)
        for (int c = 1; c <= img.ChannelCount(); ++c)
            ref::BoxBlur3x3(img.Channel(c), img.Width(), img.Height());
    if (blend) BlendAll(img, l, blend);
}

// Each pixel that has both a left and a right neighbour becomes (v - (left + right)/4) / 0.5, read
// from a copy of the plane so new values never feed later pixels. The first and last columns keep
// their values; images 1 or 2 pixels wide are unchanged.
void Sharpen(tChannelImage& img) {
    const int w = img.Width();
    for (int c = 1; c <= img.ChannelCount(); ++c) {
        const std::vector<float> before = test::Plane(img, c);
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 1; x + 1 < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                img.Channel(c)[i] = static_cast<float>(
                    (before[i] - (double(before[i - 1]) + before[i + 1]) * 0.25) / 0.5);
            }
    }
}

} // namespace ref2

class SoftenBlurTest : public ::testing::Test {
protected:
    void SetUp() override { test::Registered(); }

    static std::unique_ptr<tChannelImage> Grey3x3(std::vector<float> values) {
        return test::MakeImage(3, 3, {values});
    }
    static float Step(double amount) { return static_cast<float>(amount / 255.0); }
};

// The list includes sizes under 3 in one dimension and 1 by 1, where no pixel is interior.
const int kSizes[][2] = {{7, 5}, {3, 3}, {2, 9}, {9, 2}, {1, 1}, {4, 3}, {11, 8}};

} // namespace

// The seven effects start at registry index 26; ParamsText gives each argument's kind and default,
// and Sharpen has none.
TEST_F(SoftenBlurTest, RegisteredInOrderWithTemplates) {
    const struct {
        const char* name;
        const char* params;
    } expected[] = {
        {"SoftenA", "i5,d1,i0,i1"}, {"Blur", "i1,i1"},          {"Sharpen", ""},
        {"SoftenB", "i5,d1,i0,i1"}, {"SoftenC", "i5,d1,i0,i1"}, {"SoftenD", "i5,d1,i0,i1"},
        {"SoftenE", "i5,d1,i0,i1"}};
    const auto& reg = EffectRegistry();
    ASSERT_GE(reg.Count(), 32);
    for (int i = 0; i < 7; ++i) {
        const tRegisteredEffect& e =
            *reg.Get(26 + i); // after the stock effects and the colour pack
        EXPECT_EQ(e.Name, expected[i].name);
        EXPECT_EQ(ParamsText(e), expected[i].params) << e.Name;
    }
    // Strength is 1..100 with default 5, amount 1..100 with default 1, and direction -1..1.
    const tParams& soft = reg.Get(26)->Params;
    EXPECT_EQ(soft[0].IntMin, 1);
    EXPECT_EQ(soft[0].IntMax, 100);
    EXPECT_EQ(soft[0].IntDefault, 5);
    EXPECT_EQ(soft[1].RealMin, 1.0);
    EXPECT_EQ(soft[1].RealMax, 100.0);
    EXPECT_EQ(soft[1].RealDefault, 1.0);
    EXPECT_EQ(soft[2].IntMin, -1);
    EXPECT_EQ(soft[2].IntMax, 1);
    EXPECT_EQ(soft[3].IntMax, 2); // the template offers three blends; "Mask" is line-only
    const tParams& blur = reg.Get(27)->Params;
    EXPECT_EQ(blur[0].IntMax, 100);
    EXPECT_EQ(blur[1].IntDefault, 1);
}

// Every member runs over all sizes, directions, blends and three amounts. Strength cycles from 1
// to 3 with the seed, every fourth image has four channels, and each image gets a fresh seed.
TEST_F(SoftenBlurTest, FamilyMatchesThePlainScanBitForBit) {
    unsigned seed = 1;
    for (const auto& m : ref2::kMembers)
        for (const auto& size : kSizes)
            for (int direction : {-1, 0, 1})
                for (int blend : {0, 1, 2, 3})
                    for (double amount : {1.0, 37.5, 100.0}) {
                        const int strength = 1 + static_cast<int>(seed % 3);
                        const int channels = seed % 4 == 0 ? 4 : 3;
                        auto img = test::TiedImage(size[0], size[1], channels, seed++);
                        auto expected = test::Clone(*img);
                        ref2::Soften(*expected, m, strength, amount, direction, blend);
                        test::RunParams(m.name, {I(strength), D(amount), I(direction), I(blend)},
                                        *img);
                        ASSERT_TRUE(test::SameBits(*img, *expected))
                            << m.name << " " << size[0] << "x" << size[1] << " dir " << direction
                            << " blend " << blend << " amount " << amount;
                    }
}

TEST_F(SoftenBlurTest, TieRulesPickTheFirstOrLastEqualNeighbour) {
    // Every neighbour 0.2 below a centre of 0.5: strict takes the left one (the first
    // visited), lenient the below-left one (the last visited).
    std::vector<float> v(9, 0.2f);
    v[4] = 0.5f;
    const float s = Step(1.0);
    auto a = Grey3x3(v);
    test::RunLine("SoftenA,x1,i1,d1,i0,i0", *a);
    std::vector<float> strict(9, 0.2f);
    strict[4] = static_cast<float>(0.5 - s);
    strict[3] = static_cast<float>(0.2f + double(s));
    EXPECT_EQ(test::Plane(*a, 1), strict);

    auto e = Grey3x3(v);
    test::RunLine("SoftenE,x1,i1,d1,i0,i0", *e);
    std::vector<float> lenient(9, 0.2f);
    lenient[4] = static_cast<float>(0.5 - s);
    lenient[6] = static_cast<float>(0.2f + double(s));
    EXPECT_EQ(test::Plane(*e, 1), lenient);

    // A uniform positive image: strict members keep it, lenient ones move to an equal
    // neighbour.
    for (const char* name : {"SoftenA", "SoftenB", "SoftenC", "SoftenD", "SoftenE"}) {
        auto img = test::MakeImage(5, 4,
                                   {std::vector<float>(20, 0.4f), std::vector<float>(20, 0.4f),
                                    std::vector<float>(20, 0.4f)});
        auto before = test::Clone(*img);
        test::RunLine(std::string(name) + ",x1,i3,d5,i0,i0", *img);
        // name[6] is the letter after "Soften", so D and E are the lenient members.
        const bool lenientMember = name[6] == 'D' || name[6] == 'E';
        EXPECT_EQ(!test::SameBits(*img, *before), lenientMember) << name;
    }
}

TEST_F(SoftenBlurTest, LaterPixelsSeeEarlierMovesOfTheSameScan) {
    // Row 1 of a 4 x 3 image: 0.5 then 0.45 amid 0.9. The first pixel moves a large step to
    // its right neighbour, which is then the higher one and moves the step back.
    std::vector<float> v(12, 0.9f);
    v[5] = 0.5f;
    v[6] = 0.45f;
    auto img = test::MakeImage(4, 3, {v});
    test::RunLine("SoftenA,x1,i1,d100,i0,i0", *img);
    // With s about 0.392, 0.5 drops to about 0.108 and 0.45 rises to about 0.842. Pixel 6 is
    // visited next and finds pixel 5 its lowest neighbour, so the step goes back; both end at
    // their start plus and minus s, rounded twice.
    const double s = Step(100.0);
    const float first = static_cast<float>(0.5 - s);    // 0.5 gives to 0.45
    const float second = static_cast<float>(0.45f + s); // which is now the higher one
    EXPECT_EQ(img->Channel(1)[5], static_cast<float>(first + s));
    EXPECT_EQ(img->Channel(1)[6], static_cast<float>(second - s));
}

TEST_F(SoftenBlurTest, GiversAndReceivers) {
    const float s = Step(1.0);
    // A zero or negative centre never gives, even above a lower neighbour; the outer ring is
    // never visited as a giver, whatever lies next to it.
    for (float centre : {0.0f, -0.1f}) {
        auto img = Grey3x3({0.9f, 0.1f, 0.8f, -0.5f, centre, 0.7f, 0.3f, 0.95f, -0.6f});
        auto before = test::Clone(*img);
        test::RunLine("SoftenA,x1,i1,d1,i0,i0", *img);
        EXPECT_TRUE(test::SameBits(*img, *before)) << centre;
    }
    // A negative border pixel still receives as the lowest neighbour.
    auto img = Grey3x3({0.9f, 0.9f, 0.9f, -0.3f, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f});
    test::RunLine("SoftenA,x1,i1,d1,i0,i0", *img);
    EXPECT_EQ(img->Channel(1)[3], static_cast<float>(-0.3f + double(s)));
    EXPECT_EQ(img->Channel(1)[4], static_cast<float>(0.6f - double(s)));
}

TEST_F(SoftenBlurTest, Directions) {
    std::vector<float> v(9, 0.9f);
    v[4] = 0.5f;
    v[3] = 0.2f;
    const double s = Step(10.0);
    const struct {
        int direction;
        float centre, left;
    } cases[] = {{0, static_cast<float>(0.5 - s), static_cast<float>(0.2f + s)},
                 {-1, static_cast<float>(0.5 - s), 0.2f},
                 {1, 0.5f, static_cast<float>(0.2f + s)},
                 {7, 0.5f, static_cast<float>(0.2f + s)},  // limited to 1
                 {-9, static_cast<float>(0.5 - s), 0.2f}}; // limited to -1
    for (const auto& c : cases) {
        auto img = Grey3x3(v);
        test::RunParams("SoftenA", {I(1), D(10), I(c.direction), I(0)}, *img);
        EXPECT_EQ(img->Channel(1)[4], c.centre) << c.direction;
        EXPECT_EQ(img->Channel(1)[3], c.left) << c.direction;
    }
    // SoftenB: both, only the pixel, or only the target take the mean.
    const float mean = static_cast<float>((0.5 + double(0.2f)) / 2.0);
    const struct {
        int direction;
        float centre, left;
    } avg[] = {{0, mean, mean}, {-1, mean, 0.2f}, {1, 0.5f, mean}};
    for (const auto& c : avg)
        for (double amount : {1.0, 100.0}) { // the amount has no effect
            auto img = Grey3x3(v);
            test::RunParams("SoftenB", {I(1), D(amount), I(c.direction), I(0)}, *img);
            EXPECT_EQ(img->Channel(1)[4], c.centre) << c.direction;
            EXPECT_EQ(img->Channel(1)[3], c.left) << c.direction;
        }
}

// With direction 0 each move takes s from one pixel and adds it to another in the same channel, so
// channel sums hold to within float rounding.
TEST_F(SoftenBlurTest, SumsKeptByDirectionZero) {
    for (const char* name : {"SoftenA", "SoftenC", "SoftenD", "SoftenE"}) {
        auto img = test::RandomImage(9, 7, 3, 11, 0.0f, 1.0f);
        double before[4] = {0, 0, 0, 0};
        for (int c = 1; c <= 3; ++c)
            for (float v : test::Plane(*img, c)) before[c] += v;
        test::RunLine(std::string(name) + ",x1,i4,d3,i0,i0", *img);
        for (int c = 1; c <= 3; ++c) {
            double after = 0;
            for (float v : test::Plane(*img, c)) after += v;
            EXPECT_NEAR(after, before[c], 1e-5) << name << " " << c;
        }
    }
}

TEST_F(SoftenBlurTest, GreyMembersSearchTheMeanAndStepAllColours) {
    // Centre grey 0.4. The left neighbour has the lowest red, but the pixel above has the
    // lowest grey (0.3), so all three channels move towards it. Channel 4 is never touched.
    auto fill = [](float v) { return std::vector<float>(9, v); };
    auto img = test::MakeImage(3, 3, {fill(0.9f), fill(0.9f), fill(0.9f), fill(0.7f)});
    const float centre[3] = {0.9f, 0.0f, 0.3f}, left[3] = {0.0f, 0.9f, 0.9f},
                above[3] = {0.3f, 0.3f, 0.3f};
    for (int c = 0; c < 3; ++c) {
        img->Channel(c + 1)[4] = centre[c];
        img->Channel(c + 1)[3] = left[c];
        img->Channel(c + 1)[1] = above[c];
    }
    // The step is 20/255, about 0.078, added to and taken from all three channels alike.
    const double s = Step(20.0);
    test::RunLine("SoftenC,x1,i1,d20,i0,i0", *img);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(img->Channel(c + 1)[4], static_cast<float>(centre[c] - s)) << c;
        EXPECT_EQ(img->Channel(c + 1)[1], static_cast<float>(above[c] + s)) << c;
        EXPECT_EQ(img->Channel(c + 1)[3], left[c]) << c;
    }
    EXPECT_EQ(test::Plane(*img, 4), fill(0.7f));

    // The grey members need three channels.
    for (const char* line : {"SoftenC,x1,i1,d20,i0,i0", "SoftenD,x1,i1,d20,i0,i0"}) {
        auto one = Grey3x3({0.9f, 0.1f, 0.9f, 0.9f, 0.5f, 0.9f, 0.9f, 0.9f, 0.9f});
        auto before = test::Clone(*one);
        test::RunLine(line, *one);
        EXPECT_TRUE(test::SameBits(*one, *before)) << line;
    }
}

// None of these sizes has an interior pixel, so the first run must change no bits.
TEST_F(SoftenBlurTest, SmallImagesOnlyBlend) {
    for (const char* name : {"SoftenA", "SoftenB", "SoftenC", "SoftenD", "SoftenE"})
        for (const auto& size : {std::pair{2, 9}, std::pair{9, 2}, std::pair{1, 1}}) {
            auto img = test::RandomImage(size.first, size.second, 3, 5, 0.1f, 1.0f);
            auto before = test::Clone(*img);
            test::RunLine(std::string(name) + ",x1,i5,d50,i0,i0", *img);
            EXPECT_TRUE(test::SameBits(*img, *before)) << name;
            // Blend "Multiply" alone: every channel times the starting luminance.
            test::RunLine(std::string(name) + ",x1,i5,d50,i0,i2", *img);
            // The luminance comes from the untouched copy, because the first run left the image as
            // it was.
            const std::vector<float> l = ref2::StartLuminance(*before);
            for (int c = 1; c <= 3; ++c)
                for (size_t i = 0; i < l.size(); ++i)
                    EXPECT_EQ(img->Channel(c)[i],
                              static_cast<float>(double(before->Channel(c)[i]) * l[i]))
                        << name;
        }
}

TEST_F(SoftenBlurTest, ArgumentsAreCheckedAndLimited) {
    auto base = test::TiedImage(7, 6, 3, 42);
    // Wrong count or kind: nothing changes.
    for (const char* line :
         {"SoftenA,x1,i5,i1,i0,i1", "SoftenB,x1,d5,d1,i0,i1", "SoftenC,x1,i5,d1,d0,i1",
          "SoftenD,x1,i5,d1,i0,d1", "SoftenE,x1,i5,d1,i0", "SoftenA,x1,i5,d1,i0,i1,i1", "SoftenA",
          "SoftenB,x1,i5,d1,i0,s1", "Blur,x1,i5", "Blur,x1,d5,i0", "Blur,x1,i5,d0",
          "Blur,x1,i5,i0,i0", "Blur"}) {
        auto img = test::Clone(*base);
        test::RunLine(line, *img);
        EXPECT_TRUE(test::SameBits(*img, *base)) << line;
    }
    // Out-of-range values behave as the nearest limit.
    const struct {
        const char *line, *same;
    } limits[] = {
        {"SoftenA,x1,i0,d3,i0,i0", "SoftenA,x1,i1,d3,i0,i0"},
        {"SoftenA,x1,i-5,d3,i0,i0", "SoftenA,x1,i1,d3,i0,i0"},
        {"SoftenE,x1,i150,d3,i0,i0", "SoftenE,x1,i100,d3,i0,i0"},
        {"SoftenA,x1,i2,d0.5,i0,i0", "SoftenA,x1,i2,d1,i0,i0"},
        {"SoftenA,x1,i2,d-4,i0,i0", "SoftenA,x1,i2,d1,i0,i0"},
        {"SoftenC,x1,i2,d250,i0,i0", "SoftenC,x1,i2,d100,i0,i0"},
        {"SoftenD,x1,i2,d3,i0,i9", "SoftenD,x1,i2,d3,i0,i3"},
        {"SoftenB,x1,i2,d3,i0,i-1", "SoftenB,x1,i2,d3,i0,i0"},
        {"SoftenB,x1,i2,d3,i4,i1", "SoftenB,x1,i2,d3,i1,i1"},
        {"Blur,x1,i0,i0", "Blur,x1,i1,i0"},
        {"Blur,x1,i101,i1", "Blur,x1,i100,i1"},
        {"Blur,x1,i2,i5", "Blur,x1,i2,i3"},
        {"Blur,x1,i2,i-3", "Blur,x1,i2,i0"},
    };
    for (const auto& c : limits) {
        auto a = test::Clone(*base);
        auto b = test::Clone(*base);
        test::RunLine(c.line, *a);
        test::RunLine(c.same, *b);
        EXPECT_TRUE(test::SameBits(*a, *b)) << c.line;
        // Each limited case must also change the image, so a match between two runs that did
        // nothing cannot pass.
        EXPECT_FALSE(test::SameBits(*a, *base)) << c.line;
    }
}

TEST_F(SoftenBlurTest, ChannelCountRules) {
    // Blending reads channels 1 to 3: with fewer, a blending invocation changes nothing;
    // without a blend any channel count is worked on.
    for (const char* name : {"SoftenA", "SoftenB", "SoftenE"}) {
        auto one = test::TiedImage(6, 5, 1, 9);
        auto before = test::Clone(*one);
        test::RunLine(std::string(name) + ",x1,i3,d20,i0,i1", *one);
        EXPECT_TRUE(test::SameBits(*one, *before)) << name;
        test::RunLine(std::string(name) + ",x1,i3,d20,i0,i0", *one);
        ref2::Member m =
            *std::find_if(std::begin(ref2::kMembers), std::end(ref2::kMembers),
                          [&](const ref2::Member& x) { return std::string(x.name) == name; });
        // Without a blend, a single channel is softened just as the reference does it.
        ref2::Soften(*before, m, 3, 20, 0, 0);
        EXPECT_TRUE(test::SameBits(*one, *before)) << name;
    }
    for (int channels : {1, 2}) {
        auto img = test::RandomImage(6, 5, channels, 4);
        auto before = test::Clone(*img);
        test::RunLine("Blur,x1,i2,i1", *img);
        EXPECT_TRUE(test::SameBits(*img, *before));
        test::RunLine("Blur,x1,i2,i0", *img);
        // With one or two channels, a blended Blur changes nothing, and an unblended one matches
        // the reference.
        ref2::Blur(*before, 2, 0);
        EXPECT_TRUE(test::SameBits(*img, *before));
    }
}

TEST_F(SoftenBlurTest, BlurMatchesRepeatedBoxMeansAndBlend) {
    unsigned seed = 100;
    const int sizes[][2] = {{7, 5}, {3, 3}, {2, 9}, {1, 4}, {2, 2}, {1, 1}, {13, 11}};
    for (const auto& size : sizes)
        for (int strength : {1, 2, 7})
            for (int blend : {0, 1, 2, 3}) {
                // seed & 1 switches between three and four channels.
                auto img = test::RandomImage(size[0], size[1], 3 + (seed & 1), seed);
                ++seed;
                auto expected = test::Clone(*img);
                ref2::Blur(*expected, strength, blend);
                test::RunParams("Blur", {I(strength), I(blend)}, *img);
                ASSERT_TRUE(test::SameBits(*img, *expected))
                    << size[0] << "x" << size[1] << " strength " << strength << " blend " << blend;
            }
}

TEST_F(SoftenBlurTest, Sharpen) {
    auto row = test::MakeImage(4, 1, {{0.2f, 0.5f, 0.9f, 0.4f}});
    test::RunLine("Sharpen", *row);
    // 0.5 between 0.2 and 0.9 gives (0.5 - 0.275)/0.5 = 0.45, and 0.9 between 0.5 and 0.4 gives
    // 1.35; the end pixels keep their values.
    EXPECT_EQ(test::Plane(*row, 1),
              (std::vector<float>{0.2f, static_cast<float>((0.5f - (0.2 + 0.9f) * 0.25) / 0.5),
                                  static_cast<float>((0.9f - (0.5 + 0.4f) * 0.25) / 0.5), 0.4f}));
    // Uniform rows, and images one or two pixels wide, are left as they are.
    for (const auto& img : {test::MakeImage(5, 2, {std::vector<float>(10, 0.37f)}),
                            test::RandomImage(1, 6, 3, 1), test::RandomImage(2, 6, 3, 2)}) {
        auto before = test::Clone(*img);
        test::RunLine("Sharpen", *img);
        EXPECT_TRUE(test::SameBits(*img, *before));
    }
    // Rows are independent and values come from before the effect; arguments are ignored.
    unsigned seed = 7;
    for (const auto& size : kSizes) {
        auto img = test::RandomImage(size[0], size[1], 4, seed++);
        auto expected = test::Clone(*img);
        ref2::Sharpen(*expected);
        // The extra arguments must leave the result the same as the argument-free reference.
        test::RunLine("Sharpen,x1,i5,d2", *img);
        EXPECT_TRUE(test::SameBits(*img, *expected)) << size[0] << "x" << size[1];
    }
}

// Progress moves after every pass: for the members that scan each channel on its own, after
// every pass of every channel, so the bar reaches the end with the last pass.
TEST_F(SoftenBlurTest, ProgressOncePerPass) {
    auto img = test::RandomImage(6, 5, 3, 3);
    {
        test::ProgressLog log;
        test::RunLine("SoftenA,x1,i3,d1,i0,i0", *img);
        // Strength 3 on three channels gives 9 steps, each at floor(255*k/9): 28, 56, 85 and so on
        // up to 255.
        EXPECT_EQ(log.values, (std::vector<int>{28, 56, 85, 113, 141, 170, 198, 226, 255}));
    }
    {
        test::ProgressLog log;
        test::RunLine("SoftenC,x1,i2,d1,i0,i1", *img);
        // The grey member counts one step per pass (255*1/2 gives 127), and the blend adds none.
        EXPECT_EQ(log.values, (std::vector<int>{127, 255}));
    }
    {
        test::ProgressLog log;
        test::RunLine("Blur,x1,i4,i0", *img);
        // Blur counts one step per pass, not per channel: 63, 127, 191, 255.
        EXPECT_EQ(log.values, (std::vector<int>{63, 127, 191, 255}));
    }
    {
        test::ProgressLog log;
        test::RunLine("Sharpen", *img);
        // Sharpen makes a single pass and reports no progress.
        EXPECT_TRUE(log.values.empty());
    }
}
