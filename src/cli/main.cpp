// lumenade-cli: the engine without a window, for batch work and scripting.
#include "CliCommands.h"

#include "effects/RegisterAll.h"
#include "foundation/uRandom.h"

#include <iostream>
#include <new>

using namespace lmd;
using namespace lmd::cli;

int main(int argc, char** argv) {
    RegisterAllEffects();
    try {
        const tCliOptions o = ParseCommandLine(argc, argv);
        if (o.command == "help" || o.command == "--help" || o.command == "-h") {
            std::cout << UsageText();
            return 0;
        }
        if (o.seed)
            SetRandomState(*o.seed);
        else
            RandomizeFromClock();
        if (o.command == "apply") return RunApply(o);
        if (o.command == "preset") return RunPreset(o);
        if (o.command == "batch") return RunBatch(o);
        if (o.command == "test-presets") return RunTestPresets(o);
        if (o.command == "parse") return RunParse(o);
        if (o.command == "list") return RunList(o);
        throw tUsageError{"unknown command: " + o.command};
    } catch (const tUsageError& e) {
        std::cerr << "lumenade-cli: " << e.message << "\n\n" << UsageText();
        return 1;
    } catch (const tCliFailure& f) {
        std::cerr << "lumenade-cli: " << f.message << '\n';
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "lumenade-cli: not enough memory\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "lumenade-cli: " << e.what() << '\n';
        return 2;
    }
}
