/*
 * Runs the command-line commands apply, preset, test-presets, parse and list. The image commands
 * load a photo through Load, which empties the stock first, run their effects inside a process
 * scope so progress is reported, then save. The engine's tCancelled passes through Load and Save
 * unchanged, and the commands turn it into tCliCancelled naming the input. Any other load or save
 * error becomes a tCliFailure carrying the path. Commands return 0, or 2 when some lines or
 * presets failed.
 */
#include "CliCommands.h"
#include "engine/Invocation.h"

#include "CliProgress.h"

#include "engine/Preset.h"
#include "engine/PresetReport.h"
#include "engine/PresetTest.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "foundation/Progress.h"
#include "foundation/uStatus.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

namespace lmd::cli {

namespace fs = std::filesystem;

namespace {

void Load(tWorkImage& work, const std::string& path) {
    ClearStock(); // a new document starts with an empty stock
    try {
        work.LoadFromFile(path);
    } catch (const tCancelled&) {
        throw;
    } catch (const std::exception& e) {
        throw tCliFailure{"Error loading file " + path + ": " + e.what()};
    }
}

void Save(const tWorkImage& work, const std::string& path, const tCliOptions& o) {
    tSaveOptions options;
    options.Quality = o.quality;
    options.AllowPfm = true;
    // PFM output is allowed, and EXIF/XMP metadata is kept unless stripping was asked for.
    options.KeepExifXmp = !o.stripMetadata;
    try {
        work.SaveToFile(path, options);
    } catch (const tCancelled&) {
        throw; // not a failure: the target was left as it was
    } catch (const std::exception& e) {
        throw tCliFailure{"Error saving file " + path + ": " + e.what()};
    }
}

void PrintHistory(const tWorkImage& work) {
    for (int n = 1; n <= work.HistoryCount(); ++n)
        std::cout << InvocationText(*work.HistoryItem(n)) << '\n';
}

// Any result other than prOk becomes a failure whose message names the file.
void LoadPreset(tPresetFile& preset, const std::string& path) {
    const int result = preset.LoadFromFile(path);
    if (result != prOk) throw tCliFailure{PresetResultMessage(result, path)};
}

void RunPresetOn(tWorkImage& work, const tPresetFile& preset, float mix) {
    // EndProcess runs on both the normal and the exception path, so each BeginProcess is paired
    // with an end before the error goes on.
    BeginProcess("Processing...");
    try {
        work.ApplyPreset(preset, mix);
    } catch (...) {
        EndProcess();
        throw;
    }
    EndProcess();
}

} // namespace

int RunApply(const tCliOptions& o) {
    if (o.args.size() < 2) throw tUsageError{"apply needs INPUT and OUTPUT"};
    std::vector<std::unique_ptr<tEffect>> lines;
    // Arguments after INPUT and OUTPUT are effect lines. All of them are parsed before the photo
    // is loaded, so a bad line fails without any image work.
    for (size_t i = 2; i < o.args.size(); ++i) {
        auto e = ParseInvocation(o.args[i]);
        if (!e) throw tCliFailure{"Invalid line: " + o.args[i]};
        lines.push_back(std::move(e));
    }
    const std::string& input = o.args[0];
    tProgressLine progress(o.progress, input);
    tWorkImage work;
    try {
        Load(work, input);
        {
            // One process for the whole run, each line its share of the percentage.
            const tProcessScope process("Processing...");
            for (size_t i = 0; i < lines.size(); ++i) {
                // For example, with four lines, index 2 reports its progress within the third
                // quarter of the percentage.
                const tProgressPart part(static_cast<int64_t>(i),
                                         static_cast<int64_t>(lines.size()));
                work.Apply(*lines[i]);
            }
        }
        Save(work, o.args[1], o);
    } catch (const tCancelled&) {
        throw tCliCancelled{input};
    }
    progress.Done();
    if (o.history) PrintHistory(work);
    return 0;
}

int RunPreset(const tCliOptions& o) {
    if (o.args.size() != 3) throw tUsageError{"preset needs INPUT, PRESET and OUTPUT"};
    tPresetFile preset;
    // The preset is loaded before the photo, so a bad preset fails before any image work.
    LoadPreset(preset, o.args[1]);
    const std::string& input = o.args[0];
    tProgressLine progress(o.progress, input);
    tWorkImage work;
    try {
        Load(work, input);
        RunPresetOn(work, preset, o.mix);
        Save(work, o.args[2], o);
    } catch (const tCancelled&) {
        throw tCliCancelled{input};
    }
    progress.Done();
    if (o.history) PrintHistory(work);
    return 0;
}

int RunTestPresets(const tCliOptions& o) {
    if (o.args.size() != 3) throw tUsageError{"test-presets needs FOLDER, INPUT and OUTDIR"};
    const fs::path folder = o.args[0];
    const fs::path outDir = o.args[2];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw tCliFailure{"Not a folder: " + folder.string()};
    const std::string& input = o.args[1];
    tProgressLine progress(o.progress, input);
    tWorkImage work;
    Load(work, input);
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec)) throw tCliFailure{"Cannot create folder " + outDir.string()};

    tPresetTest test(work, outDir, o.mix, o.quality);
    test.OnPresetFailed = [&progress](const fs::path& file, int result) {
        progress.Break();
        std::cerr << "lumenade-cli: " << PresetResultMessage(result, file.string()) << '\n';
    };
    // Each preset is its share of the percentage.
    int64_t count = 0;
    // This first walk only counts the presets, so the second walk can give each its share of the
    // percentage.
    WalkPresetTree(folder, nullptr, [&count](const fs::path&) { ++count; });
    test.Begin();
    // A file that cannot be written ends the walk, and so does Ctrl+C (the preset it stopped
    // is left out); the page still shows what was done.
    std::string failure;
    bool cancelled = false;
    try {
        test.AddOriginal();
        const tProcessScope process("Testing presets...");
        int64_t index = 0;
        WalkPresetTree(folder, nullptr, [&](const fs::path& file) {
            const tProgressPart part(index++, count);
            test.TestPreset(file);
        });
    } catch (const tCancelled&) {
        cancelled = true;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The report is finished and saved even after a cancel or a failure. Its paths are printed
    // before the exception is thrown.
    test.End();
    const fs::path page = test.SaveReport();
    // Ended before the paths, which may go to the same terminal.
    if (cancelled || !failure.empty())
        progress.Break();
    else
        progress.Done();
    for (const fs::path& image : test.Written()) std::cout << image.string() << '\n';
    std::cout << page.string() << '\n';
    if (cancelled) throw tCliCancelled{input};
    if (!failure.empty()) throw tCliFailure{failure};
    // Presets that failed to load were reported one by one; they make the exit status 2 even
    // though the page was written.
    return test.FailedCount() > 0 ? 2 : 0;
}

int RunParse(const tCliOptions& o) {
    int status = 0;
    for (const std::string& line : o.args) {
        // Each valid line is printed back through InvocationText. An invalid line sets status 2,
        // but the remaining lines are still handled.
        if (auto e = ParseInvocation(line)) {
            std::cout << InvocationText(*e) << '\n';
        } else {
            std::cout << "invalid: " << line << '\n';
            status = 2;
        }
    }
    return status;
}

int RunList(const tCliOptions&) {
    for (const auto& e : EffectRegistry()) {
        // Prints one line per registered effect: its name and ",x1", then its parameters after a
        // comma when it has any.
        std::cout << e->Name << ",x1";
        const std::string params = ParamsText(*e);
        if (!params.empty()) std::cout << ',' << params;
        std::cout << '\n';
    }
    return 0;
}

} // namespace lmd::cli
