// The commands of lumenade-cli. Each returns the exit status; failures of files, lines and
// presets are reported as one line on stderr and give status 2.
#pragma once

#include "CliOptions.h"

namespace lmd::cli {

// A failure that ends the command with status 2 after its message is printed.
struct tCliFailure {
    std::string message;
};

// A signal stopped the command's work on `input` (Ctrl+C): nothing unfinished was written, and
// the program ends with 128 + the signal's number.
struct tCliCancelled {
    std::string input;
};

int RunApply(const tCliOptions& o);
int RunPreset(const tCliOptions& o);
int RunTestPresets(const tCliOptions& o);
int RunParse(const tCliOptions& o);
int RunList(const tCliOptions& o);

} // namespace lmd::cli
