/*
 * Turns argv into a tCliOptions. argv[1] is the command word, and each later argument is an option
 * checked against that command's set in AllowedOptions, or a positional argument. Flags only set a
 * boolean. Any other option takes the next argument as its value and checks its type and range.
 * Every option is also recorded in `given`, in the order typed. Any problem throws tUsageError, so
 * the caller gets an options object only when the whole command line was accepted.
 */
#include "CliOptions.h"
#include "engine/Invocation.h"

#include "engine/uEffect.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lmd::cli {

namespace {

// from_chars must consume the whole text, so "12x", " 12" and "+5" fail. A leading "-" is
// accepted, and a value outside long long fails through the error code.
bool ParseInt64(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    auto res = std::from_chars(text.data(), end, value);
    return res.ec == std::errc() && res.ptr == end && !text.empty();
}

// ParseCommandLine tests this before it reads a value, so every allowed option not listed here
// takes one.
bool IsFlag(const std::string& option) {
    return option == "--history" || option == "--progress" || option == "--skip-existing" ||
           option == "--strip-metadata";
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

} // namespace

const std::vector<std::string>& Commands() {
    // A function-local static built on first use. The returned reference stays valid for the whole
    // program.
    static const std::vector<std::string> commands{"apply", "preset", "batch", "test-presets",
                                                   "parse", "list",   "help"};
    return commands;
}

// Which options each command accepts.
const std::set<std::string>& AllowedOptions(const std::string& command) {
    static const std::set<std::string> apply{"--seed", "--quality", "--history", "--strip-metadata",
                                             "--progress"};
    static const std::set<std::string> preset{"--seed",    "--quality",        "--mix",
                                              "--history", "--strip-metadata", "--progress"};
    static const std::set<std::string> batch{
        "--seed", "--quality", "--mix",      "--preset",        "--out",
        "--jobs", "--format",  "--progress", "--skip-existing", "--strip-metadata"};
    static const std::set<std::string> test{"--quality", "--mix", "--progress"};
    // parse, list, help and --version get this empty set, so any option given to them is rejected,
    // except -h/--help, which is handled before the lookup.
    static const std::set<std::string> none;
    if (command == "apply") return apply;
    if (command == "preset") return preset;
    if (command == "batch") return batch;
    if (command == "test-presets") return test;
    return none;
}

tCliOptions ParseCommandLine(int argc, char** argv) {
    tCliOptions o;
    if (argc < 2) throw tUsageError{"no command given"};
    o.command = argv[1];
    // -h and --help as the command word become "help", the same as typing the word.
    if (IsHelp(o.command)) o.command = "help";
    const std::vector<std::string>& commands = Commands();
    // "--version" is not in Commands() but is let through as its own command word. Its allowed set
    // is empty, so any option after it fails.
    if (o.command != "--version" &&
        std::find(commands.begin(), commands.end(), o.command) == commands.end())
        throw tUsageError{"unknown command: " + o.command};
    const std::set<std::string>& allowed = AllowedOptions(o.command);
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && IsHelp(arg)) { // never a valid line either, so parse takes it too
            o.help = true;
            continue;
        }
        // Lines given to parse may start with "-".
        if (optionsEnded || o.command == "parse" || arg.size() < 2 || arg[0] != '-') {
            o.args.push_back(arg);
            continue;
        }
        if (arg == "--") {
            // After "--" everything is positional, even "--help".
            optionsEnded = true;
            continue;
        }
        if (!allowed.count(arg)) throw tUsageError{"unknown option for " + o.command + ": " + arg};
        if (IsFlag(arg)) {
            o.history |= arg == "--history";
            o.progress |= arg == "--progress";
            o.skipExisting |= arg == "--skip-existing";
            o.stripMetadata |= arg == "--strip-metadata";
            o.given.push_back({arg});
            continue;
        }
        if (i + 1 >= argc) throw tUsageError{arg + " needs a value"};
        // The value is taken as it is even when it starts with "-", so "--preset --out" sets the
        // preset to "--out".
        const std::string value = argv[++i];
        o.given.push_back({arg, value});
        long long n = 0;
        if (arg == "--seed") {
            // The range covers both signed and unsigned 32-bit numbers. -1 casts to 4294967295, so
            // the two spellings give the same state.
            if (!ParseInt64(value, n) || n < -2147483648LL || n > 4294967295LL)
                throw tUsageError{"--seed needs an integer: " + value};
            o.seed = static_cast<uint32_t>(n); // a negative seed is the same 32-bit state
        } else if (arg == "--quality") {
            if (!ParseInt64(value, n) || n < 0 || n > 100)
                throw tUsageError{"--quality needs an integer 0 ... 100: " + value};
            o.quality = static_cast<int>(n);
        } else if (arg == "--mix") {
            double percent = 0;
            // !(percent >= 0) also rejects NaN, which fails every comparison. For example, "50"
            // gives 0.5f.
            if (!ParseRealText(value, percent) || !(percent >= 0) || percent > 100)
                throw tUsageError{"--mix needs a percent 0 ... 100: " + value};
            o.mix = static_cast<float>(percent / 100.0);
        } else if (arg == "--jobs") {
            if (!ParseInt64(value, n) || n < 1 || n > 1024)
                throw tUsageError{"--jobs needs an integer 1 ... 1024: " + value};
            o.jobs = static_cast<int>(n);
        } else if (arg == "--preset") {
            // A repeated --preset, --out or other value option keeps its last value, while `given`
            // keeps every occurrence.
            o.preset = value;
        } else if (arg == "--out") {
            o.outDir = value;
        } else if (arg == "--format") {
            static const std::set<std::string> formats{"jpg", "png", "tif", "webp", "bmp", "pfm"};
            if (!formats.count(value))
                throw tUsageError{"--format needs jpg, png, tif, webp, bmp or pfm: " + value};
            o.format = value;
        }
    }
    return o;
}

} // namespace lmd::cli
