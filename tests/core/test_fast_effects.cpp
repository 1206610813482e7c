// Effects whose kernels run vectorised or in parallel, compared bit for bit with plain
// references on images of awkward sizes (single pixels, thin strips, odd widths, sizes that
// are split between threads) holding negatives, values above 1, exact ties and NaN.
#include "effects/FxKernels.h"
#include "effects/FxPackUtils.h"
#include "effects/FxSoftenLanes.h"
#include "effects/FxSoftenScan.h"
#include "engine/Invocation.h"
#include "engine/uImage.h"
#include "foundation/Cpu.h"
#include "foundation/Parallel.h"
#include "foundation/Random.h"
#include "fx_test_helpers.h"
#include "reference_colour.h"
#include "reference_kernels.h"
#include "reference_pack6.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

using namespace lmd;

namespace {

const int kSizes[][2] = {{1, 1}, {2, 2}, {3, 7}, {7, 3}, {33, 17}, {517, 263}, {1024, 300}};

// Tied values plus the special ones, spread over the image.
std::unique_ptr<tChannelImage> AwkwardImage(int w, int h, int channels, unsigned seed) {
    auto img = test::TiedImage(w, h, channels, seed);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -0.0f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              250.0f,
                              -3.0f,
                              1.0f,
                              std::numeric_limits<float>::denorm_min()};
    const size_t n = img->PixelCount();
    for (int c = 1; c <= channels; ++c)
        for (size_t k = 0; k < 8 && k < n; ++k)
            img->Channel(c)[(k * 7919 + static_cast<size_t>(c) * 104729) % n] =
                specials[(k + static_cast<size_t>(c)) % 8];
    return img;
}

// Restores the parallel settings a test changes, also when an assertion ends it early.
class ParallelSettings {
public:
    ParallelSettings() : threads_(ParallelThreadLimit()), grain_(ParallelGrain()) {}
    ~ParallelSettings() {
        SetParallelThreadLimit(threads_);
        SetParallelGrain(grain_);
    }
    ParallelSettings(const ParallelSettings&) = delete;
    ParallelSettings& operator=(const ParallelSettings&) = delete;
    size_t Grain() const { return grain_; }

private:
    int threads_;
    size_t grain_;
};

// Runs a check with the wide vector paths (where the processor has them), the narrow ones and
// the plain kernels, so that all are compared on any machine.
template <typename F>
void WithEachVectorWidth(F check) {
    struct tRestore {
        ~tRestore() {
            SetVectorKernels(true);
            SetWideVectors(true);
        }
    } restore;
    for (int width : {2, 1, 0}) {
        SCOPED_TRACE(width == 2 ? "wide vectors" : width == 1 ? "narrow vectors" : "plain kernels");
        SetVectorKernels(width > 0);
        SetWideVectors(width == 2);
        check();
    }
}

struct tCase {
    std::string line;
    std::function<void(tChannelImage&)> reference;
};

class FastEffects : public ::testing::Test {
protected:
    void SetUp() override { test::Registered(); }

    static void ExpectMatches(const tCase& c, int channels = 3) {
        unsigned seed = 100;
        for (const auto& s : kSizes) {
            SCOPED_TRACE(c.line + " on " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
            auto fast = AwkwardImage(s[0], s[1], channels, seed++);
            auto plain = test::Clone(*fast);
            test::RunLine(c.line, *fast);
            c.reference(*plain);
            EXPECT_TRUE(test::SameBits(*fast, *plain));
        }
    }
};

} // namespace

TEST_F(FastEffects, ColourEffectsMatchTheirPlainRules) {
    const tCase cases[] = {
        {"Lighten,x1", ref::Lighten},
        {"Normalize,x1", ref::Normalize},
        {"Posterize,x1,i4", [](tChannelImage& i) { ref::Posterize(i, 4); }},
        {"Posterize,x1,i1", [](tChannelImage& i) { ref::Posterize(i, 1); }},
        {"Posterize,x1,i255", [](tChannelImage& i) { ref::Posterize(i, 255); }},
        {"Posterize,x1,i7", [](tChannelImage& i) { ref::Posterize(i, 7); }},
        {"Tint,x1,d0.5,d0.65,d0.79,d0.94",
         [](tChannelImage& i) { ref::Tint(i, 0.5, 0.65, 0.79, 0.94); }},
        // Black tint at full strength: every new grey is 0 and no pixel is scaled.
        {"Tint,x1,d1,d0,d0,d0", [](tChannelImage& i) { ref::Tint(i, 1, 0, 0, 0); }},
        {"Tint,x1,d0.3,d1,d0,d0", [](tChannelImage& i) { ref::Tint(i, 0.3, 1, 0, 0); }},
    };
    WithEachVectorWidth([&] {
        for (const tCase& c : cases) ExpectMatches(c);
    });
}

// The radial and neighbourhood effects work out distances for a quarter of the positions and
// mirror them, run their scans on vectors and split rows, bands and channels between threads;
// odd and even sizes put the centre on a pixel or between pixels. Where infinities meet, the
// sign of the resulting NaN depends on the order of an addition's operands, which the
// definitions leave open: NaNs compare as one.
TEST_F(FastEffects, RadialAndNeighbourhoodEffectsMatchTheirPlainVersions) {
    const tCase cases[] = {
        {"RadialSaturation,x1", [](tChannelImage& i) { ref::RadialSaturation(i, false); }},
        {"RadialSaturationRev,x1", [](tChannelImage& i) { ref::RadialSaturation(i, true); }},
        {"RadialBlur,x1", ref::RadialBlur},
        {"Diffuse4,x1", ref::Diffuse4},
        {"Laser,x1", ref::Laser},
    };
    std::vector<std::array<int, 2>> sizes;
    for (const auto& s : kSizes) sizes.push_back({s[0], s[1]});
    for (const auto& s : {std::array{8, 6}, std::array{9, 7}, std::array{16, 15}, std::array{10, 2},
                          std::array{2, 10}, std::array{65, 64}, std::array{40, 17},
                          std::array{33, 33}, std::array{300, 47}})
        sizes.push_back(s);
    WithEachVectorWidth([&] {
        for (const tCase& c : cases) {
            unsigned seed = 2000;
            for (const auto& s : sizes) {
                SCOPED_TRACE(c.line + " on " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
                // The blur on one, three and four planes (the others need three).
                const bool blur = c.line.starts_with("RadialBlur");
                const int channels = blur ? std::array{1, 3, 4}[seed % 3] : 3;
                auto fast = AwkwardImage(s[0], s[1], channels, seed++);
                auto plain = test::Clone(*fast);
                test::RunLine(c.line, *fast);
                c.reference(*plain);
                EXPECT_TRUE(test::SameBitsNaNAsOne(*fast, *plain));
            }
        }
    });
}

// Laser's threshold min(W, H) / 20 is a real that need not be a float: a running float sum
// just above it marks its pixel, the float just below it does not. 517 / 20 = 25.85 lies
// between two floats; rows run up to each of them exactly.
TEST_F(FastEffects, LaserMarksSumsAboveARealThreshold) {
    const int w = 517, h = 600;
    const double t = w / 20.0;
    float above = static_cast<float>(t);
    if (static_cast<double>(above) <= t) above = std::nextafter(above, 30.0f);
    const float below = std::nextafter(above, 0.0f);
    ASSERT_GT(static_cast<double>(above), t);
    ASSERT_LT(static_cast<double>(below), t);
    // The grey value of r = g = b = v, as the effect works it out.
    auto grey = [](float v) { return static_cast<float>(0.3 * v + 0.59 * v + 0.11 * v); };
    auto img = test::RandomImage(w, h, 3, 31, 0.0f, 0.001f);
    int row = 0;
    for (const float target : {above, below}) {
        // 25 white pixels, then one whose grey value takes the sum to the target.
        float rest = target - 25.0f, v = rest;
        for (int k = 0; k < 64 && grey(v) != rest; ++k)
            v = std::nextafter(v, grey(v) < rest ? 1.0f : 0.0f);
        ASSERT_EQ(grey(v), rest);
        for (int c = 1; c <= 3; ++c) {
            float* p = img->Channel(c) + static_cast<size_t>(row) * w;
            std::fill(p, p + 25, 1.0f);
            p[25] = v;
        }
        row += 7;
    }
    auto plain = test::Clone(*img);
    test::RunLine("Laser,x1", *img);
    ref::Laser(*plain);
    EXPECT_TRUE(test::SameBits(*img, *plain));
}

// The per-value and per-pixel effects run their loops for 512-bit vectors where the processor
// has them and for the common processor otherwise: both against the rules written out.
TEST_F(FastEffects, PerPixelEffectsMatchTheirRulesWithEveryVectorWidth) {
    auto values = [](float (*rule)(float)) {
        return [rule](tChannelImage& img) {
            for (int c = 1; c <= img.ChannelCount(); ++c)
                for (size_t i = 0; i < img.PixelCount(); ++i)
                    img.Channel(c)[i] = rule(img.Channel(c)[i]);
        };
    };
    auto pixels = [](void (*rule)(float&, float&, float&)) {
        return [rule](tChannelImage& img) {
            for (size_t i = 0; i < img.PixelCount(); ++i)
                rule(img.Channel(1)[i], img.Channel(2)[i], img.Channel(3)[i]);
        };
    };
    using ref::StoreF;
    const tCase cases[] = {
        {"Negative,x1", values([](float v) { return StoreF(1.0 - v); })},
        {"ShiftDown,x1", values([](float v) { return StoreF(v - 0.5); })},
        {"ShiftUp,x1", values([](float v) { return StoreF(v + 0.5); })},
        {"NegativeShifted,x1", values([](float v) { return -v; })},
        {"Absolute,x1", values([](float v) { return std::fabs(v); })},
        {"Darken,x1", values([](float v) { return StoreF(static_cast<double>(v) * v); })},
        {"Truncate,x1", values([](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); })},
        {"TruncateShifted,x1",
         values([](float v) { return v < -0.5f ? -0.5f : (v > 0.5f ? 0.5f : v); })},
        {"AddAndMul,x1,d-0.1,d1.2",
         values([](float v) { return StoreF((v + static_cast<double>(StoreF(-0.1))) * 1.2); })},
        {"GreyScale,x1",
         pixels([](float& r, float& g, float& b) { r = g = b = ref::GreyOf(r, g, b); })},
        {"ColorFx1,x1", pixels([](float& r, float& g, float& b) {
             const double l = ref::GreyOf(r, g, b);
             r = StoreF(r - l + 0.5);
             g = StoreF(g - l + 0.5);
             b = StoreF(b - l + 0.5);
         })},
        {"ColorFx2,x1", pixels([](float& r, float& g, float& b) {
             const double m = StoreF((static_cast<double>(r) + g + b) / 3.0);
             r = StoreF(r - m + 0.5);
             g = StoreF(g - m + 0.5);
             b = StoreF(b - m + 0.5);
         })},
        {"Saturation,x1,d0.5", pixels([](float& r, float& g, float& b) {
             const double grey = StoreF(ref::GreyOf(r, g, b) * 0.5);
             r = StoreF(r * 0.5 + grey);
             g = StoreF(g * 0.5 + grey);
             b = StoreF(b * 0.5 + grey);
         })},
    };
    WithEachVectorWidth([&] {
        for (const tCase& c : cases) ExpectMatches(c);
    });
}

TEST_F(FastEffects, NormalizeFindsTheLargestValueInAnyChannelAndPosition) {
    // The largest value sits in the last channel, at the very end, in a tail the vector loop
    // does not cover; then at the very start.
    for (size_t at : {size_t(517 * 263 - 1), size_t(0), size_t(70000)}) {
        auto img = test::RandomImage(517, 263, 3, 9, -1.0f, 0.5f);
        img->Channel(3)[at] = 0.75f;
        auto plain = test::Clone(*img);
        test::RunLine("Normalize,x1", *img);
        ref::Normalize(*plain);
        EXPECT_TRUE(test::SameBits(*img, *plain)) << at;
        EXPECT_EQ(img->Channel(3)[at], 1.0f);
    }
}

TEST_F(FastEffects, PosterizeHitsEveryLevelOfEveryCount) {
    // Values on and half-way between the levels of every count, so that every numerator
    // 0 ... n of every n and every tie is rounded and scaled.
    WithEachVectorWidth([] {
        for (int n = 1; n <= 255; ++n) {
            auto img = std::make_unique<tChannelImage>(2 * n + 2, 1, 3);
            for (int k = 0; k <= 2 * n + 1; ++k)
                for (int c = 1; c <= 3; ++c)
                    img->Channel(c)[k] =
                        static_cast<float>((k / 2.0 + 0.5 * (c - 1) * (k & 1)) / n);
            auto plain = test::Clone(*img);
            test::RunLine("Posterize,x1,i" + std::to_string(n), *img);
            ref::Posterize(*plain, n);
            ASSERT_TRUE(test::SameBits(*img, *plain)) << n;
        }
    });
}

// The runner runs per-pixel effects part by part, limiting each part at once; the result must
// be that of the whole-image run followed by the limit, for every effect marked per pixel and
// for Normalize, which measures the whole image before its per-pixel step.
TEST_F(FastEffects, RunnerRunsPerPixelEffectsPartByPart) {
    std::vector<std::string> lines = {"AddAndMul,x1,d-0.1,d1.2",
                                      "Saturation,x1,d0.5",
                                      "Saturation,x1,d3",
                                      "Posterize,x1,i4",
                                      "Tint,x1,d0.5,d0.65,d0.79,d0.94",
                                      "ExtractColor,x1,d0.5,d0.6,d0.7,d0.8"};
    int marked = 0;
    for (const auto& e : EffectRegistry()) {
        if (e->Touch != tTouch::PerPixel) continue;
        ++marked;
        const std::string params = ParamsText(*e);
        lines.push_back(e->Name + ",x1" + (params.empty() ? "" : "," + params));
    }
    EXPECT_EQ(marked, 17);
    EXPECT_NE(FindEffect("Noise")->Touch, tTouch::PerPixel);
    EXPECT_NE(FindEffect("Normalize")->Touch, tTouch::PerPixel);
    // Normalize measures the whole image first, then works pixel by pixel.
    EXPECT_NE(FindEffect("Normalize")->Setup, nullptr);
    EXPECT_EQ(FindEffect("Noise")->Setup, nullptr);
    lines.push_back("Normalize,x1");
    unsigned seed = 300;
    for (const auto& s : kSizes)
        for (const std::string& line : lines) {
            SCOPED_TRACE(line + " on " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
            auto start = AwkwardImage(s[0], s[1], 3, seed++);
            auto plain = test::Clone(*start);
            tWorkImage work;
            work.SetImage(std::move(start));
            ASSERT_TRUE(work.ApplyLine(line));
            auto e = ParseInvocation(line);
            lmd::Run(*e, *plain);
            plain->ClampAll(100);
            EXPECT_TRUE(test::SameBits(*work.Image(), *plain));
        }
}

// The box mean runs interior rows in chunks taken by free threads, each chunk in groups of up
// to sixteen rows (pairs of rows side by side, an odd row alone), after copying the rows just
// outside each chunk. Every chunk size, group remainder, thread count and the narrowest
// widths must give the plain sequential result.
TEST_F(FastEffects, BoxBlurMatchesTheReferenceForEverySplit) {
    const ParallelSettings restore;
    std::vector<std::pair<int, int>> sizes = {{2, 2}, {3, 2}, {40, 2}, {2, 40}, {1023, 300}};
    for (int h = 3; h <= 20; ++h) sizes.emplace_back(7 + h % 5, h);
    for (int h : {35, 67, 131}) sizes.emplace_back(33, h);
    unsigned seed = 500;
    // Grains that make chunks of 1, 3, 20 and 64 rows.
    for (size_t g : {size_t(1), size_t(3 * 1024), size_t(20 * 1024), restore.Grain()}) {
        SetParallelGrain(g);
        for (const auto& [w, h] : sizes)
            for (int threads : {1, 2, 3, 5}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", grain " +
                             std::to_string(g) + ", " + std::to_string(threads) + " threads");
                SetParallelThreadLimit(threads);
                auto img = AwkwardImage(w, h, 1, seed++);
                std::vector<float> fast = test::Plane(*img, 1), plain = fast;
                BoxBlur3x3(fast.data(), w, h);
                ref::BoxBlur3x3(plain.data(), w, h);
                ASSERT_TRUE(test::SameBitsNaNAsOne(fast.data(), plain.data(), fast.size()));
            }
    }
}

// The star field adds whole rows of stars with vector loops, on strips of columns taken by
// free threads; it must give exactly the star-by-star loop over AddStar, including stars that
// draw nothing (too faint, negative), capped ones, NaN and the image borders.
TEST_F(FastEffects, StarFieldMatchesStarByStar) {
    const ParallelSettings restore;
    const int sizes[][2] = {{1, 1}, {3, 40}, {40, 3}, {37, 29}, {1100, 23}, {600, 61}};
    unsigned seed = 700;
    for (const auto& s : sizes)
        for (int size : {1, 2, 3, 7, 30, 100})
            for (int threads : {1, 2, 3}) {
                SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + " size " +
                             std::to_string(size) + ", " + std::to_string(threads) + " threads");
                SetParallelThreadLimit(threads);
                const int w = s[0], h = s[1];
                auto values = test::RandomImage(w, h, 1, seed++, -0.2f, 1.3f);
                float* in = values->Channel(1);
                const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                          0.0001f,
                                          0.00010001f,
                                          1.0f,
                                          7.0f,
                                          -0.0f};
                for (size_t k = 0; k < 6; ++k) in[(k * 7919) % values->PixelCount()] = specials[k];
                std::vector<float> fast(values->PixelCount(), 0.0f), plain = fast;
                std::vector<int> reported;
                AddStarField(
                    fast.data(), w, h, size,
                    [&](int y, int x0, int x1, float* out) {
                        std::copy(in + static_cast<size_t>(y) * w + x0,
                                  in + static_cast<size_t>(y) * w + x1, out);
                    },
                    [&](int y) { reported.push_back(y); });
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        AddStar(plain.data(), w, h, x, y, size, in[static_cast<size_t>(y) * w + x]);
                ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
                // The calling thread reports every row once, in order.
                std::vector<int> rows(static_cast<size_t>(h));
                std::iota(rows.begin(), rows.end(), 0);
                EXPECT_EQ(reported, rows);
            }
}

// The softening scans keep a sliding window in registers and scan three rows at once, each a
// few columns behind the one above; the colour-by-colour members run channels on threads.
// Every member, direction and blend must match the plain raster scan, on images with ties,
// zeros of both signs, NaN and infinities, for every count of rows in the last group.
TEST_F(FastEffects, SofteningMatchesThePlainScan) {
    struct tMember {
        const char* name;
        bool grey, lenient, average;
    } members[] = {{"SoftenA", false, false, false},
                   {"SoftenB", false, false, true},
                   {"SoftenC", true, false, false},
                   {"SoftenD", true, true, false},
                   {"SoftenE", false, true, false}};
    const int sizes[][2] = {{3, 3}, {4, 4}, {9, 5}, {5, 9}, {13, 10}, {3, 17}, {64, 33}, {301, 40}};
    unsigned seed = 900;
    for (const auto& m : members)
        for (const auto& s : sizes)
            for (int direction : {-1, 0, 1}) {
                const int blend = static_cast<int>(seed % 4);
                const int strength = 1 + static_cast<int>(seed % 3);
                const double amount = seed % 2 ? 1.0 : 55.5;
                SCOPED_TRACE(std::string(m.name) + " " + std::to_string(s[0]) + "x" +
                             std::to_string(s[1]) + " direction " + std::to_string(direction) +
                             " blend " + std::to_string(blend));
                auto fast = AwkwardImage(s[0], s[1], 3, seed++);
                auto plain = test::Clone(*fast);
                test::RunParams(
                    m.name,
                    {test::I(strength), test::D(amount), test::I(direction), test::I(blend)},
                    *fast);
                ref::Soften(*plain, m.grey, m.lenient, m.average, strength, amount, direction,
                            blend);
                EXPECT_TRUE(test::SameBitsNaNAsOne(*fast, *plain));
            }
}

TEST_F(FastEffects, SharpenRowsInParallelMatchThePlainVersion) {
    unsigned seed = 1100;
    for (const auto& s : kSizes) {
        auto fast = AwkwardImage(s[0], s[1], 3, seed++);
        auto plain = test::Clone(*fast);
        test::RunLine("Sharpen,x1", *fast);
        ref::Sharpen(*plain);
        EXPECT_TRUE(test::SameBits(*fast, *plain)) << s[0] << "x" << s[1];
    }
}

TEST_F(FastEffects, GeneratorJumpsAheadExactly) {
    std::mt19937 rng(5);
    for (uint64_t k : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(64),
                       uint64_t(65535), uint64_t(100000), uint64_t(rng() % 5000000)}) {
        const uint32_t start = rng();
        uint32_t s = start;
        for (uint64_t i = 0; i < k; ++i) ref::NoiseDraw(s);
        EXPECT_EQ(RandomStateAfter(start, k), s) << k;
    }
}

// Noise draws its sequence in pieces on threads, each piece from the state the plain sequence
// has there; values and the generator's final state must be those of the plain sequence.
TEST_F(FastEffects, NoiseInPiecesFollowsThePlainSequence) {
    unsigned seed = 1200;
    for (const auto& s : kSizes)
        for (const char* line : {"Noise,x1", "Noise2,x1"}) {
            SCOPED_TRACE(std::string(line) + " " + std::to_string(s[0]) + "x" +
                         std::to_string(s[1]));
            auto fast = AwkwardImage(s[0], s[1], 3 + (seed & 1), seed);
            auto plain = test::Clone(*fast);
            SetRandomState(seed * 2654435761u);
            const uint32_t after = line[5] == '2' ? ref::Noise2(*plain, RandomState())
                                                  : ref::Noise(*plain, RandomState());
            test::RunLine(line, *fast);
            EXPECT_TRUE(test::SameBits(*fast, *plain));
            EXPECT_EQ(RandomState(), after);
            ++seed;
        }
}

// Diffuse4 copies a three-channel result over the image, which does nothing for any other
// channel count.
TEST_F(FastEffects, Diffuse4LeavesOtherChannelCountsAlone) {
    auto four = AwkwardImage(40, 30, 4, 1300);
    auto before = test::Clone(*four);
    test::RunLine("Diffuse4,x1", *four);
    EXPECT_TRUE(test::SameBits(*four, *before));
}

// Each kernel's vector version against its plain version, called directly on every length
// around the vector widths and on long ranges, with the special values spread through.
TEST_F(FastEffects, VectorKernelsGiveThePlainKernelsBits) {
    struct tRestore {
        ~tRestore() { SetWideVectors(true); }
    } restore;
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    for (size_t n : {size_t(63), size_t(64), size_t(65), size_t(255), size_t(4099), size_t(70001)})
        lengths.push_back(n);
    unsigned seed = 1400;
    for (bool wide : {true, false}) {
        SetWideVectors(wide);
        for (size_t n : lengths) {
            SCOPED_TRACE(std::to_string(n) + (wide ? " values, wide" : " values, narrow"));
            auto img = AwkwardImage(static_cast<int>(n), 1, 1, seed++);
            const std::vector<float> values = test::Plane(*img, 1);
            for (double levels : {1.0, 2.0, 4.0, 7.0, 100.0, 255.0}) {
                std::vector<float> fast = values, plain = values;
                PosterizeValues(fast.data(), n, levels);
                PosterizeValuesPlain(plain.data(), n, levels);
                ASSERT_TRUE(test::SameBitsNaNAsOne(fast.data(), plain.data(), n)) << levels;
            }
            std::vector<float> fast = values, plain = values;
            RootValues(fast.data(), n);
            RootValuesPlain(plain.data(), n);
            ASSERT_TRUE(test::SameBitsNaNAsOne(fast.data(), plain.data(), n));
            if (n >= 3) {
                std::vector<float> a(n, 7.0f), b(n, 7.0f);
                SharpenRow(values.data(), a.data(), n);
                SharpenRowPlain(values.data(), b.data(), n);
                ASSERT_TRUE(test::SameBitsNaNAsOne(a.data(), b.data(), n));
            }
            for (uint32_t state : {0u, 1u, 0x9E3779B9u, seed * 2654435761u}) {
                fast = plain = values;
                NoiseValues(fast.data(), n, state);
                NoiseValuesPlain(plain.data(), n, state);
                ASSERT_TRUE(test::SameBitsNaNAsOne(fast.data(), plain.data(), n)) << state;
            }
            const float a = LargestAboveZero(values.data(), n);
            const float b = LargestAboveZeroPlain(values.data(), n);
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " " << b;
        }
    }
    // The box mean's interior rows: every group size, widths around the vector width, the
    // outputs written over the inputs as the box mean does.
    for (int g = 1; g <= 16; ++g)
        for (int w : {3, 4, 5, 7, 8, 9, 33}) {
            SCOPED_TRACE(std::to_string(g) + " rows of " + std::to_string(w));
            auto img = AwkwardImage(w, g + 2, 1, seed++);
            std::vector<float> fast = test::Plane(*img, 1), plain = fast;
            auto run = [&](std::vector<float>& p, auto kernel) {
                const float* in[18];
                float* out[16];
                for (int r = 0; r < g + 2; ++r) in[r] = p.data() + static_cast<size_t>(r) * w;
                for (int r = 0; r < g; ++r) out[r] = p.data() + static_cast<size_t>(r + 1) * w;
                std::vector<float> cols(static_cast<size_t>(g) * w);
                kernel(in, out, g, static_cast<size_t>(w), cols.data());
            };
            run(fast, BoxMeanRows);
            run(plain, BoxMeanRowsPlain);
            ASSERT_TRUE(test::SameBitsNaNAsOne(fast.data(), plain.data(), fast.size()));
        }
}

#if defined(__SSE2__)
// The softening scan's vector version against its plain version, for both search rules, on
// planes with ties, zeros of both signs, NaN and infinities.
TEST_F(FastEffects, VectorSofteningScanGivesThePlainScansBits) {
    const int sizes[][2] = {{3, 3}, {4, 3}, {3, 4}, {9, 5}, {5, 9}, {13, 10}, {64, 33}, {301, 40}};
    unsigned seed = 1600;
    auto move = [](size_t, size_t, float v, float m, float& newP, float& newQ) {
        newP = static_cast<float>(static_cast<double>(v) - 0.02);
        newQ = static_cast<float>(static_cast<double>(m) + 0.02);
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        auto img = AwkwardImage(s[0], s[1], 1, seed++);
        std::vector<float> fast = test::Plane(*img, 1), plain = fast;
        ScanInteriorSse2<false>(fast.data(), s[0], s[1], move);
        ScanInteriorPlain<false>(plain.data(), s[0], s[1], move);
        EXPECT_TRUE(test::SameBitsNaNAsOne(fast.data(), plain.data(), fast.size()));
        fast = plain = test::Plane(*img, 1);
        ScanInteriorSse2<true>(fast.data(), s[0], s[1], move);
        ScanInteriorPlain<true>(plain.data(), s[0], s[1], move);
        EXPECT_TRUE(test::SameBitsNaNAsOne(fast.data(), plain.data(), fast.size()));
    }
}
#endif

// The 512-bit softening scan runs sixteen rows per vector in a skewed layout, the passes of a
// plane two bands apart through a ring, and splits a plane's passes between threads. Every
// move, direction and search rule must give the plain raster scan repeated pass by pass, on
// heights around the 16-row bands, widths down to 3, more passes than one pipeline fuses, any
// number of planes and threads (the parallel path forced on small images).
TEST_F(FastEffects, LaneSofteningGivesThePlainScansBits) {
    if (!SoftenLanesAvailable()) GTEST_SKIP() << "no 512-bit vectors here";
    const ParallelSettings restore;
    SetParallelGrain(1);
    const int sizes[][2] = {{3, 3},  {1, 9},   {9, 2},    {7, 5},    {33, 17}, {257, 3},
                            {3, 40}, {17, 16}, {16, 17},  {40, 31},  {45, 32}, {50, 33},
                            {4, 48}, {64, 49}, {301, 40}, {100, 100}};
    struct tMove {
        bool average, lenient;
    } kinds[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    unsigned seed = 1800;
    for (const auto& s : sizes)
        for (const tMove& kind : kinds)
            for (int direction : {-1, 0, 1}) {
                const int passes = std::array{1, 2, 3, 5, 13}[seed % 5];
                const int planes = std::array{1, 3, 4}[seed % 3];
                const int threads = std::array{1, 2, 3, 5}[(seed / 3) % 4];
                const float step = seed % 2 ? 1.0f / 255.0f : 0.3f;
                SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                             (kind.average ? " mean" : " step") +
                             (kind.lenient ? " lenient" : " strict") + " direction " +
                             std::to_string(direction) + ", " + std::to_string(passes) +
                             " passes, " + std::to_string(planes) + " planes, " +
                             std::to_string(threads) + " threads");
                SetParallelThreadLimit(threads);
                auto img = AwkwardImage(s[0], s[1], planes, seed++);
                auto plain = test::Clone(*img);
                tSoftenMove m;
                m.average = kind.average;
                m.lenient = kind.lenient;
                m.direction = direction;
                m.step = step;
                std::vector<float*> p;
                for (int c = 1; c <= planes; ++c) p.push_back(img->Channel(c));
                int64_t reported = 0, total = 0;
                SoftenPlanesLanes(p.data(), planes, s[0], s[1], passes, m,
                                  [&](int64_t d, int64_t t) {
                                      EXPECT_GT(d, reported);
                                      reported = d;
                                      total = t;
                                  });
                auto move = [&](size_t, size_t, float v, float n, float& newP, float& newQ) {
                    const float a = static_cast<float>((static_cast<double>(v) + n) / 2.0);
                    const float lost = static_cast<float>(static_cast<double>(v) - step);
                    const float gained = static_cast<float>(static_cast<double>(n) + step);
                    if (direction <= 0) newP = kind.average ? a : lost;
                    if (direction >= 0) newQ = kind.average ? a : gained;
                };
                for (int c = 1; c <= planes; ++c)
                    for (int t = 0; t < passes; ++t) {
                        if (kind.lenient)
                            ScanInteriorPlain<true>(plain->Channel(c), s[0], s[1], move);
                        else
                            ScanInteriorPlain<false>(plain->Channel(c), s[0], s[1], move);
                    }
                ASSERT_TRUE(test::SameBitsNaNAsOne(*img, *plain));
                // Every band of every pass of every plane is reported, the last report whole.
                if (s[0] >= 3 && s[1] >= 3) {
                    EXPECT_EQ(reported, total);
                    EXPECT_EQ(total, int64_t(planes) * passes * ((s[1] + 15) / 16));
                }
            }
}

// The box mean with the plain kernels, against the sequential reference.
TEST_F(FastEffects, BoxBlurWithPlainKernelsMatchesTheReference) {
    struct tRestore {
        ~tRestore() { SetVectorKernels(true); }
    } restore;
    SetVectorKernels(false);
    unsigned seed = 1700;
    for (const auto& s : kSizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        auto img = AwkwardImage(s[0], s[1], 1, seed++);
        std::vector<float> fast = test::Plane(*img, 1), plain = fast;
        BoxBlur3x3(fast.data(), s[0], s[1]);
        ref::BoxBlur3x3(plain.data(), s[0], s[1]);
        EXPECT_TRUE(test::SameBitsNaNAsOne(fast.data(), plain.data(), fast.size()));
    }
}
