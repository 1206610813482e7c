/*
 * Checks the error log through its public calls. Each test installs hooks that count clears and
 * notifications, and removes them afterwards. Entries flattens the log into (kind, code, count)
 * tuples so a whole log can be compared at once. The tests cover folding repeated warnings of one
 * code into a summary, LogError recording and then throwing, when each hook fires, and the order
 * in which text sources are asked.
 */
#include "foundation/uError.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace lmd;

namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    int clears = 0;
    int notifies = 0;
    void SetUp() override {
        // Both hooks capture this; TearDown passes nullptr for each so no hook outlives the
        // fixture.
        ErrorLogInit([this] { ++clears; }, [this](const tErrorLog&) { ++notifies; });
    }
    void TearDown() override { ErrorLogInit(nullptr, nullptr); }

    // (kind, code, count) of every entry, oldest first.
    static std::vector<std::tuple<int, int, int>> Entries() {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto& e : ErrorLog()) out.emplace_back(e->Kind, e->Code, e->Count);
        return out;
    }
};

} // namespace

TEST_F(ErrorLogTest, SixWarningsOfOneCodeLeaveFourEntriesAndASummary) {
    for (int i = 0; i < 6; ++i) LogWarning(1000, std::string(1, static_cast<char>('a' + i)));
    using E = std::tuple<int, int, int>;
    // The first four warnings of a code are kept as they are. The fifth entry is the summary, and
    // its count is the warnings past the fourth (6 - 4 = 2).
    EXPECT_EQ(Entries(), (std::vector<E>{E{2, 1000, 0}, E{2, 1000, 0}, E{2, 1000, 0}, E{2, 1000, 0},
                                         E{2, 1000, 2}}));
    EXPECT_EQ(ErrorLog().Get(1)->Text, "a");
    // Get counts from 1; the summary entry at position 5 has empty text.
    EXPECT_EQ(ErrorLog().Get(5)->Text, "");
    EXPECT_TRUE(WarningOccurred());
    EXPECT_FALSE(ErrorOccurred());
}

TEST_F(ErrorLogTest, OtherCodesDoNotCountTowardsTheSummary) {
    for (int i = 0; i < 4; ++i) LogWarning(1000, "a");
    LogWarning(100, "b");
    LogWarning(1000, "c");
    using E = std::tuple<int, int, int>;
    // The code-100 warning in between does not reset code 1000's tally, so the fifth code-1000
    // warning still becomes a summary with count 1.
    EXPECT_EQ(Entries(), (std::vector<E>{E{2, 1000, 0}, E{2, 1000, 0}, E{2, 1000, 0}, E{2, 1000, 0},
                                         E{2, 100, 0}, E{2, 1000, 1}}));
}

TEST_F(ErrorLogTest, LogErrorRecordsAndRaisesTheAbortMarker) {
    try {
        LogError(1000, "Error loading file x.jpg");
        // Reached only if LogError returns instead of throwing.
        FAIL() << "LogError returned";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "x");
        EXPECT_TRUE(IsAbort(e));
    }
    EXPECT_TRUE(ErrorOccurred());
    ASSERT_EQ(ErrorLog().Count(), 1);
    EXPECT_EQ(ErrorLog().Get(1)->Kind, ekError);
    EXPECT_FALSE(IsAbort(std::runtime_error("y")));
}

TEST_F(ErrorLogTest, ClearAndNotify) {
    ClearErrorLog(); // empty log: OnClear still runs
    EXPECT_EQ(clears, 1);
    ErrorLogNotify(); // nothing to report
    EXPECT_EQ(notifies, 0);

    LogWarning(1000, "w");
    ErrorLogNotify();
    EXPECT_EQ(notifies, 1);
    ClearErrorLog();
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(ErrorLog().Count(), 0);
    EXPECT_FALSE(WarningOccurred());
}

TEST_F(ErrorLogTest, ErrorTextAsksSourcesInOrder) {
    AddErrorTextSource([](int code) { return code == 1000 ? "An error occured" : ""; });
    // Never consulted for 1000, because the first source already gave non-empty text.
    AddErrorTextSource([](int code) { return code == 1000 ? "never asked" : ""; });
    EXPECT_EQ(ErrorText(1000), "An error occured");
    // When no source answers, code 0 and every other code get fixed fallback texts.
    EXPECT_EQ(ErrorText(0), "Generic error/warning.");
    EXPECT_EQ(ErrorText(7), "Error 7.");
    EXPECT_EQ(ErrorText(100), "Error 100.");
}
