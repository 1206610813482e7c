// Previews: a preset on a small copy, on any thread, touching nothing of the program's; and
// the reduction that makes the small copy.
#include "engine/Invocation.h"
#include "engine/Preview.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "foundation/Random.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "image/Reduce.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include <thread>

using namespace lmd;

namespace {

tPresetFile PresetOf(std::initializer_list<const char*> lines) {
    tPresetFile preset;
    for (const char* line : lines) preset.Lines.Add(ParseInvocation(line));
    return preset;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::Registered();
        ClearStock();
        ErrorLogInit(nullptr, nullptr);
        StatusInit({});
    }
    void TearDown() override { ClearStock(); }
    std::atomic<bool> stop{false};
};

} // namespace

TEST(ReduceImage, BlockMeansThatFit) {
    // 5 x 3, factor 2: blocks of 2 x 2, the last column and row smaller.
    auto img = test::MakeImage(5, 3, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}});
    auto small = ReduceImage(*img, 3, 2);
    ASSERT_EQ(small->Width(), 3);
    ASSERT_EQ(small->Height(), 2);
    EXPECT_EQ(test::Plane(*small, 1),
              (std::vector<float>{(1 + 2 + 6 + 7) / 4.0f, (3 + 4 + 8 + 9) / 4.0f, (5 + 10) / 2.0f,
                                  (11 + 12) / 2.0f, (13 + 14) / 2.0f, 15}));
    // Fitting already: an exact copy. Any size: within the limits.
    auto same = ReduceImage(*img, 5, 3);
    EXPECT_TRUE(test::SameBits(*same, *img));
    for (auto [mw, mh] : {std::pair{1, 1}, std::pair{2, 9}, std::pair{4, 1}}) {
        auto r = ReduceImage(*img, mw, mh);
        EXPECT_LE(r->Width(), mw);
        EXPECT_LE(r->Height(), mh);
        EXPECT_GE(r->Width(), 1);
    }
}

// The display copy made straight into bytes is byte for byte the reduced copy made bytes, for
// pictures that fit and for factors that leave short blocks at the edges.
TEST(ReduceImage, ToBitmapGivesTheReducedCopysBytes) {
    for (auto [w, h, limit] : {std::tuple{7, 5, 7}, std::tuple{7, 5, 3}, std::tuple{33, 17, 4},
                               std::tuple{257, 3, 100}, std::tuple{1, 1, 1}}) {
        auto img = test::RandomImage(w, h, 3, static_cast<unsigned>(w * 31 + h), -0.3f, 1.3f);
        tBitmap24 direct, viaCopy;
        ReduceToBitmap(*img, limit, limit, direct);
        ReduceImage(*img, limit, limit)->SaveToBitmap(viaCopy);
        ASSERT_EQ(direct.Width(), viaCopy.Width()) << w << "x" << h;
        ASSERT_EQ(direct.Height(), viaCopy.Height()) << w << "x" << h;
        EXPECT_EQ(std::memcmp(direct.Data(), viaCopy.Data(), direct.ByteCount()), 0)
            << w << "x" << h << " limit " << limit;
    }
}

// The preview is exactly what Apply would make of the small copy from the same generator
// state, and the program's generator, stock, error log and status stay as they were.
TEST_F(PreviewTest, SameResultAsApplyAndNothingOfTheProgramTouched) {
    const tPresetFile preset =
        PresetOf({"Noise,x1", "Blur,x1,i2,i0", "AddStars,x1,i10,d1,i0,i0,i30,i-1", "SaveToStock,x1",
                  "Negative,x1", "BlendWithStock,x1,i7,d0.5"});
    auto small = test::RandomImage(48, 32, 3, 4, 0.0f, 1.0f);
    SetClockSeedSource([] { return 77u; });

    tWorkImage reference;
    reference.SetImage(test::Clone(*small));
    SetRandomState(4242);
    reference.ApplyPreset(preset, 0.7f);
    const uint32_t afterReference = RandomState();
    ClearStock();

    // The program's own state, which the preview must leave alone.
    tWorkImage program;
    program.SetImage(test::RandomImage(16, 16, 3, 9));
    ASSERT_TRUE(program.ApplyLine("SaveToStock,x1"));
    const auto stockEntry = test::Clone(*StockItem(1));
    SetRandomState(99);
    int shown = 0;
    tStatusCallbacks cb;
    cb.ShowText = [&](const std::string&) { ++shown; };
    cb.ShowProgress = [&](int) { ++shown; };
    StatusInit(cb);

    const tPreview preview = RenderPresetPreview(*small, preset, 0.7f, 4242, stop);
    ASSERT_TRUE(preview.Image) << preview.Error;
    EXPECT_TRUE(test::SameBits(*preview.Image, *reference.Image()));
    EXPECT_NE(afterReference, 4242u) << "the preset drew from the generator";
    EXPECT_EQ(RandomState(), 99u);
    ASSERT_EQ(StockCount(), 1);
    EXPECT_TRUE(test::SameBits(*StockItem(1), *stockEntry));
    EXPECT_EQ(ErrorLog().Count(), 0);
    EXPECT_EQ(ProcessDepth(), 0);
    EXPECT_EQ(shown, 0);
    SetClockSeedSource(nullptr);
    StatusInit({});
}

// Previews on several threads at once each get the result a run of their own would give.
TEST_F(PreviewTest, ThreadsDoNotMeetInTheGeneratorOrTheStock) {
    const tPresetFile preset = PresetOf({"Noise,x2", "SaveToStock,x1", "Blur,x1,i3,i0",
                                         "BlendWithStock,x1,i11,d0.5", "DeleteStockImage,x1"});
    auto small = test::RandomImage(40, 30, 3, 8, 0.0f, 1.0f);
    const tPreview alone = RenderPresetPreview(*small, preset, 1.0f, 7, stop);
    ASSERT_TRUE(alone.Image);
    std::vector<tPreview> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&] { r = RenderPresetPreview(*small, preset, 1.0f, 7, stop); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r.Image) << r.Error;
        EXPECT_TRUE(test::SameBits(*r.Image, *alone.Image));
    }
}

TEST_F(PreviewTest, CancelledPreviewsGiveNoImage) {
    auto small = test::RandomImage(40, 30, 3, 8);
    stop = true;
    const tPreview cancelled =
        RenderPresetPreview(*small, PresetOf({"Blur,x3,i5,i0"}), 1.0f, 1, stop);
    EXPECT_FALSE(cancelled.Image);
    EXPECT_TRUE(cancelled.Cancelled);
    stop = false;
    const tPreview fine = RenderPresetPreview(*small, PresetOf({"Blur,x1,i1,i0"}), 1.0f, 1, stop);
    EXPECT_TRUE(fine.Image);
    EXPECT_FALSE(fine.Cancelled);
}
