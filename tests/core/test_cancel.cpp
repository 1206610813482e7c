// Cancelling a run: long routines stop soon after the request, the runner ends the run with
// tCancelled, and an undo point puts back the image, its pending effect, the history and the
// stock exactly. Progress moves evenly over lines, repeats and passes.
#include "engine/Invocation.h"
#include "engine/Preset.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "foundation/Progress.h"
#include "foundation/Random.h"
#include "foundation/uStatus.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lmd;

namespace {

// Every progress report of a run reaches `onReport` (the status line's throttling is defeated
// by a clock that jumps a second per reading).
class ReportWatch {
public:
    explicit ReportWatch(std::function<void(int)> onReport) {
        SetStatusTickSource([this] { return now_ += 1000; });
        tStatusCallbacks cb;
        cb.ShowProgress = [this, onReport](int p) {
            values.push_back(p);
            onReport(p);
        };
        StatusInit(cb);
        BeginProcess("Processing...");
    }
    ~ReportWatch() {
        EndProcess();
        StatusInit({});
        SetStatusTickSource(nullptr);
    }
    ReportWatch(const ReportWatch&) = delete;
    ReportWatch& operator=(const ReportWatch&) = delete;
    std::vector<int> values;

private:
    uint32_t now_ = 100000;
};

class CancelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::Registered();
        ClearStock();
        ClearCancelRequest();
    }
    void TearDown() override {
        ClearCancelRequest();
        ClearStock();
    }
};

std::vector<std::string> HistoryOf(const tWorkImage& work) {
    std::vector<std::string> out;
    for (int n = 1; n <= work.HistoryCount(); ++n)
        out.push_back(InvocationText(*work.HistoryItem(n)));
    return out;
}

} // namespace

// A request made while a long effect runs stops it within one more step of its work (a pass,
// a repeat), whatever step it came in.
TEST_F(CancelTest, LongRoutinesStopSoonAfterTheRequest) {
    struct Case {
        const char* line;
        int reportsWithoutCancel; // progress changes of an uncancelled run
    } cases[] = {
        {"Blur,x1,i40,i0", 40},          {"SoftenA,x1,i20,d1,i0,i1", 60}, // 3 channels of 20 passes
        {"SoftenC,x1,i20,d1,i0,i0", 20}, {"SoftenB,x1,i20,d1,i0,i0", 60}, {"Negative,x30", 30},
    };
    for (const Case& c : cases) {
        for (int after : {1, 5}) {
            auto img = test::RandomImage(64, 48, 3, 11);
            tWorkImage work;
            work.SetImage(test::Clone(*img));
            // Reports of work done (a new process starts at 0, the last report is 255).
            int seen = 0;
            ReportWatch watch([&](int p) {
                if (p > 0 && p < 255 && ++seen == after) RequestCancel();
            });
            EXPECT_THROW(work.ApplyLine(c.line), tCancelled) << c.line;
            // One step already under way may finish and report; no further one starts.
            EXPECT_LE(seen, after + 1) << c.line << " cancelled after " << after;
            EXPECT_LT(seen, c.reportsWithoutCancel) << c.line;
            EXPECT_EQ(work.HistoryCount(), 0) << "a cancelled line enters no history";
            ClearCancelRequest();
        }
    }
}

// Cancelled Apply and preset: the undo point returns the image, its pending effect, the history
// and the stock to the state before, bit for bit, in every kind of starting state.
TEST_F(CancelTest, UndoPointPutsEverythingBack) {
    tPresetFile preset;
    for (const char* line : {"Blur,x1,i3,i0", "Negative,x1", "SoftenA,x1,i4,d1,i0,i0"})
        preset.Lines.Add(ParseInvocation(line));
    for (bool pending : {false, true}) {
        for (float mix : {1.0f, 0.6f}) {
            ClearStock();
            tWorkImage work;
            work.SetImage(test::RandomImage(40, 30, 3, 5, 0.0f, 1.0f));
            ASSERT_TRUE(work.ApplyLine("SaveToStock,x1"));
            ASSERT_TRUE(work.ApplyLine("Darken,x1"));
            if (pending) {
                work.BeginEffect();
                ASSERT_TRUE(work.ApplyLine("GreyScale,x1"));
            }
            const auto image = test::Clone(*work.Image());
            const auto history = HistoryOf(work);
            const auto stockImage = test::Clone(*StockItem(1));
            SetRandomState(1234);

            auto point = work.TakeUndoPoint(true);
            tStockUndo stock(false);
            EXPECT_FALSE(work.HasSnapshot()) << "the pending effect is rejected for the command";
            work.BeginEffect();
            int seen = 0;
            {
                ReportWatch watch([&](int) {
                    if (++seen == 2) RequestCancel();
                });
                EXPECT_THROW(work.ApplyPreset(preset, mix), tCancelled);
            }
            ClearCancelRequest();
            work.RestoreUndoPoint(std::move(point));
            stock.Restore();

            SCOPED_TRACE(testing::Message() << "pending " << pending << " mix " << mix);
            EXPECT_TRUE(test::SameBits(*work.Image(), *image));
            EXPECT_EQ(HistoryOf(work), history);
            EXPECT_EQ(work.HasSnapshot(), pending);
            ASSERT_EQ(StockCount(), 1);
            EXPECT_TRUE(test::SameBits(*StockItem(1), *stockImage));
            if (pending) {
                // Reject after the restore returns to the image before the pending effect.
                work.Revert();
                EXPECT_EQ(HistoryOf(work),
                          (std::vector<std::string>{"SaveToStock,x1", "Darken,x1"}));
                EXPECT_TRUE(test::SameBits(*work.Image(), *stockImage) == false);
            }
        }
    }
}

// A cancel request that stops the snapshot copy itself (before the effect began): the pending
// effect that Apply rejected comes back, its result as the image and the image before it as
// the snapshot, and Reject still returns to that image.
TEST_F(CancelTest, CancelDuringTheSnapshotPutsThePendingEffectBack) {
    tWorkImage work;
    work.SetImage(test::RandomImage(31, 17, 3, 9, 0.0f, 1.0f));
    ASSERT_TRUE(work.ApplyLine("Darken,x1"));
    const auto before = test::Clone(*work.Image());
    work.BeginEffect();
    ASSERT_TRUE(work.ApplyLine("Negative,x1"));
    const auto result = test::Clone(*work.Image());
    const auto history = HistoryOf(work);

    auto point = work.TakeUndoPoint(true);
    EXPECT_TRUE(test::SameBits(*work.Image(), *before)) << "rejected: the image before it";
    RequestCancel();
    EXPECT_THROW(work.BeginEffect(), tCancelled);
    ClearCancelRequest();
    work.RestoreUndoPoint(std::move(point));

    ASSERT_TRUE(work.HasSnapshot());
    EXPECT_TRUE(test::SameBits(*work.Image(), *result));
    EXPECT_TRUE(test::SameBits(*work.Snapshot(), *before));
    EXPECT_EQ(HistoryOf(work), history);
    work.Revert();
    EXPECT_TRUE(test::SameBits(*work.Image(), *before));
    EXPECT_EQ(HistoryOf(work), (std::vector<std::string>{"Darken,x1"}));
}

// Lines that delete or swap stock entries need copies to be undone; with them every entry is
// back in place with its own values.
TEST_F(CancelTest, StockUndoWithCopiesRestoresDeletedAndSwappedEntries) {
    tWorkImage work;
    work.SetImage(test::RandomImage(20, 10, 3, 1));
    ASSERT_TRUE(work.ApplyLine("SaveToStock,x1"));
    ASSERT_TRUE(work.ApplyLine("Negative,x1"));
    ASSERT_TRUE(work.ApplyLine("SaveToStock,x1"));
    const auto first = test::Clone(*StockItem(1));
    const auto second = test::Clone(*StockItem(2));
    const std::vector<std::string> lines = {"Blur,x1,i2,i0", "SwapStockImage,x1,i2",
                                            "DeleteStockImage,x1,i1", "SaveToStock,x1"};
    ASSERT_TRUE(LinesChangeStockEntries(lines));
    EXPECT_FALSE(LinesChangeStockEntries({"SaveToStock,x1", "BlendWithStock,x1,i3,d0.5,i1"}));
    tStockUndo undo(true);
    for (const std::string& line : lines) ASSERT_TRUE(work.ApplyLine(line));
    undo.Restore();
    ASSERT_EQ(StockCount(), 2);
    EXPECT_TRUE(test::SameBits(*StockItem(1), *first));
    EXPECT_TRUE(test::SameBits(*StockItem(2), *second));
}

// Progress of a preset spans its lines: each line's passes fill its own share of the bar, so the
// bar rises steadily and reaches the end only with the last line.
TEST_F(CancelTest, ProgressSpansLinesRepeatsAndPasses) {
    tPresetFile preset;
    for (const char* line : {"Blur,x1,i4,i0", "Negative,x2", "Blur,x2,i2,i0"})
        preset.Lines.Add(ParseInvocation(line));
    tWorkImage work;
    work.SetImage(test::RandomImage(30, 20, 3, 2));
    ReportWatch watch([](int) {});
    work.ApplyPreset(preset, 1.0f);
    // Each line's process starts where the bar stands: with a real clock the start is not
    // shown (it is younger than the status line's delay); this clock shows every value.
    std::vector<int> shown;
    for (int v : watch.values)
        if (v != 0 && (shown.empty() || shown.back() != v)) shown.push_back(v);
    // Blur's four passes in the first third; Negative's two repeats in the second; the two
    // repeats of two passes each in the last.
    EXPECT_EQ(shown, (std::vector<int>{21, 42, 63, 85, 127, 170, 191, 212, 233, 255}));
}
