// Command-line parsing for lumenade-cli: the command word, options and positional arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lmd::cli {

struct tCliOptions {
    std::string command;
    std::optional<uint32_t> seed;
    int quality = 90;
    float mix = 1.0f; // the preset mix, percent / 100 as a float
    bool history = false;
    bool stripMetadata = false; // outputs carry the colour profile but no EXIF or XMP
    std::string preset;         // batch
    std::string outDir;         // batch
    std::string format = "jpg"; // batch: the outputs' extension
    std::vector<std::string> args;
};

// Thrown for anything the usage text explains: the caller prints it and exits with 1.
struct tUsageError {
    std::string message;
};

tCliOptions ParseCommandLine(int argc, char** argv);
const char* UsageText();

} // namespace lmd::cli
