// lumenade-cli: the engine without a window, for batch work and scripting.
#include "CliBatch.h"
#include "CliCommands.h"
#include "CliHelp.h"
#include "CliSignals.h"

#include "effects/RegisterAll.h"
#include "foundation/Progress.h"
#include "foundation/Random.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

using namespace lmd;
using namespace lmd::cli;

namespace {

// --version, then help, then COMMAND --help are handled before the random state or any signal
// handler is set up, so printing help changes nothing else.
int Run(const tCliOptions& o) {
    if (o.command == "--version") {
        std::cout << VersionText();
        return 0;
    }
    if (o.command == "help") return RunHelp(o);
    if (o.help) {
        std::cout << CommandHelp(o.command);
        return 0;
    }
    // The random state is set before any command runs: from --seed when given, otherwise from the
    // clock.
    if (o.seed)
        SetRandomState(*o.seed);
    else
        RandomizeFromClock();
    // The commands that work on photos stop cleanly on Ctrl+C; the others end at once.
    if (o.command == "apply" || o.command == "preset" || o.command == "batch" ||
        o.command == "test-presets")
        InstallCancelHandlers();
    if (o.command == "apply") return RunApply(o);
    if (o.command == "preset") return RunPreset(o);
    if (o.command == "batch") return RunBatch(o);
    if (o.command == "test-presets") return RunTestPresets(o);
    if (o.command == "parse") return RunParse(o);
    if (o.command == "list") return RunList(o);
    throw tUsageError{"unknown command: " + o.command};
}

// What went to stdout must have arrived: a full disk or a closed pipe is a failure too.
bool StdoutWritten() {
    std::cout.flush();
    return std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Effects are registered before parsing, so every command, list included, sees the full
    // registry.
    RegisterAllEffects();
    int status = 0;
    try {
        status = Run(ParseCommandLine(argc, argv));
    } catch (const tUsageError& e) {
        // argv[1] is passed as typed, and UsageHint itself maps -h and --help.
        std::cerr << "lumenade-cli: " << e.message << '\n' << UsageHint(argc > 1 ? argv[1] : "");
        status = 1;
    } catch (const tCliFailure& f) {
        std::cerr << "lumenade-cli: " << f.message << '\n';
        status = 2;
    } catch (const tCliCancelled& c) {
        std::cerr << "lumenade-cli: " << c.input << ": cancelled\n";
        status = CancelledExitStatus();
    } catch (const tCancelled&) {
        std::cerr << "lumenade-cli: cancelled\n";
        status = CancelledExitStatus();
    } catch (const std::bad_alloc&) {
        std::cerr << "lumenade-cli: not enough memory\n";
        status = 2;
    } catch (const std::exception& e) {
        std::cerr << "lumenade-cli: " << e.what() << '\n';
        status = 2;
    }
    // Checked even after a failure. A write error turns success into status 2 and leaves an
    // earlier failure's status as it is.
    if (!StdoutWritten()) {
        std::cerr << "lumenade-cli: write error on standard output: " << std::strerror(errno)
                  << '\n';
        return status == 0 ? 2 : status;
    }
    return status;
}
