/*
 * Checks how status output is throttled against a fake millisecond tick. A process shows busy and
 * its caption only once it has run past its first delay (751 ticks is enough, a 600 tick process
 * shows nothing). After that, progress refreshes at most every 250 ms, except full progress at
 * 255, and timed messages give way to the idle text. The outermost BeginProcess also clears the
 * error log. The fixture replaces the tick source with now and records every callback in order, so
 * each test advances now and compares the event list.
 */
#include "foundation/uError.h"
#include "foundation/uStatus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace lmd;

namespace {

// Records every callback with the fake time at which it happened.
class StatusTest : public ::testing::Test {
protected:
    uint32_t now = 100000;
    std::vector<std::string> events;

    void SetUp() override {
        // Every status call reads time through this lambda, so tests move the clock only by
        // changing now.
        SetStatusTickSource([this] { return now; });
        tStatusCallbacks cb;
        cb.AllDone = [this] { events.push_back("done"); };
        cb.ShowText = [this](const std::string& t) { events.push_back("text:" + t); };
        cb.ShowProgress = [this](int p) { events.push_back("progress:" + std::to_string(p)); };
        cb.BusyBegin = [this] { events.push_back("busy"); };
        cb.BusyEnd = [this] { events.push_back("idle"); };
        StatusInit(cb);
        ErrorLogInit(nullptr, nullptr);
    }
    void TearDown() override {
        // Empty callbacks and the default tick source are restored so later tests never call these
        // lambdas, which capture this.
        StatusInit({});
        SetStatusTickSource(nullptr);
    }
    bool Saw(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
};

} // namespace

TEST_F(StatusTest, ShortProcessChangesNothingOnScreen) {
    SetStatus("Ready.", 0); // the idle text the window shows
    EXPECT_TRUE(events.empty());
    BeginProcess("Processing...");
    now += 300;
    SetProgress(100);
    now += 300;
    EndProcess();
    EXPECT_EQ(events, (std::vector<std::string>{"done"}));
}

TEST_F(StatusTest, LongProcessShowsCaptionThenThrottlesRefreshes) {
    BeginProcess("Processing...");
    now += 751; // past the first delay
    SetProgress(10);
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "text:Processing...", "progress:10"}));
    events.clear();
    now += 200; // busy: 250 ms between refreshes
    SetProgress(20);
    EXPECT_TRUE(events.empty());
    // 200 + 51 = 251 ms since the last refresh, just past the 250 ms gap.
    now += 51;
    SetProgress(30);
    EXPECT_EQ(events, (std::vector<std::string>{"progress:30"}));
    events.clear();
    now += 10;
    SetProgress(255); // full progress is shown at once
    EXPECT_EQ(events, (std::vector<std::string>{"progress:255"}));
    events.clear();
    now += 600;
    EndProcess();
    // The idle text is empty and differs from the caption: shown, progress reset, busy ends.
    EXPECT_EQ(events, (std::vector<std::string>{"text:", "progress:0", "idle", "done"}));
}

TEST_F(StatusTest, NewCaptionWaitsHalfASecondAfterTheLastChange) {
    BeginProcess("Loading file...");
    now += 800;
    StatusTick();
    events.clear();
    BeginProcess("Inner"); // moves LastChangeTick back, so the next refresh may change text
    now += 260;
    StatusTick();
    EXPECT_EQ(events, (std::vector<std::string>{"text:Inner"}));
    EndProcess();
    EndProcess();
}

TEST_F(StatusTest, BeginProcessClearsTheLogOnlyAtTheOutermostLevel) {
    LogWarning(1000, "old");
    BeginProcess("outer");
    EXPECT_EQ(ErrorLog().Count(), 0);
    LogWarning(1000, "inside");
    BeginProcess("inner");
    EXPECT_EQ(ErrorLog().Count(), 1);
    EndProcess();
    EndProcess();
}

TEST_F(StatusTest, TimedMessageGivesWayToTheIdleText) {
    SetStatus("Ready to go", 0);
    now += 1000;
    StatusTick();
    events.clear();
    ShowStatus("Saved beach.jpg", 5000);
    EXPECT_EQ(events, (std::vector<std::string>{"text:Saved beach.jpg"}));
    events.clear();
    now += 4000;
    StatusTick();
    EXPECT_TRUE(events.empty());
    // 4000 + 1001 puts the tick just past the 5000 ms the message was given, and only then does
    // the idle text return.
    now += 1001;
    StatusTick();
    EXPECT_EQ(events, (std::vector<std::string>{"text:Ready to go"}));
}

TEST_F(StatusTest, CallbacksAreOptional) {
    // Clearing the callbacks leaves every entry empty; none of these calls may fail, and events
    // stays empty because the recording lambdas are gone.
    StatusInit({});
    BeginProcess("quiet");
    now += 5000;
    SetProgress(255);
    EndProcess();
    ShowStatus("x", 10);
    EXPECT_TRUE(events.empty());
}
