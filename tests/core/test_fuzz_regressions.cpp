// Replays the fuzzers' seed inputs and every crash input they ever found, through the same
// entry points the fuzzers drive, so a fixed crash stays fixed without a fuzzing build.
#include "../fuzz/FuzzEntries.h"
#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(FuzzRegressions, SeedsAndKeptCrashesRunCleanly) {
    int inputs = 0;
    for (const std::string& target : lmd::fuzz::TargetNames()) {
        for (const fs::path& root : {fs::path(LUMENADE_FUZZ_SEEDS) / target,
                                     fs::path(LUMENADE_FIXTURES) / "fuzz" / target}) {
            if (!fs::is_directory(root)) continue;
            for (const auto& entry : fs::directory_iterator(root)) {
                if (!entry.is_regular_file()) continue;
                const std::string bytes = lmd::ReadFileBytes(entry.path());
                SCOPED_TRACE(entry.path().string());
                lmd::fuzz::RunTarget(target, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     bytes.size());
                ++inputs;
            }
        }
    }
    EXPECT_GT(inputs, 10);
}
