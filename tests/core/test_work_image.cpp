/*
 * Checks tWorkImage, which holds the image being edited, the history of lines applied to it, and a
 * snapshot that BeginEffect takes, Revert restores and Accept drops. ApplyLine parses and runs a
 * line, limits every value to 100 in size, and records the line. A line whose name and arguments
 * equal the last history entry is merged into it by adding repeat counts. Further cases cover the
 * status captions and progress sent while lines run, and presets mixed with the image through the
 * stock.
 */
#include "engine/Invocation.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "test_images.h"

#include <gtest/gtest.h>

using namespace lmd;

namespace {

class WorkImageTest : public ::testing::Test {
protected:
    tWorkImage work;
    void SetUp() override {
        test::Registered();
        ClearStock();
        // Each test starts with no status callbacks.
        StatusInit({});
        // Channel 3 holds 250 and -3, outside 0 ... 1, so the runner's limit can be seen.
        work.SetImage(test::MakeImage(
            2, 2,
            {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.0f, 1.0f, 250.0f, -3.0f}}));
    }
    void TearDown() override { ClearStock(); }

    void Apply(const char* line) { ASSERT_TRUE(work.ApplyLine(line)) << line; }
    // HistoryItem counts from 1, and each entry prints back as its invocation text.
    std::vector<std::string> History() const {
        std::vector<std::string> out;
        for (int n = 1; n <= work.HistoryCount(); ++n)
            out.push_back(InvocationText(*work.HistoryItem(n)));
        return out;
    }
};

using Lines = std::vector<std::string>;

} // namespace

// Negative,x0 and then Negative,x1 become one entry Negative,x1 (0 + 1). Two Saturation,x1,d2
// lines become x2, while d2.5 differs and starts a new entry. q2 is no valid argument, so
// ApplyLine returns false and nothing is recorded.
TEST_F(WorkImageTest, RunnerLimitsValuesAndMergesEqualLines) {
    Apply("Negative,x0"); // runs nothing, still limits and records
    EXPECT_EQ(work.Image()->Channel(3)[2], 100.0f);
    EXPECT_EQ(History(), (Lines{"Negative,x0"}));
    Apply("Negative,x1");
    EXPECT_EQ(History(), (Lines{"Negative,x1"}));
    Apply("Saturation,x1,d2");
    Apply("Saturation,x1,d2");
    EXPECT_EQ(History(), (Lines{"Negative,x1", "Saturation,x2,d2"}));
    Apply("Saturation,x1,d2.5");
    EXPECT_EQ(History(), (Lines{"Negative,x1", "Saturation,x2,d2", "Saturation,x1,d2.5"}));
    EXPECT_FALSE(work.ApplyLine("Saturation,x1,q2"));
    EXPECT_EQ(work.HistoryCount(), 3);
}

// Running Negative twice by hand and limiting to 100 must give the same bits as x2. The following
// x3 merges with it into x5.
TEST_F(WorkImageTest, RepeatCountRunsTheRoutineThatManyTimes) {
    auto twice = test::Clone(*work.Image());
    auto negative = ParseInvocation("Negative,x1");
    lmd::Run(*negative, *twice);
    lmd::Run(*negative, *twice);
    twice->ClampAll(100);
    Apply("Negative,x2");
    EXPECT_TRUE(test::SameBits(*work.Image(), *twice));
    Apply("Negative,x3");
    EXPECT_EQ(History(), (Lines{"Negative,x5"}));
}

// Accept makes the first Negative lasting. After BeginEffect the two applies merge into x3, and
// Revert must put back both the image and the history's count of 1, and drop the snapshot.
TEST_F(WorkImageTest, RevertRestoresImageHistoryAndRepeatCount) {
    Apply("Negative,x1");
    work.Accept();
    auto before = test::Clone(*work.Image());
    work.BeginEffect();
    Apply("Negative,x1");
    Apply("Negative,x1");
    EXPECT_EQ(History(), (Lines{"Negative,x3"}));
    work.Revert();
    EXPECT_FALSE(work.HasSnapshot());
    EXPECT_EQ(History(), (Lines{"Negative,x1"}));
    EXPECT_TRUE(test::SameBits(*work.Image(), *before));

    work.BeginEffect();
    Apply("Darken,x1");
    work.Accept();
    EXPECT_FALSE(work.HasSnapshot());
    EXPECT_EQ(History(), (Lines{"Negative,x1", "Darken,x1"}));
    // Flatten empties the history.
    work.Flatten();
    EXPECT_FALSE(work.HasHistory());
}

// Snapshots are written over the planes of a dropped result or snapshot: every cycle of
// begin, apply and reject or accept must still see the image exactly as it was, and a
// snapshot never shares planes with the image.
TEST_F(WorkImageTest, SnapshotsOverReusedPlanesHoldTheImageAsItWas) {
    // Eight cycles revert at cycles 1, 4 and 7 (cycle % 3 == 1) and accept at the others, so
    // planes dropped by both endings get reused.
    work.SetImage(test::RandomImage(37, 11, 3, 5));
    const char* lines[] = {"Negative,x1", "Darken,x2", "Lighten,x1", "Negative,x1"};
    for (int cycle = 0; cycle < 8; ++cycle) {
        const auto before = test::Clone(*work.Image());
        work.BeginEffect();
        ASSERT_TRUE(work.HasSnapshot());
        // Different plane pointers show the snapshot is a copy of its own, not a view of the
        // image.
        EXPECT_NE(work.Snapshot()->Channel(1), work.Image()->Channel(1));
        EXPECT_TRUE(test::SameBits(*work.Snapshot(), *before)) << cycle;
        Apply(lines[cycle % 4]);
        // The snapshot must not change while the line changes the image.
        EXPECT_TRUE(test::SameBits(*work.Snapshot(), *before)) << cycle;
        if (cycle % 3 == 1) {
            work.Revert();
            EXPECT_TRUE(test::SameBits(*work.Image(), *before)) << cycle;
        } else {
            const auto after = test::Clone(*work.Image());
            work.Accept();
            EXPECT_TRUE(test::SameBits(*work.Image(), *after)) << cycle;
        }
    }
    // A new image of another size never gets the old planes.
    work.SetImage(test::RandomImage(5, 4, 3, 6));
    const auto small = test::Clone(*work.Image());
    work.BeginEffect();
    EXPECT_EQ(work.Snapshot()->Width(), 5);
    EXPECT_TRUE(test::SameBits(*work.Snapshot(), *small));
}

// Each refresh adds 1000 to the tick, so every status update is due and none is skipped. Both
// captions must appear across the two applies, one made with batch mode off and one with it on. A
// process depth of 0 afterwards shows every begin had its end.
TEST_F(WorkImageTest, ProgressAndCaption) {
    std::vector<std::string> texts;
    std::vector<int> progress;
    uint32_t now = 0;
    SetStatusTickSource([&] { return now += 1000; }); // every refresh is due
    tStatusCallbacks cb;
    cb.ShowText = [&](const std::string& t) { texts.push_back(t); };
    cb.ShowProgress = [&](int p) { progress.push_back(p); };
    StatusInit(cb);
    Apply("Negative,x3");
    SetBatchRunning(true);
    Apply("Negative,x1");
    SetBatchRunning(false);
    // The tick source and callbacks capture this test's locals by reference, so they are reset
    // before those locals go out of scope.
    SetStatusTickSource(nullptr);
    StatusInit({});
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Processing..."), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Processing... (Press ESCape to cancel)"),
              texts.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), 85), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), 170), progress.end());
    EXPECT_EQ(ProcessDepth(), 0);
}

// At mix 0 the preset does nothing and records nothing. At mix 1 its lines run as they are and
// merge into Negative,x2.
TEST_F(WorkImageTest, PresetMixGoesThroughTheStock) {
    tPresetFile preset;
    ASSERT_EQ(preset.LoadFromBytes("Lumenade FX Preset\nNegative,x1\nNegative,x1\n"), prOk);

    auto before = test::Clone(*work.Image());
    work.ApplyPreset(preset, 0.0f);
    EXPECT_FALSE(work.HasHistory());
    EXPECT_TRUE(test::SameBits(*work.Image(), *before));

    work.ApplyPreset(preset, 1.0f);
    EXPECT_EQ(History(), (Lines{"Negative,x2"}));

    work.Flatten();
    // A stock entry saved beforehand shows that the mix leaves other entries alone: the count is 1
    // before and after.
    Apply("SaveToStock,x1");
    work.Flatten();
    ASSERT_EQ(StockCount(), 1);
    // At 0.75 the mix saves the image, runs the preset, blends the saved original back in at 1 -
    // 0.75 = 0.25 and deletes that entry.
    work.ApplyPreset(preset, 0.75f);
    EXPECT_EQ(History(), (Lines{"SaveToStock,x1", "Negative,x2", "BlendWithStock,x1,i1,d0.25",
                                "DeleteStockImage,x1"}));
    EXPECT_EQ(StockCount(), 1); // saved, blended, deleted

    work.Flatten();
    // At 0.3 the amount 1 - 0.3 is worked in float, and 0.7f prints as 0.699999988079071 at 15
    // digits.
    work.ApplyPreset(preset, 0.3f);
    EXPECT_EQ(InvocationText(*work.HistoryItem(3)), "BlendWithStock,x1,i1,d0.699999988079071");
}
