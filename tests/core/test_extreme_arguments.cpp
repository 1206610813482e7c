// Every registered effect with the most extreme arguments a line can carry, on the smallest
// and thinnest images: the result must be a defined image (every value finite and within the
// runner's limit). Under the sanitizers this also proves no effect reads or writes outside a
// plane.
#include "engine/Invocation.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "foundation/Random.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace lmd;

namespace {

const int32_t kInts[] = {INT_MIN, -1000000, -1, 0, 1, 7, 1000000, INT_MAX};
const double kReals[] = {-1e308, -1e10, -1, 0, 1e-300, 0.5, 1, 1e10, 1e308};
const int kSizes[][2] = {{1, 1}, {2, 2}, {3, 9}, {9, 3}, {1, 7}, {7, 1}, {4, 4}, {33, 34}};

// The template's kinds with every argument set to the n-th extreme value of its kind.
tParams Extreme(const tParams& templ, size_t n, size_t position) {
    tParams params = templ;
    for (size_t i = 0; i < params.size(); ++i) {
        const size_t k = (n + i * position) % 9;
        if (params[i].Kind == pkInteger)
            params[i] = tEffectParam::Integer(kInts[k % 8]);
        else if (params[i].Kind == pkReal)
            params[i] = tEffectParam::Real(kReals[k]);
    }
    return params;
}

void ExpectDefined(const tChannelImage& img, const std::string& what) {
    for (int c = 1; c <= img.ChannelCount(); ++c)
        for (size_t i = 0; i < img.PixelCount(); ++i) {
            const float v = img.Channel(c)[i];
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 100.0f) << what << " value " << v;
        }
}

} // namespace

TEST(ExtremeArguments, EveryEffectLeavesADefinedImage) {
    test::Registered();
    int runs = 0;
    for (const auto& registered : EffectRegistry()) {
        // Seeded star layers are left at their own seed; the rest of AddStars varies.
        for (const auto& size : kSizes) {
            for (size_t n = 0; n < 9; ++n) {
                for (size_t position : {1u, 2u}) {
                    ClearStock();
                    tWorkImage work;
                    work.SetImage(
                        test::RandomImage(size[0], size[1], 3, static_cast<unsigned>(n + 3)));
                    SetRandomState(static_cast<uint32_t>(n));
                    work.ApplyLine("SaveToStock,x1");
                    const auto invocation =
                        NewInvocation(*registered, Extreme(registered->Params, n, position));
                    tEffect& e = *invocation;
                    // AddStars with seed -1 would take the clock; keep the run repeatable.
                    if (e.Name == "AddStars" && e.Params.size() == 6)
                        e.Params[5] = tEffectParam::Integer(static_cast<int32_t>(n));
                    e.RepeatCount = 2;
                    work.Apply(e);
                    ExpectDefined(*work.Image(), InvocationText(e) + " on " +
                                                     std::to_string(size[0]) + "x" +
                                                     std::to_string(size[1]));
                    ++runs;
                }
            }
        }
    }
    ClearStock();
    EXPECT_GT(runs, 47 * 8 * 9);
}

TEST(ExtremeArguments, HugeAndEndlessPresetFiles) {
    test::Registered();
    // One line of 100 MB, and a million short lines: read, parsed and refused or accepted
    // without trouble.
    std::string huge = "Lumenade FX Preset\n";
    huge += "Negative,x1,s";
    huge.append(100u << 20, 'a');
    huge += '\n';
    tPresetFile preset;
    EXPECT_EQ(preset.LoadFromBytes(huge), prOk); // a text argument is allowed and ignored
    huge.clear();
    huge.shrink_to_fit();

    std::string many = "Lumenade FX Preset\n";
    for (int i = 0; i < 1000000; ++i) many += "Negative,x1\n";
    EXPECT_EQ(preset.LoadFromBytes(many), prOk);
    EXPECT_EQ(preset.Lines.Count(), 1000000);
    many += "Blur,x1,d\n";
    EXPECT_EQ(preset.LoadFromBytes(many), prParseFailed);
}
