/*
 * Runs one preset test over a working image and records each result as a JPEG and a report cell.
 * The constructor reserves "original.jpg" so that no preset result can take that name. Calls go
 * Begin, then AddOriginal, then TestPreset or Walk, then End and SaveReport. Each preset is
 * applied between BeginEffect and Revert, so every test starts from the same image. A preset that
 * fails to load is counted in failed_ and passed to OnPresetFailed.
 */
#include "PresetTest.h"

#include "../foundation/uError.h"
#include "../foundation/uStatus.h"
#include "Preset.h"
#include "uImage.h"

namespace lmd {

namespace fs = std::filesystem;

tPresetTest::tPresetTest(tWorkImage& work, fs::path folder, float mix, int jpegQuality)
    : work_(work), folder_(std::move(folder)), mix_(mix), quality_(jpegQuality) {
    imageNames_.insert("original.jpg");
    OnPresetFailed = [](const fs::path& file, int result) {
        LogWarning(ecApplication, PresetResultMessage(result, file.string()));
    };
}

std::string tPresetTest::UniqueImageName(const std::string& name) {
    std::string file = name + ".jpg";
    // insert reports false when the name is already taken, so "Blur" tries "Blur.jpg", then "Blur
    // (2).jpg", then "Blur (3).jpg", until one is new; the name it returns stays reserved.
    for (int n = 2; !imageNames_.insert(file).second; ++n)
        file = name + " (" + std::to_string(n) + ").jpg";
    return file;
}

void tPresetTest::Begin() {
    report_.Begin();
}

void tPresetTest::SaveImage(const std::string& file) {
    const fs::path path = folder_ / file;
    // The test pictures are for comparing presets: they carry the colour profile, but not the
    // photo's EXIF and XMP (date, camera, place).
    tSaveOptions options;
    options.Quality = quality_;
    options.KeepExifXmp = false;
    work_.SaveToFile(path, options);
    written_.push_back(path);
    ShowStatus("Saved " + file, 100);
}

void tPresetTest::AddOriginal() {
    SaveImage("original.jpg");
    report_.AddCell("Original (" + std::to_string(work_.Width()) + "x" +
                        std::to_string(work_.Height()) + ")",
                    "original.jpg", work_.Width());
}

void tPresetTest::TestPreset(const fs::path& file) {
    const std::string name = PresetDisplayName(file);
    tPresetFile preset;
    const int result = preset.LoadFromFile(file);
    if (result != prOk) {
        ++failed_;
        // The constructor installs a logging handler, but a caller may replace or clear it; when
        // it is cleared, failures are only counted.
        if (OnPresetFailed) OnPresetFailed(file, result);
        return;
    }
    work_.BeginEffect();
    try {
        ShowStatus("Applying Fx: " + name, 1000);
        {
            tProcessScope process("Applying Fx: " + name);
            work_.ApplyPreset(preset, mix_);
        }
        const std::string image = UniqueImageName(name);
        SaveImage(image);
        report_.AddCell(name, image, work_.Width());
        if (OnResult) OnResult();
    } catch (...) {
        // Reverts here too and rethrows, so the image and its history return to the BeginEffect
        // snapshot whether applying or saving failed.
        work_.Revert();
        throw;
    }
    work_.Revert();
}

void tPresetTest::Walk(const fs::path& node, const std::function<bool()>& cancelled) {
    WalkPresetTree(node, cancelled, [this](const fs::path& file) { TestPreset(file); });
}

void tPresetTest::End() {
    report_.End();
}

fs::path tPresetTest::SaveReport() const {
    const fs::path path = folder_ / "test.html";
    report_.Save(path);
    return path;
}

} // namespace lmd
