/*
 * Checks how tPresetFile loads preset files: the magic first line, the encodings, comment lines
 * and the result codes. It also covers the UTF-16 bytes the writer produces, the rule that a
 * failed write keeps the old file, and the warning texts for each result code. The fixture gives
 * each process its own temporary folder, and Write puts the bytes of a test file into that folder.
 */
#include "engine/Invocation.h"
#include "engine/Preset.h"
#include "foundation/Files.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lmd;
namespace fs = std::filesystem;

namespace {

// Each ASCII character becomes one 16-bit unit after the byte order mark, high byte first when
// bigEndian is set. Non-ASCII text would not be encoded correctly.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) {
            out += '\0';
            out += c;
        } else {
            out += c;
            out += '\0';
        }
    }
    return out;
}

class PresetTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        test::Registered();
        // The process id keeps the folders of test processes that run at the same time apart.
        dir = fs::temp_directory_path() / ("lmd_preset_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }
};

} // namespace

// The magic line matches regardless of letter case but not with leading space. A single slash is
// not a comment. A line that fails, whether empty or naming an unknown effect, gives
// prParseFailed, yet the lines after it still load, as the expected counts show.
TEST_F(PresetTest, ResultCodesAndEncodings) {
    const std::string body =
        "Lumenade FX Preset\r\n//Warm soft glow\r\nSaturation,x1,d1.2\r\nNegative,x2\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        int lines;
    } cases[] = {
        {"plain utf-8", body, prOk, 2},
        {"utf-8 with mark", "\xEF\xBB\xBF" + body, prOk, 2},
        {"utf-16 le", Utf16(body, false), prOk, 2},
        {"utf-16 be", Utf16(body, true), prOk, 2},
        {"upper-case magic", "LUMENADE FX PRESET\nNegative\n", prOk, 1},
        {"magic with leading space", " Lumenade FX Preset\nNegative\n", prNotPreset, 0},
        {"empty file", "", prNotPreset, 0},
        {"only the magic line", "Lumenade FX Preset", prOk, 0},
        {"empty line after magic", "Lumenade FX Preset\n\nNegative\n", prParseFailed, 1},
        {"one slash", "Lumenade FX Preset\n/\n", prParseFailed, 0},
        {"empty comment", "Lumenade FX Preset\n//\n", prOk, 0},
        {"CR line ends", "Lumenade FX Preset\rBlur,x1,i5\r", prOk, 1},
        {"mixed breaks and U+2028", "Lumenade FX Preset\u2028Negative\n\rNegative\r\n",
         prParseFailed, 2},
        {"comments anywhere", "Lumenade FX Preset\nNegative\n//later\nDarken\n", prOk, 2},
        {"unknown effect", "Lumenade FX Preset\nSparkle,x1\nNegative\n", prParseFailed, 1},
        {"not a preset", "hello\nNegative\n", prNotPreset, 0},
    };
    // Every case rewrites the same p.lmx and loads it into a fresh tPresetFile.
    for (const Case& c : cases) {
        tPresetFile preset;
        EXPECT_EQ(preset.LoadFromFile(Write("p.lmx", c.bytes)), c.result) << c.name;
        EXPECT_EQ(preset.Lines.Count(), c.lines) << c.name;
    }
}

TEST_F(PresetTest, MissingFileOrFolderFailsToRead) {
    tPresetFile preset;
    EXPECT_EQ(preset.LoadFromFile(dir / "missing.lmx"), prReadFailed);
    // A folder cannot be read as a file, so it gives prReadFailed like a missing file.
    EXPECT_EQ(preset.LoadFromFile(dir), prReadFailed);
}

TEST_F(PresetTest, LinesKeepFileOrderAndRepeatCounts) {
    tPresetFile preset;
    ASSERT_EQ(
        preset.LoadFromFile(Write("a.lmx", "Lumenade FX Preset\nNegative,x2\nBlur,x1,i10,i0\n")),
        prOk);
    ASSERT_EQ(preset.Lines.Count(), 2);
    EXPECT_EQ(InvocationText(*preset.Lines.Get(1)), "Negative,x2");
    EXPECT_EQ(InvocationText(*preset.Lines.Get(2)), "Blur,x1,i10,i0");
}

// The writer emits UTF-16 little-endian with a byte order mark and CRLF line ends. An empty
// comment is written as a bare //.
TEST_F(PresetTest, WriterProducesUtf16WithCrLfAndReadsBack) {
    auto neg = ParseInvocation("Negative,x2");
    ASSERT_TRUE(neg);
    const std::string bytes = PresetFileBytes({"a", ""}, {neg.get()});
    EXPECT_EQ(bytes, Utf16("Lumenade FX Preset\r\n//a\r\n//\r\nNegative,x2\r\n", false));

    const fs::path file = dir / "out.lmx";
    WritePresetFile(file, {"Grün ☀"}, {neg.get()});
    tPresetFile preset;
    EXPECT_EQ(preset.LoadFromFile(file), prOk);
    // Decoding yields UTF-8 lines: the magic, the comment and the effect line.
    const std::vector<std::string> lines = DecodeTextLines(ReadFileBytes(file));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "//Grün ☀");
}

// With files capped at 8 bytes the write must fail part-way. The check shows the old bytes remain
// and no extra file is left behind. The limit ends with its scope, before the file is read back.
TEST_F(PresetTest, FailedWriteKeepsTheExistingPreset) {
    const fs::path file = Write("keep.lmx", "Lumenade FX Preset\nNegative\n");
    auto neg = ParseInvocation("Negative,x2");
    {
        test::FileSizeLimit limit(8); // the new file cannot be written completely
        EXPECT_THROW(WritePresetFile(file, {}, {neg.get()}), std::runtime_error);
    }
    EXPECT_EQ(ReadFileBytes(file), "Lumenade FX Preset\nNegative\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(PresetMessages, TheThreeWarnings) {
    EXPECT_EQ(PresetResultMessage(prNotPreset, "a.lmx"), "Not a valid lmx: a.lmx");
    EXPECT_EQ(PresetResultMessage(prReadFailed, "a.lmx"), "Error loading lmx: a.lmx");
    EXPECT_EQ(PresetResultMessage(prParseFailed, "a.lmx"), "Error parsing lmx: a.lmx");
    // prOk has no warning, so its message is empty.
    EXPECT_EQ(PresetResultMessage(prOk, "a.lmx"), "");
}
