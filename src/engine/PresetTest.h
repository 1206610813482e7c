// The preset test: the unchanged image and then every preset of a folder tree, each applied to
// the working image, saved as a JPEG file and reverted, with an HTML page showing them all.
// The Presets tab and lumenade-cli share it, so both write the same files and the same page.
#pragma once

#include "PresetReport.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lmd {

class tWorkImage;

class tPresetTest {
public:
    // Images and the page go into `folder`; presets are applied with `mix` (0 ... 1) and the
    // images saved as JPEG with `jpegQuality`.
    tPresetTest(tWorkImage& work, std::filesystem::path folder, float mix, int jpegQuality);

    // A preset that is not one, cannot be read or does not parse (result 0, 1 or 2 of the
    // reader). By default its warning is logged with code 1000; the test goes on.
    std::function<void(const std::filesystem::path& file, int result)> OnPresetFailed;
    // A preset's result has been saved and entered in the report; the image still shows it.
    std::function<void()> OnResult;

    // The page's opening lines.
    void Begin();
    // Saves the image as "original.jpg" and adds its cell "Original (<width>x<height>)".
    void AddOriginal();
    // Applies one preset file, saves "<name>.jpg" and adds its cell; the image and its
    // history return to the state before, also when applying or saving fails. Every result
    // gets a file of its own: a name already taken ("original", or a preset of the same name
    // in another folder) gets " (2)", " (3)" ... before the extension; captions keep the name.
    void TestPreset(const std::filesystem::path& file);
    // Tests every preset below `node` in tree order; `cancelled` is asked before each item.
    void Walk(const std::filesystem::path& node, const std::function<bool()>& cancelled);
    // The page's closing lines.
    void End();
    // Writes the page as "test.html" into the folder and returns its path.
    std::filesystem::path SaveReport() const;

    const tPresetReport& Report() const { return report_; }
    tWorkImage& Work() { return work_; }
    const std::filesystem::path& Folder() const { return folder_; }
    int FailedCount() const { return failed_; }
    // Every image written, "original.jpg" first.
    const std::vector<std::filesystem::path>& Written() const { return written_; }

private:
    void SaveImage(const std::string& file);
    std::string UniqueImageName(const std::string& name);

    tWorkImage& work_;
    std::filesystem::path folder_;
    float mix_;
    int quality_;
    tPresetReport report_;
    int failed_ = 0;
    std::vector<std::filesystem::path> written_;
    std::set<std::string> imageNames_;
};

} // namespace lmd
