// Command-line parsing for lumenade-cli: the command word, options and positional arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lmd::cli {

struct tCliOptions {
    std::string command; // "help" for --help and -h, "--version" for the version
    bool help = false;   // COMMAND --help: show that command's help
    std::optional<uint32_t> seed;
    int quality = 90;
    float mix = 1.0f; // the preset mix, percent / 100 as a float
    bool history = false;
    bool stripMetadata = false; // outputs carry the colour profile but no EXIF or XMP
    std::string preset;         // batch
    std::string outDir;         // batch
    std::string format = "jpg"; // batch: the outputs' extension
    int jobs = 0;               // batch: photos at once; 0 is one per processor core
    bool progress = false;
    bool skipExisting = false;
    // Every option as given, each with its value when it takes one: batch hands the options
    // that concern a single photo on to the run of that photo.
    std::vector<std::vector<std::string>> given;
    std::vector<std::string> args;
};

// Thrown for anything the usage text explains: the caller prints it and exits with 1.
struct tUsageError {
    std::string message;
};

tCliOptions ParseCommandLine(int argc, char** argv);

// The commands, in the order the help lists them, and the options each accepts (besides
// --help, which every command takes).
const std::vector<std::string>& Commands();
const std::set<std::string>& AllowedOptions(const std::string& command);

} // namespace lmd::cli
