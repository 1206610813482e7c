// The preset test's HTML report and the walk over a presets folder.
//
// The report is a table of cells, each a caption above an image; a row holds as many cells as
// fit into 1280 pixels. Captions and image references come from file names, so they are
// escaped: a name with "<", "&" or a quote shows as text and cannot break the page. Names made
// of letters, digits and "-._~" come out unchanged.
//
// Tree order, shared by the Presets tab's tree and every walk: within a folder, sub-folders
// come first, then files; each group is sorted by name ignoring letter case, with runs of
// digits compared by their numeric value ("Glow 2" before "Glow 10"). Hidden entries (names
// starting with ".") are neither shown nor walked. Symbolic links are followed (a shared
// collection may be linked in); a walk remembers the real folders it entered, so a link back
// to a folder already walked is passed over and no walk loops.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lmd {

// ---- the report

// Text for HTML content and attribute values: "&", "<", ">", '"' and "'" become entity
// references and every non-ASCII character a numeric reference, so the page is plain ASCII
// and reads the same in every browser encoding. Malformed UTF-8 bytes become U+FFFD.
std::string HtmlEscape(std::string_view utf8);
// A file name as a relative URL: every byte other than A-Z, a-z, 0-9 and "-._~" is written
// as "%XX" (upper-case hex), so "#", "?", "%" and spaces reach the file they name.
std::string UrlEncodeFileName(std::string_view utf8);

class tPresetReport {
public:
    // Widest row in pixels; each cell takes the image width plus this gap.
    static constexpr int kRowLimit = 1280;
    static constexpr int kCellGap = 25;

    void Begin();
    // A cell with the caption above the image; imageWidth is the working image's width.
    void AddCell(const std::string& caption, const std::string& imageFile, int imageWidth);
    void End();

    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines, each followed by CR LF.
    std::string Text() const;
    // Writes Text() to the file, replacing it once the new one is complete.
    void Save(const std::filesystem::path& fileName) const;

private:
    std::vector<std::string> lines_;
    int rowWidth_ = 0;
    bool rowOpen_ = false;
};

// ---- the tree and the walk

// True when the extension, lower-cased, is ".lmx".
bool IsPresetFileName(const std::filesystem::path& path);
// The name a preset is shown and saved under: the file name without the ".lmx" extension.
std::string PresetDisplayName(const std::filesystem::path& path);
// Whether an entry of these names and kinds comes before the other in tree order.
bool PresetTreeLess(std::string_view nameA, bool folderA, std::string_view nameB, bool folderB);
// Whether an entry with this name is left out of the tree (hidden).
bool PresetTreeHidden(std::string_view name);

struct tPresetTreeEntry {
    std::filesystem::path Path;
    std::string Name; // file name, UTF-8
    bool Folder = false;
};
// The folders and plain files directly inside `folder`, in tree order; empty when it cannot
// be read.
std::vector<tPresetTreeEntry> PresetTreeChildren(const std::filesystem::path& folder);

// Walks `node` the way the preset test does: before every item `cancelled` is asked and the
// walk ends once it returns true; a plain file with the ".lmx" extension goes to `visit`; a
// folder's children are walked in tree order. Other files are passed over.
void WalkPresetTree(const std::filesystem::path& node, const std::function<bool()>& cancelled,
                    const std::function<void(const std::filesystem::path&)>& visit);

} // namespace lmd
