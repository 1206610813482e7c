// One libFuzzer target; FUZZ_TARGET names the entry it drives.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lmd::fuzz::RunTarget(FUZZ_TARGET, data, size);
    return 0;
}
