/*
 * Builds the default Apply job of an effect page: its lines are gathered and parsed on the
 * interface thread, then run in order later on the working image.
 */
#include "EffectPage.h"
#include "engine/Invocation.h"

#include "engine/Stock.h"
#include "engine/uEffect.h"
#include "engine/uImage.h"
#include "foundation/Progress.h"

namespace lmd {

tApplyJob TEffectPage::PrepareApply() {
    std::vector<std::string> lines;
    BuildAndRun([&lines](const std::string& line) {
        if (!ParseInvocation(line)) return false;
        lines.push_back(line);
        return true;
    });
    tApplyJob job;
    if (lines.empty()) return job;
    job.ChangesStockEntries = LinesChangeStockEntries(lines);
    // The lines are captured by copy, so the job keeps them after this call returns.
    job.Run = [lines](tWorkImage& work) {
        const auto count = static_cast<int64_t>(lines.size());
        for (int64_t i = 0; i < count; ++i) {
            const tProgressPart part(i, count);
            // A line that fails ends the job.
            if (!work.ApplyLine(lines[static_cast<size_t>(i)])) return;
        }
    };
    return job;
}

} // namespace lmd
