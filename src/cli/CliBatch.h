// The batch command: one preset applied to many photos, several at once.
//
// Every photo runs as the preset command in a child process of this same program
// (/proc/self/exe), with the seed --seed + its position in the list (the first is 0). The engine
// keeps process-wide state (the random generator, the stock, the error log), so photos sharing
// one process could not run side by side without changing the core; separate processes keep
// each output exactly what the preset command writes for that photo, whatever the number of
// jobs, and a photo that crashes or runs out of memory takes no other photo with it.
#pragma once

#include "CliOptions.h"

namespace lmd::cli {

int RunBatch(const tCliOptions& o);

// The processor cores this process may run on.
int CoreCount();

} // namespace lmd::cli
