#include "CliOptions.h"

#include "engine/uEffect.h"

#include <charconv>
#include <cmath>
#include <set>

namespace lmd::cli {

namespace {

bool ParseInt64(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    auto res = std::from_chars(text.data(), end, value);
    return res.ec == std::errc() && res.ptr == end && !text.empty();
}

// Which options each command accepts.
const std::set<std::string>& AllowedOptions(const std::string& command) {
    static const std::set<std::string> apply{"--seed", "--quality", "--history",
                                             "--strip-metadata"};
    static const std::set<std::string> preset{"--seed", "--quality", "--mix", "--history",
                                              "--strip-metadata"};
    static const std::set<std::string> batch{"--seed", "--quality", "--mix",           "--preset",
                                             "--out",  "--format",  "--strip-metadata"};
    static const std::set<std::string> test{"--quality", "--mix"};
    static const std::set<std::string> none;
    if (command == "apply") return apply;
    if (command == "preset") return preset;
    if (command == "batch") return batch;
    if (command == "test-presets") return test;
    return none;
}

} // namespace

const char* UsageText() {
    return "Usage:\n"
           "  lumenade-cli apply  [--seed N] [--quality Q] [--history] [--strip-metadata] INPUT "
           "OUTPUT [LINE...]\n"
           "  lumenade-cli preset [--seed N] [--quality Q] [--mix PERCENT] [--history] "
           "[--strip-metadata] INPUT PRESET.lmx OUTPUT\n"
           "  lumenade-cli batch  [--seed N] [--quality Q] [--mix PERCENT] [--format EXT] "
           "[--strip-metadata] --preset P.lmx --out DIR INPUT...\n"
           "  lumenade-cli test-presets [--quality Q] [--mix PERCENT] FOLDER INPUT OUTDIR\n"
           "  lumenade-cli parse  LINE...\n"
           "  lumenade-cli list\n"
           "\n"
           "INPUT: JPEG, PNG, BMP, TIFF, WebP, HEIF/HEIC/AVIF or PFM. OUTPUT by extension:\n"
           ".jpg/.jpeg/.jpe/.jfif JPEG at quality Q (default 90), .png PNG, .tif/.tiff TIFF,\n"
           ".webp WebP at quality Q (lossless at 100), .pfm the exact float planes, any other\n"
           "name BMP. JPEG, PNG, TIFF and WebP outputs keep the input's EXIF, XMP and colour\n"
           "profile; --strip-metadata leaves out EXIF and XMP.\n"
           "apply without lines converts. batch writes DIR/<input name>.EXT for each input\n"
           "(--format: jpg, png, tif, webp, bmp or pfm; default jpg).\n"
           "test-presets applies every preset below FOLDER to INPUT and writes original.jpg,\n"
           "<preset name>.jpg for each and the page test.html showing them all into OUTDIR.\n"
           "--seed sets the random generator for repeatable noise and stars; --mix is the\n"
           "preset's effect percent (1 ... 100, default 100); --history prints the lines\n"
           "that made the result.\n"
           "Exit status: 0 done, 1 usage error, 2 a file, line or preset failed.\n";
}

tCliOptions ParseCommandLine(int argc, char** argv) {
    tCliOptions o;
    if (argc < 2) throw tUsageError{"no command given"};
    o.command = argv[1];
    static const std::set<std::string> commands{
        "apply", "preset", "batch", "test-presets", "parse", "list", "help", "--help", "-h"};
    if (!commands.count(o.command)) throw tUsageError{"unknown command: " + o.command};
    const std::set<std::string>& allowed = AllowedOptions(o.command);
    bool optionsEnded = o.command == "parse"; // lines may start with "-"
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            o.args.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!allowed.count(arg)) throw tUsageError{"unknown option for " + o.command + ": " + arg};
        if (arg == "--history") {
            o.history = true;
            continue;
        }
        if (arg == "--strip-metadata") {
            o.stripMetadata = true;
            continue;
        }
        if (i + 1 >= argc) throw tUsageError{arg + " needs a value"};
        const std::string value = argv[++i];
        long long n = 0;
        if (arg == "--seed") {
            if (!ParseInt64(value, n) || n < -2147483648LL || n > 4294967295LL)
                throw tUsageError{"--seed needs an integer: " + value};
            o.seed = static_cast<uint32_t>(n); // a negative seed is the same 32-bit state
        } else if (arg == "--quality") {
            if (!ParseInt64(value, n) || n < 0 || n > 100)
                throw tUsageError{"--quality needs an integer 0 ... 100: " + value};
            o.quality = static_cast<int>(n);
        } else if (arg == "--mix") {
            double percent = 0;
            if (!ParseRealText(value, percent) || !(percent >= 0) || percent > 100)
                throw tUsageError{"--mix needs a percent 0 ... 100: " + value};
            o.mix = static_cast<float>(percent / 100.0);
        } else if (arg == "--preset") {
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
