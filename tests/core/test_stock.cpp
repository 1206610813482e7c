/*
 * Checks the stock of saved images through the lines that act on it: SaveToStock,
 * DeleteStockImage, SwapStockImage, RestoreStockImage and BlendWithStock. The fixture keeps a
 * 2-by-1, three-channel image and empties the stock before and after each test, because the stock
 * is reached through free functions and outlives the fixture. Lines are parsed and run on the
 * image as often as their repeat count says. Entries are told apart by the first value of channel
 * 1, which is the fill level each one was saved at.
 */
#include "engine/Invocation.h"
#include "engine/Stock.h"
#include "test_images.h"

#include <gtest/gtest.h>

using namespace lmd;

namespace {

class StockTest : public ::testing::Test {
protected:
    // The image every line runs on: two pixels in each of three channels, all channels starting at
    // 0.2 and 0.4.
    std::unique_ptr<tChannelImage> image;
    void SetUp() override {
        test::Registered();
        // Without this, entries left by an earlier test would shift every position the lines below
        // name.
        ClearStock();
        image = test::MakeImage(2, 1, {{0.2f, 0.4f}, {0.2f, 0.4f}, {0.2f, 0.4f}});
    }
    void TearDown() override { ClearStock(); }

    // ASSERT_TRUE returns only from this helper, so the test goes on after a line that fails to
    // parse. RepeatCount decides the runs: x0 runs nothing and x2 runs twice.
    void Run(const char* line) {
        auto e = ParseInvocation(line);
        ASSERT_TRUE(e) << line;
        for (int i = 0; i < e->RepeatCount; ++i) lmd::Run(*e, *image);
    }
    // Channels are numbered from 1, and both pixels of channels 1 to 3 get v.
    void Fill(float v) {
        for (int c = 1; c <= 3; ++c) std::fill(image->Channel(c), image->Channel(c) + 2, v);
    }
    // Saves three entries holding a, b and c (0.1, 0.2, 0.3), oldest first.
    void SaveThree() {
        for (float v : {0.1f, 0.2f, 0.3f}) {
            Fill(v);
            Run("SaveToStock,x1");
        }
    }
    // StockItem counts from the oldest entry, the reverse of the positions the lines take, so
    // after SaveThree this gives {0.1, 0.2, 0.3}.
    std::vector<float> Entries() const {
        std::vector<float> out;
        for (int n = 1; n <= StockCount(); ++n) out.push_back(StockItem(n)->Channel(1)[0]);
        return out;
    }
};

} // namespace

// On an empty stock each command must leave the image bit for bit as it was and add no entry.
TEST_F(StockTest, EmptyStockCommandsDoNothing) {
    auto before = test::Clone(*image);
    for (const char* line : {"DeleteStockImage,x1", "SwapStockImage,x1", "RestoreStockImage,x1",
                             "BlendWithStock,x1,i1,d0.5"})
        Run(line);
    EXPECT_TRUE(test::SameBits(*image, *before));
    EXPECT_EQ(StockCount(), 0);
}

// From entries 0.1, 0.2 and 0.3 saved in that order, i1 removes 0.3 and i3 removes 0.1. Position
// 4, zero, the lowest int and a real in place of the integer remove nothing. Arguments after the
// position are ignored, and a missing position means 1.
TEST_F(StockTest, PositionsCountFromTheNewest) {
    struct Case {
        const char* line;
        std::vector<float> left;
    } cases[] = {
        {"DeleteStockImage,x1,i1", {0.1f, 0.2f}},
        {"DeleteStockImage,x1,i3", {0.2f, 0.3f}},
        {"DeleteStockImage,x1,i4", {0.1f, 0.2f, 0.3f}},
        {"DeleteStockImage,x1,i0", {0.1f, 0.2f, 0.3f}},
        {"DeleteStockImage,x1,i-2147483648", {0.1f, 0.2f, 0.3f}},
        {"DeleteStockImage,x1,d1", {0.1f, 0.2f, 0.3f}},
        {"DeleteStockImage,x1,i1,i2", {0.1f, 0.2f}},
        {"DeleteStockImage,x1", {0.1f, 0.2f}},
    };
    // Each case starts from the same three entries, so no case sees another's deletion.
    for (const Case& c : cases) {
        ClearStock();
        SaveThree();
        Run(c.line);
        EXPECT_EQ(Entries(), c.left) << c.line;
    }
}

TEST_F(StockTest, SwapRestoreAndShapeChecks) {
    SaveThree(); // image now 0.3
    Fill(0.9f);
    // Position 3 is the oldest entry, 0.1: the image takes it and the entry takes the image's 0.9.
    Run("SwapStockImage,x1,i3");
    EXPECT_EQ(image->Channel(2)[1], 0.1f);
    EXPECT_EQ(Entries(), (std::vector<float>{0.9f, 0.2f, 0.3f}));
    Run("SwapStockImage,x2"); // swapping twice changes nothing
    EXPECT_EQ(image->Channel(2)[1], 0.1f);
    // Restore copies position 2 (0.2) into the image and keeps the entry, so the count stays 3.
    Run("RestoreStockImage,x1,i2");
    EXPECT_EQ(image->Channel(3)[0], 0.2f);
    EXPECT_EQ(StockCount(), 3);

    // A stock entry of another size or channel count is never used.
    auto small = test::MakeImage(1, 1, {{0.5f}, {0.5f}, {0.5f}});
    // The 1-by-1 entry is now the newest, position 1, which each command below would pick, so the
    // image must stay at 0.2.
    Stock().Add(test::Clone(*small));
    for (const char* line :
         {"SwapStockImage,x1", "RestoreStockImage,x1", "BlendWithStock,x1,i1,d1"}) {
        Run(line);
        EXPECT_EQ(image->Channel(1)[0], 0.2f) << line;
    }
    // A one-channel entry of the right size is refused too, even by mode 9, which reads only the
    // entry's luminance.
    auto grey = std::make_unique<tChannelImage>(2, 1, 1);
    Stock().Add(std::move(grey));
    Run("BlendWithStock,x1,i9,d1");
    EXPECT_EQ(image->Channel(1)[0], 0.2f);
}

// The entry holds 0.6 and every case refills the image with 0.2. The first integer picks the mode
// and the real is the amount. Expected values are worked in double and rounded to float once, and
// EXPECT_EQ compares them exactly. Mode 0 counts as 1, mode 99 and amount 2 are cut to 12 and 1,
// and a missing or misplaced argument leaves the image at 0.2. Mode 7 gives the entry, 8 keeps the
// image, 11 adds the entry to the image and 12 subtracts the image from the entry.
TEST_F(StockTest, BlendModesAndArguments) {
    Fill(0.6f);
    Run("SaveToStock,x1");
    struct Case {
        const char* line;
        float expected;
    } cases[] = {
        {"BlendWithStock,x1,i7,d1", 0.6f},
        {"BlendWithStock,x1,i8,d1", 0.2f},
        {"BlendWithStock,x1,i11,d1", static_cast<float>(0.6f + double(0.2f))},
        {"BlendWithStock,x1,i12,d1", static_cast<float>(0.6f - double(0.2f))},
        {"BlendWithStock,x1,i1,d0", 0.2f},
        {"BlendWithStock,x1,i1,d1", 0.6f},
        {"BlendWithStock,x1,i0,d1", 0.6f}, // mode 0 is taken as 1
        {"BlendWithStock,x1,i99,d2", static_cast<float>(0.6f - double(0.2f))}, // 12 at amount 1
        {"BlendWithStock,x1,i1,d0.5,d1", 0.2f}, // third argument not an integer
        {"BlendWithStock,x1,i1,d0.5,i1,i1", static_cast<float>(0.2f * 0.5 + 0.6f * 0.5)},
        {"BlendWithStock,x1,i1", 0.2f},
        {"BlendWithStock,x1,d1,i1", 0.2f},
        {"BlendWithStock,x1,i2,d1", static_cast<float>(0.2f * double(0.6f))},
        {"BlendWithStock,x1,i3,d1", static_cast<float>((0.2f - double(0.6f) + 1) * 0.6f)},
        {"BlendWithStock,x1,i4,d1",
         static_cast<float>((1 - double(0.6f)) * 0.2f + double(0.6f) * 0.6f)},
        // modes 5 and 6: the entry is the base, the image the layer
        {"BlendWithStock,x1,i5,d1",
         static_cast<float>((1 - double(0.2f)) * 0.6f + double(0.2f) * 0.2f)},
        {"BlendWithStock,x1,i6,d1", static_cast<float>((0.6f - double(0.2f) + 1) * 0.2f)},
    };
    // Refilling before each case keeps every blend starting from 0.2, and a stock count of 1 shows
    // blending never adds or removes an entry.
    for (const Case& c : cases) {
        Fill(0.2f);
        Run(c.line);
        EXPECT_EQ(image->Channel(1)[0], c.expected) << c.line;
        EXPECT_EQ(StockCount(), 1) << c.line;
    }
}

TEST_F(StockTest, GreyModesUseTheEntryLuminance) {
    auto entry = test::MakeImage(2, 1, {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}});
    Stock().Add(test::Clone(*entry));
    Fill(0.5f);
    Run("BlendWithStock,x1,i9,d1");
    const float l = std::min(1.0f, static_cast<float>(0.3 + 0.59 + 0.11));
    EXPECT_EQ(image->Channel(1)[0], std::min(1.0f, static_cast<float>(0.5 * l * 1.7)));
    EXPECT_EQ(image->Channel(3)[1], 0.0f);
    Fill(0.5f);
    Run("BlendWithStock,x1,i10,d1");
    EXPECT_EQ(image->Channel(2)[1], static_cast<float>(0.5 * 1.7));
}

// x2 saves twice, and i5 and d1 change nothing. Width 2 shows the entry is a copy of the image.
TEST_F(StockTest, SaveToStockIgnoresArguments) {
    Run("SaveToStock,x2,i5,d1");
    EXPECT_EQ(StockCount(), 2);
    EXPECT_EQ(StockItem(1)->Width(), 2);
}
