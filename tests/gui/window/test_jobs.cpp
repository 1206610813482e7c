// Image work on a worker thread: the window keeps turning while an effect runs, Escape cancels
// it and puts back everything as it was, a second Apply waits for nothing, and closing the
// window cancels the work first.
#include "PageWindowSandbox.h"

#include "pages/PagePresets.h"

#include "foundation/Random.h"
#include "services/uFolders.h"

#include <QTimer>
#include <QTreeView>

#include <functional>

namespace lmd::test {
namespace {

class JobsTest : public PageWindowTest {
protected:
    // A preset long enough never to finish within a test: it is always cancelled.
    void SelectLongPreset() {
        WriteFile(PresetsFolder() + "/Long.lmx",
                  "Lumenade FX Preset\r\nNegative,x1\r\nBlur,x400,i100,i0\r\nGreyScale,x1\r\n");
        auto* page = static_cast<TPagePresets*>(wnd->Page(tpPresets));
        page->ShapeTree();
        SelectTab(tpPresets);
        ASSERT_TRUE(page->SelectPath(QString::fromStdString(PresetsFolder() + "/Long.lmx")));
        Update();
    }

    // Calls fn on every tick of a 5 ms timer until it returns true.
    void WhileRunning(std::function<bool(int tick)> fn) {
        auto* timer = new QTimer(wnd.get());
        auto ticks = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, fn] {
            if (fn(++*ticks)) timer->deleteLater();
        });
        timer->start(5);
    }

    void PressEscape() { QTest::keyClick(wnd->windowHandle(), Qt::Key_Escape); }
};

} // namespace

// While Apply's work runs, timers fire and the window repaints; Escape ends the work and the
// status line says so.
TEST_F(JobsTest, WindowKeepsTurningAndEscapeCancels) {
    CreateWindow();
    Open(MakeImage("a.bmp", 300, 200));
    SelectLongPreset();
    bool runningMeanwhile = false, suspendedMeanwhile = false;
    int progressMeanwhile = 0;
    WhileRunning([&](int tick) {
        if (tick < 4) return false;
        runningMeanwhile = wnd->JobRunning();
        suspendedMeanwhile = wnd->ActionsSuspended();
        progressMeanwhile = tick;
        wnd->resize(wnd->width() + 10, wnd->height()); // a resize is taken meanwhile
        PressEscape();
        return true;
    });
    Trigger("actEffectApply");
    EXPECT_TRUE(runningMeanwhile);
    EXPECT_TRUE(suspendedMeanwhile);
    EXPECT_GE(progressMeanwhile, 4) << "the timer fired while the work ran";
    EXPECT_FALSE(wnd->JobRunning());
    EXPECT_FALSE(wnd->ActionsSuspended());
    EXPECT_EQ(Status(), "Cancelled");
    EXPECT_TRUE(History().empty());
    EXPECT_FALSE(wnd->WorkImage()->HasSnapshot());
}

// A cancelled Apply leaves the image, the pending effect, the history, the stock and the
// generator exactly as a run that never started would.
TEST_F(JobsTest, CancelledApplyPutsBackEverything) {
    CreateWindow();
    Open(MakeImage("a.bmp", 160, 120));
    ASSERT_TRUE(wnd->RunLine("SaveToStock,x1"));
    SelectTab(tpBlur);
    Trigger("actEffectApply");
    Trigger("actEffectAccept");
    SelectTab(tpSoften);
    Trigger("actEffectApply"); // pending
    ASSERT_TRUE(wnd->WorkImage()->HasSnapshot());
    const auto image = CopyOf(*wnd->WorkImage()->Image());
    const auto before = CopyOf(*wnd->WorkImage()->Snapshot());
    const auto stockImage = CopyOf(*StockItem(1));
    const auto history = History();
    SetRandomState(0xC0FFEEu);

    SelectLongPreset();
    wnd->findChild<QSlider*>("tbPresetMix")->setValue(6); // through the stock
    WhileRunning([&](int tick) {
        if (tick < 3) return false;
        PressEscape();
        return true;
    });
    Trigger("actEffectApply");

    EXPECT_EQ(Status(), "Cancelled");
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *image));
    ASSERT_TRUE(wnd->WorkImage()->HasSnapshot());
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Snapshot(), *before));
    EXPECT_EQ(History(), history);
    ASSERT_EQ(StockCount(), 1);
    EXPECT_TRUE(SameValues(*StockItem(1), *stockImage));
    EXPECT_EQ(RandomState(), 0xC0FFEEu);
    EXPECT_EQ(Preview(), Rendered(*image));
    // The pending effect is still the Soften tab's: Reject returns to the accepted Blur.
    Trigger("actEffectUndo");
    EXPECT_EQ(History(), (std::vector<std::string>{"SaveToStock,x1", "Blur,x1,i10,i0"}));
}

// While work runs, Apply (by its key, its button or its command) starts nothing more.
TEST_F(JobsTest, SecondApplyDuringAJobIsRefused) {
    CreateWindow();
    Open(MakeImage("a.bmp", 200, 150));
    SelectLongPreset();
    int applies = 0;
    WhileRunning([&](int tick) {
        if (tick == 2) {
            wnd->Action("actEffectApply")->trigger();
            QTest::keyClick(wnd->windowHandle(), Qt::Key_A, Qt::AltModifier);
            ++applies;
            return false;
        }
        if (tick < 4) return false;
        PressEscape();
        return true;
    });
    Trigger("actEffectApply");
    EXPECT_EQ(applies, 1);
    EXPECT_EQ(Status(), "Cancelled");
    EXPECT_TRUE(History().empty());
    EXPECT_FALSE(wnd->JobRunning());
}

// Closing the window while work runs cancels the work, then closes as usual.
TEST_F(JobsTest, ClosingDuringAJobCancelsItFirst) {
    CreateWindow();
    Open(MakeImage("a.bmp", 200, 150));
    SelectLongPreset();
    bool stillOpenMeanwhile = false;
    WhileRunning([&](int tick) {
        if (tick < 3) return false;
        wnd->close();
        stillOpenMeanwhile = wnd->isVisible();
        return true;
    });
    Trigger("actEffectApply");
    EXPECT_TRUE(stillOpenMeanwhile) << "the window waits for the work to stop";
    EXPECT_EQ(Status(), "Cancelled");
    QTRY_VERIFY(!wnd->isVisible());
}

} // namespace lmd::test
