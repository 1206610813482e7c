// The preset test's report, the walk over a presets folder in tree order, the test run that
// applies, saves and reverts each preset, and the default presets shipped with the program.
#include "engine/Invocation.h"
#include "engine/Preset.h"
#include "engine/PresetReport.h"
#include "engine/PresetTest.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "foundation/Files.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

using namespace lmd;
namespace fs = std::filesystem;

namespace {

using tLines = std::vector<std::string>;

tLines CellLines(const std::string& caption, const std::string& src) {
    return {"<td>",
            "<table>",
            "<tr><td>" + caption + "</td></tr>",
            "<tr><td><img src=\"" + src + "\"></td></tr>",
            "</table>",
            "</td>"};
}

// Cells per table row, read back from the report's lines.
std::vector<int> CellsPerRow(const tLines& lines) {
    std::vector<int> rows;
    for (const std::string& line : lines) {
        if (line == "<tr>") rows.push_back(0);
        if (line == "<td>") ++rows.back();
    }
    return rows;
}

class PresetFolderTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        test::Registered();
        dir = fs::temp_directory_path() /
              ("lmd_preset_report_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ClearErrorLog();
        ClearStock();
    }
    void TearDown() override {
        ClearErrorLog();
        ClearStock();
        fs::remove_all(dir);
    }
    fs::path Write(const fs::path& rel, const std::string& bytes) {
        const fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path Preset(const fs::path& rel, const std::string& lines) {
        return Write(rel, std::string(kPresetMagic) + "\r\n" + lines);
    }
};

} // namespace

TEST(PresetReport, TwoPresetsOnA400PixelImage) {
    tPresetReport r;
    r.Begin();
    r.AddCell("Original (400x300)", "original.jpg", 400);
    r.AddCell("Warm", "Warm.jpg", 400);
    r.AddCell("Cold", "Cold.jpg", 400);
    r.End();
    tLines expected = {"<html><head></head><body>", "<table border=5>", "<tr>"};
    for (const auto& [caption, file] : {std::pair{"Original (400x300)", "original.jpg"},
                                        {"Warm", "Warm.jpg"},
                                        {"Cold", "Cold.jpg"}}) {
        const tLines cell = CellLines(caption, file);
        expected.insert(expected.end(), cell.begin(), cell.end());
    }
    expected.insert(expected.end(), {"</tr>", "</table>", "</body></html>"});
    EXPECT_EQ(r.Lines(), expected);

    std::string text;
    for (const std::string& line : expected) text += line + "\r\n";
    EXPECT_EQ(r.Text(), text);
}

TEST(PresetReport, RowsFillUpTo1280Pixels) {
    struct Case {
        int width;
        int cells;
        std::vector<int> rows;
    } cases[] = {
        {400, 3, {3}},        // 0, 425, 850: all fit
        {400, 4, {3, 1}},     // 1275 + 400 > 1280
        {600, 3, {2, 1}},     // 625 + 600 = 1225 fits; 1250 + 600 does not
        {700, 3, {1, 1, 1}},  // 0 + 700 fits, 725 + 700 > 1280
        {1280, 2, {1, 1}},    // exactly the limit fits on an empty row
        {1300, 3, {1, 1, 1}}, // wider than a row: every cell alone
    };
    for (const Case& c : cases) {
        tPresetReport r;
        r.Begin();
        for (int i = 0; i < c.cells; ++i) r.AddCell("P", "P.jpg", c.width);
        r.End();
        EXPECT_EQ(CellsPerRow(r.Lines()), c.rows) << "width " << c.width;
        // Every row opened is closed before the table ends.
        const auto count = [&](const char* s) {
            return std::count(r.Lines().begin(), r.Lines().end(), std::string(s));
        };
        EXPECT_EQ(count("<tr>"), count("</tr>")) << "width " << c.width;
        EXPECT_EQ(r.Lines().back(), "</body></html>");
    }
}

TEST(PresetReport, EmptyReportHasNoRow) {
    tPresetReport r;
    r.Begin();
    r.End();
    EXPECT_EQ(r.Lines(), (tLines{"<html><head></head><body>", "<table border=5>", "</table>",
                                 "</body></html>"}));
}

TEST(PresetReport, NamesAreEscapedAndReferencesEncoded) {
    struct Case {
        const char* name;
        const char* caption; // as written into the page
        const char* src;
    } cases[] = {
        {"Warm", "Warm", "Warm.jpg"},
        {"b-w_2.x~", "b-w_2.x~", "b-w_2.x~.jpg"},
        {"a<b", "a&lt;b", "a%3Cb.jpg"},
        {"Salt & pepper", "Salt &amp; pepper", "Salt%20%26%20pepper.jpg"},
        {"\"quoted\"", "&quot;quoted&quot;", "%22quoted%22.jpg"},
        {"it's", "it&#39;s", "it%27s.jpg"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
         "%3Cscript%3Ealert%281%29%3C%2Fscript%3E.jpg"},
        {"100% #1?", "100% #1?", "100%25%20%231%3F.jpg"},
        {"Caf\xC3\xA9", "Caf&#233;", "Caf%C3%A9.jpg"},
        {"\xF0\x9F\x8C\x9F", "&#127775;", "%F0%9F%8C%9F.jpg"},
        {"bad\xFFutf", "bad&#65533;utf", "bad%FFutf.jpg"},
    };
    for (const Case& c : cases) {
        tPresetReport r;
        r.Begin();
        r.AddCell(c.name, std::string(c.name) + ".jpg", 100);
        r.End();
        const tLines cell = CellLines(c.caption, c.src);
        const tLines& lines = r.Lines();
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(tLines(lines.begin() + 3, lines.begin() + 9), cell) << c.name;
        // Whatever the name, the page stays plain ASCII with one tag pair per known line.
        for (const std::string& line : lines)
            for (char ch : line) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << c.name;
    }
}

TEST(PresetReport, SaveWritesTheTextAndReplacesAnOldPage) {
    const fs::path dir = fs::temp_directory_path() / ("lmd_report_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path page = dir / "test.html";
    std::ofstream(page) << "an older and much longer page that must disappear completely";
    tPresetReport r;
    r.Begin();
    r.AddCell("Warm", "Warm.jpg", 10);
    r.End();
    r.Save(page);
    EXPECT_EQ(ReadFileBytes(page), r.Text());
    fs::remove_all(dir);
}

TEST(PresetTree, NamesAndOrder) {
    EXPECT_TRUE(IsPresetFileName("a/Warm.lmx"));
    EXPECT_TRUE(IsPresetFileName("Warm.LMX"));
    EXPECT_FALSE(IsPresetFileName("Warm.lmx.txt"));
    EXPECT_FALSE(IsPresetFileName("lmx"));
    EXPECT_EQ(PresetDisplayName("x/Warm.lmx"), "Warm");
    EXPECT_EQ(PresetDisplayName("x/Warm.LMX"), "Warm");
    EXPECT_EQ(PresetDisplayName("x/a.b.lmx"), "a.b");
    EXPECT_EQ(PresetDisplayName("x/notes.txt"), "notes.txt");

    // Folders before files; letter case ignored; numbers by value.
    EXPECT_TRUE(PresetTreeLess("zeta", true, "alpha", false));
    EXPECT_FALSE(PresetTreeLess("alpha", false, "zeta", true));
    EXPECT_TRUE(PresetTreeLess("apple", false, "Banana", false));
    EXPECT_TRUE(PresetTreeLess("Glow 2", false, "Glow 10", false));
    EXPECT_TRUE(PresetTreeLess("Glow 9.lmx", false, "glow 10.lmx", false));
    EXPECT_FALSE(PresetTreeLess("b", false, "b", false));
    // Names that differ only in case still get one fixed order.
    EXPECT_NE(PresetTreeLess("Warm", false, "warm", false),
              PresetTreeLess("warm", false, "Warm", false));
    EXPECT_TRUE(PresetTreeHidden(".cache"));
    EXPECT_FALSE(PresetTreeHidden("Warm.lmx"));
}

TEST_F(PresetFolderTest, ChildrenInTreeOrderWithoutHiddenEntriesFollowingLinks) {
    Write("b.lmx", "");
    Write("A.lmx", "");
    Write("Preset 10.lmx", "");
    Write("Preset 9.lmx", "");
    Write("notes.txt", "");
    Write(".hidden.lmx", "");
    Write("zoo/x.lmx", "");
    Write("Alpha/y.lmx", "");
    fs::create_directories(dir / ".trash");
    fs::create_symlink(dir / "A.lmx", dir / "link.lmx");
    fs::create_directory_symlink(dir / "zoo", dir / "linked folder");
    fs::create_symlink(dir / "gone.lmx", dir / "broken.lmx");

    std::vector<std::string> names;
    std::vector<bool> folders;
    for (const tPresetTreeEntry& e : PresetTreeChildren(dir)) {
        names.push_back(e.Name);
        folders.push_back(e.Folder);
    }
    // Links count as what they point to; a broken link is left out.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Alpha", "linked folder", "zoo", "A.lmx", "b.lmx",
                                        "link.lmx", "notes.txt", "Preset 9.lmx", "Preset 10.lmx"}));
    EXPECT_EQ(folders,
              (std::vector<bool>{true, true, true, false, false, false, false, false, false}));
    EXPECT_TRUE(PresetTreeChildren(dir / "missing").empty());
}

TEST_F(PresetFolderTest, WalkVisitsPresetsInTreeOrderAndStopsWhenCancelled) {
    Write("Warm.lmx", "");
    Write("cold.LMX", "");
    Write("readme.txt", "");
    Write("Sub/Deep.lmx", "");
    Write("Sub/Inner/Deeper.lmx", "");
    Write("Empty/.keep", "");

    std::vector<std::string> visited;
    int asked = 0;
    auto visit = [&](const fs::path& p) { visited.push_back(fs::relative(p, dir).string()); };
    WalkPresetTree(
        dir, [&] { return ++asked, false; }, visit);
    EXPECT_EQ(visited, (std::vector<std::string>{"Sub/Inner/Deeper.lmx", "Sub/Deep.lmx", "cold.LMX",
                                                 "Warm.lmx"}));
    // Asked once before every item of the tree: the root, Empty, Sub, Inner, Deeper, Deep,
    // cold, readme, Warm.
    EXPECT_EQ(asked, 9);

    // Cancelled once two presets are done: the walk goes no further.
    visited.clear();
    WalkPresetTree(
        dir, [&] { return visited.size() >= 2; }, visit);
    EXPECT_EQ(visited, (std::vector<std::string>{"Sub/Inner/Deeper.lmx", "Sub/Deep.lmx"}));

    // A single preset file is walked as itself; a missing node gives nothing.
    visited.clear();
    WalkPresetTree(dir / "Warm.lmx", nullptr, visit);
    WalkPresetTree(dir / "missing", nullptr, visit);
    EXPECT_EQ(visited, (std::vector<std::string>{"Warm.lmx"}));
}

// A shared collection linked in is walked; a link back to a folder already entered (a loop)
// or a second link to the same collection is passed over, so every preset is visited once.
TEST_F(PresetFolderTest, WalkFollowsLinkedFoldersWithoutLooping) {
    Write("Own/Mine.lmx", "");
    const fs::path shared = dir.parent_path() / (dir.filename().string() + "-shared");
    fs::create_directories(shared / "Inner");
    std::ofstream(shared / "Theirs.lmx") << "";
    std::ofstream(shared / "Inner" / "Deep.lmx") << "";
    fs::create_directory_symlink(shared, dir / "Linked");
    fs::create_directory_symlink(shared, dir / "Own" / "Again");
    fs::create_directory_symlink(dir, shared / "Inner" / "Back to the top");

    std::vector<std::string> visited;
    WalkPresetTree(dir, nullptr, [&](const fs::path& p) {
        visited.push_back(p.lexically_relative(dir).string());
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"Linked/Inner/Deep.lmx", "Linked/Theirs.lmx",
                                                 "Own/Mine.lmx"}));
    fs::remove_all(shared);
}

TEST_F(PresetFolderTest, TestRunSavesEachResultAndRevertsIt) {
    Preset("Warm.lmx", "//warm\r\nNegative,x1\r\n");
    Preset("Cold.lmx", "GreyScale,x1\r\n");
    Preset("Sub/Deep.lmx", "Negative,x1\r\nSaturation,x1,d0\r\n");
    Write("Broken.lmx", "not a preset\r\n");
    Preset("Bad line.lmx", "Negative,x1\r\nNoSuchEffect,x1\r\n");
    Write("notes.txt", "Lumenade FX Preset\r\nNegative,x1\r\n");
    const fs::path out = dir / "out";
    fs::create_directories(out);

    tWorkImage work;
    work.SetImage(test::RandomImage(40, 30, 3, 7, 0.0f, 1.0f));
    ASSERT_TRUE(work.ApplyLine("Darken,x1"));
    const auto before = test::Clone(*work.Image());

    tPresetTest t(work, out, 1.0f, 90);
    int shown = 0;
    t.OnResult = [&] {
        ++shown;
        EXPECT_FALSE(test::SameBits(*work.Image(), *before)); // the preset's result is showing
    };
    {
        // As in the program, the whole test is one process, so its warnings stay logged.
        tProcessScope process("Please wait... ESC to cancel");
        t.Begin();
        t.AddOriginal();
        t.Walk(dir, nullptr);
        t.End();
    }
    const fs::path page = t.SaveReport();

    // Files: the original, then the presets in tree order.
    std::vector<std::string> written;
    for (const fs::path& p : t.Written()) written.push_back(p.filename().string());
    EXPECT_EQ(written,
              (std::vector<std::string>{"original.jpg", "Deep.jpg", "Cold.jpg", "Warm.jpg"}));
    for (const char* f : {"original.jpg", "Deep.jpg", "Cold.jpg", "Warm.jpg", "test.html"})
        EXPECT_TRUE(fs::is_regular_file(out / f)) << f;
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(CellsPerRow(t.Report().Lines()), (std::vector<int>{4}));
    EXPECT_EQ(ReadFileBytes(page), t.Report().Text());
    EXPECT_NE(t.Report().Text().find("<tr><td>Original (40x30)</td></tr>"), std::string::npos);

    // Two presets could not be used; each left a warning with its path and the test went on.
    EXPECT_EQ(t.FailedCount(), 2);
    std::set<std::string> warnings;
    for (const auto& e : ErrorLog()) {
        EXPECT_EQ(e->Kind, ekWarning);
        EXPECT_EQ(e->Code, ecApplication);
        warnings.insert(e->Text);
    }
    EXPECT_EQ(warnings,
              (std::set<std::string>{"Error parsing lmx: " + (dir / "Bad line.lmx").string(),
                                     "Not a valid lmx: " + (dir / "Broken.lmx").string()}));

    // The image, its history and the stock are as before the test.
    EXPECT_TRUE(test::SameBits(*work.Image(), *before));
    EXPECT_FALSE(work.HasSnapshot());
    ASSERT_EQ(work.HistoryCount(), 1);
    EXPECT_EQ(InvocationText(*work.HistoryItem(1)), "Darken,x1");
    EXPECT_EQ(StockCount(), 0);
}

// Every result gets a file of its own: a preset named "original" does not overwrite the
// unchanged image, and presets of one name in two folders do not share one picture.
TEST_F(PresetFolderTest, TestRunGivesEveryResultItsOwnFile) {
    Preset("A/Warm.lmx", "Negative,x1\r\n");
    Preset("B/Warm.lmx", "GreyScale,x1\r\n");
    Preset("original.lmx", "Darken,x1\r\n");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    tWorkImage work;
    work.SetImage(test::RandomImage(40, 30, 3, 7, 0.0f, 1.0f));
    tPresetTest t(work, out, 1.0f, 100);
    t.Begin();
    t.AddOriginal();
    t.Walk(dir, nullptr);
    t.End();

    std::vector<std::string> written;
    std::set<std::string> contents;
    for (const fs::path& p : t.Written()) {
        written.push_back(p.filename().string());
        contents.insert(ReadFileBytes(p));
    }
    EXPECT_EQ(written, (std::vector<std::string>{"original.jpg", "Warm.jpg", "Warm (2).jpg",
                                                 "original (2).jpg"}));
    EXPECT_EQ(contents.size(), 4u) << "four different pictures";
    // The captions keep the presets' names; each cell shows its own file.
    const std::string page = t.Report().Text();
    for (const char* cell :
         {">Warm<", "Warm.jpg", "Warm%20%282%29.jpg", ">original<", "original%20%282%29.jpg"})
        EXPECT_NE(page.find(cell), std::string::npos) << cell;
}

TEST_F(PresetFolderTest, TestRunWithAMixKeepsTheStockAsItWas) {
    Preset("Negative.lmx", "Negative,x1\r\n");
    tWorkImage work;
    work.SetImage(test::RandomImage(8, 8, 3, 3, 0.0f, 1.0f));
    ASSERT_TRUE(work.ApplyLine("SaveToStock,x1"));
    tPresetTest t(work, dir, 0.5f, 90);
    t.Begin();
    t.Walk(dir / "Negative.lmx", nullptr);
    t.End();
    EXPECT_EQ(StockCount(), 1);
    EXPECT_EQ(work.HistoryCount(), 1);
    EXPECT_EQ(CellsPerRow(t.Report().Lines()), (std::vector<int>{1}));
}

TEST_F(PresetFolderTest, ASaveThatFailsStillRevertsThePreset) {
    Preset("Negative.lmx", "Negative,x1\r\n");
    tWorkImage work;
    work.SetImage(test::RandomImage(8, 8, 3, 5, 0.0f, 1.0f));
    const auto before = test::Clone(*work.Image());
    tPresetTest t(work, dir / "no such folder", 1.0f, 90);
    t.Begin();
    EXPECT_ANY_THROW(t.TestPreset(dir / "Negative.lmx"));
    EXPECT_TRUE(test::SameBits(*work.Image(), *before));
    EXPECT_FALSE(work.HasSnapshot());
    EXPECT_EQ(work.HistoryCount(), 0);
    EXPECT_EQ(CellsPerRow(t.Report().Lines()), std::vector<int>{});
}

// ---- the presets shipped in data/defpresets

namespace {

struct tShipped {
    fs::path Path;
    std::vector<std::string> Comments;
};

std::vector<tShipped> ShippedPresets() {
    std::vector<tShipped> list;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(LUMENADE_DATA) / "defpresets")) {
        if (!e.is_regular_file()) continue;
        tShipped p{e.path(), {}};
        const std::vector<std::string> lines = DecodeTextLines(ReadFileBytes(e.path()));
        for (const std::string& line : lines)
            if (line.size() >= 2 && line.compare(0, 2, "//") == 0)
                p.Comments.push_back(line.substr(2));
        list.push_back(std::move(p));
    }
    return list;
}

} // namespace

TEST(DefaultPresets, EveryOneIsACommentedPresetInTheWritersFormat) {
    test::Registered();
    const std::vector<tShipped> shipped = ShippedPresets();
    std::set<fs::path> folders;
    for (const tShipped& p : shipped) {
        SCOPED_TRACE(p.Path.string());
        EXPECT_TRUE(IsPresetFileName(p.Path));
        folders.insert(p.Path.parent_path());
        tPresetFile preset;
        ASSERT_EQ(preset.LoadFromFile(p.Path), prOk);
        EXPECT_GT(preset.Lines.Count(), 0);
        // What it does and which photos it suits.
        EXPECT_GE(p.Comments.size(), 2u);
        // Byte for byte what the program's own writer makes of the same comments and lines.
        std::vector<const tEffect*> lines;
        for (const auto& e : preset.Lines) lines.push_back(e.get());
        EXPECT_EQ(ReadFileBytes(p.Path), PresetFileBytes(p.Comments, lines));
    }
    EXPECT_GE(shipped.size(), 30u);
    EXPECT_GE(folders.size(), 5u);
}

TEST(DefaultPresets, EachChangesTheSampleImageAndLeavesTheStockEmpty) {
    test::Registered();
    ClearStock();
    tWorkImage sample;
    sample.LoadFromFile(fs::path(LUMENADE_DATA) / "default.jpg");
    EXPECT_EQ(sample.Width(), 600);
    EXPECT_EQ(sample.Height(), 400);
    for (const tShipped& p : ShippedPresets()) {
        SCOPED_TRACE(p.Path.string());
        tPresetFile preset;
        ASSERT_EQ(preset.LoadFromFile(p.Path), prOk);
        tWorkImage work;
        work.SetImage(test::Clone(*sample.Image()));
        work.ApplyPreset(preset, 1.0f);
        EXPECT_FALSE(test::SameBits(*work.Image(), *sample.Image()));
        // Presets that store a copy to mix with delete it again.
        EXPECT_EQ(StockCount(), 0);
        // A result that is not all black or all white, and holds no NaN.
        double sum = 0;
        const tChannelImage& img = *work.Image();
        for (int c = 1; c <= 3; ++c)
            for (size_t i = 0; i < img.PixelCount(); ++i) {
                ASSERT_FALSE(std::isnan(img.Channel(c)[i]));
                sum += std::clamp(img.Channel(c)[i], 0.0f, 1.0f);
            }
        const double mean = sum / (3.0 * static_cast<double>(img.PixelCount()));
        EXPECT_GT(mean, 0.1);
        EXPECT_LT(mean, 0.98);
    }
}
