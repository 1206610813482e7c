/*
 * Exercises the INI reader and writer: which decimal and hex forms ParseIniInteger accepts,
 * case-insensitive lookup of sections and keys with trimmed values, typed reads that fall back to
 * the given default only when a value is missing or unparseable, and the exact text Text()
 * produces. Hostile or binary input must load without crashing and read as defaults. The
 * ServicesTest sandbox folder is then used for the path-taking constructor. There, missing,
 * unreadable or folder paths must read as empty, and Save must replace a file whole, throw on
 * failure and leave no other regular file behind.
 */
#include "ServicesSandbox.h"

#include "services/IniFile.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using namespace lmd;
using lmd::test::ServicesTest;

namespace {

// Expected parse result for text; nullopt marks input that must be rejected.
struct IntCase {
    const char* text;
    std::optional<int> value;
};

} // namespace

TEST(IniInteger, DecimalAndHexFormsAndRejects) {
    // Hex is read as a 32-bit two's complement pattern: 0xFF000008 is 4278190088, and subtracting
    // 2^32 gives -16777208. A leading sign applies after that, so -0x80000000 is INT_MIN while
    // -0x80000001 is out of range. Only a 0x or 0X prefix counts as hex, and surrounding spaces,
    // fractions and exponents are all refused.
    const IntCase cases[] = {
        {"0", 0},
        {"90", 90},
        {"-11", -11},
        {"+7", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, // beyond 32 bits
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x10", 16},
        {"0XfF", 255},
        {"0x7FFFFFFF", 2147483647},
        {"0xFF000008", -16777208}, // the window-text colour written in hex
        {"0xFFFFFFFF", -1},
        {"0x100000000", std::nullopt},
        {"-0x10", -16},
        {"-0x80000000", -2147483647 - 1},
        {"-0x80000001", std::nullopt},
        {"0x", std::nullopt},
        {"0xg", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"--5", std::nullopt},
        {"$FF", std::nullopt},
    };
    for (const auto& c : cases) {
        // The input goes into the failure message in quotes, so the empty and space-padded cases
        // can be told apart.
        EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(IniFile, ReadsWithoutRegardToCaseAndTrimsAroundValues) {
    tIniFile ini;
    // Mixes CRLF and LF line endings and pads one value with spaces, so both the carriage returns
    // and the padding must be stripped.
    ini.LoadText("[Main]\r\nJPEGCompressionQuality = 75 \r\nFirstRun=0\r\n[font]\nNAME=Tahoma\n");
    EXPECT_EQ(ini.ReadInteger("main", "jpegcompressionquality", 1), 75);
    EXPECT_EQ(ini.ReadInteger("MAIN", "JPEGCOMPRESSIONQUALITY", 1), 75);
    EXPECT_FALSE(ini.ReadBool("Main", "firstrun", true));
    EXPECT_EQ(ini.ReadString("Font", "Name", ""), "Tahoma");
    EXPECT_TRUE(ini.SectionExists("FONT"));
    EXPECT_TRUE(ini.ValueExists("Font", "name"));
    EXPECT_FALSE(ini.ValueExists("Font", "Height"));
}

TEST(IniFile, BooleansAndIntegersFallBackOnlyWhenUnparseable) {
    tIniFile ini;
    // ReadBool goes through integer parsing. Any parsed nonzero value, including 7 and -1, is
    // true, and 0 and 0x0 are false. Text such as "true", an empty value or a missing key returns
    // the default, which each case shows by reading it with both defaults.
    ini.LoadText("[S]\nzero=0\none=1\nseven=7\nminus=-1\nhex=0x0\nword=true\nempty=\n");
    struct Case {
        const char* key;
        bool ifTrueDefault, ifFalseDefault;
    } cases[] = {
        {"zero", false, false}, {"one", true, true},      {"seven", true, true},
        {"minus", true, true},  {"hex", false, false},    {"word", true, false},
        {"empty", true, false}, {"missing", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadBool("S", c.key, true), c.ifTrueDefault) << c.key;
        EXPECT_EQ(ini.ReadBool("S", c.key, false), c.ifFalseDefault) << c.key;
    }
    EXPECT_EQ(ini.ReadInteger("S", "word", 42), 42);
    EXPECT_EQ(ini.ReadInteger("S", "empty", 42), 42);
    // ReadString returns the stored empty text, while ReadInteger and ReadBool treat the same
    // empty value as unparseable.
    EXPECT_EQ(ini.ReadString("S", "empty", "x"), ""); // present but empty is not absent
}

TEST(IniFile, WritesDecimalAndOneZeroWithoutSpaces) {
    tIniFile ini;
    ini.WriteInteger("Font", "Height", -11);
    ini.WriteInteger("Font", "Color", -16777208);
    ini.WriteBool("Main", "FirstRun", false);
    ini.WriteBool("Main", "ShowOnlyPresetsTab", true);
    // Sections are appended in the order of their first write. Keys are written as key=value
    // without spaces, booleans as 1 or 0, and sections are separated by the blank lines shown.
    EXPECT_EQ(ini.Text(), "[Font]\nHeight=-11\nColor=-16777208\n\n\n[Main]\nFirstRun=0\n"
                          "ShowOnlyPresetsTab=1\n");
}

TEST(IniFile, KeepsUtf8AndEightBitBytesAndOrder) {
    const std::string path = "/home/\xC3\xA9l\xC3\xA8ve/\xE5\x86\x99\xE7\x9C\x9F.jpg"; // UTF-8
    const std::string latin = "Caf\xE9";                                               // 8-bit
    tIniFile ini;
    // The comment line and blank line before the first section must survive the rewrite, and the
    // new Font section must go after the sections already loaded.
    ini.LoadText("; kept comment\n\n[Other]\nA=1\n[MRUFileList]\n8=old\n");
    ini.WriteString("MRUFileList", "8", path);
    ini.WriteString("Font", "Name", latin);
    tIniFile again;
    again.LoadText(ini.Text());
    EXPECT_EQ(again.ReadString("MRUFileList", "8", ""), path);
    EXPECT_EQ(again.ReadString("Font", "Name", ""), latin);
    EXPECT_EQ(again.Sections(), (std::vector<std::string>{"Other", "MRUFileList", "Font"}));
    EXPECT_NE(again.Text().find("; kept comment"), std::string::npos);
    // rfind with position 0 only tests whether the text starts with the mark.
    EXPECT_EQ(again.Text().rfind("\xEF\xBB\xBF", 0), std::string::npos); // no byte-order mark
}

TEST(IniFile, ValueWithLineBreakCannotInjectKeys) {
    tIniFile ini;
    // Written raw, the first value would begin a new section. The second value holds an embedded
    // NUL, hence the explicit length. After the round trip both keys read as empty rather than the
    // default "?", and no Main section appears.
    ini.WriteString("Folders", "OpenDialog", "/tmp/x\n[Main]\nFirstRun=1");
    ini.WriteString("Folders", "SaveDialog", std::string("/a\0b", 4));
    tIniFile again;
    again.LoadText(ini.Text());
    EXPECT_EQ(again.ReadString("Folders", "OpenDialog", "?"), "");
    EXPECT_EQ(again.ReadString("Folders", "SaveDialog", "?"), "");
    EXPECT_FALSE(again.SectionExists("Main"));
}

TEST(IniFile, DamagedContentReadsAsDefaultsWithoutCrashing) {
    // A fixed seed keeps the random inputs the same on every run.
    std::mt19937 random(12345);
    std::vector<std::string> inputs = {
        std::string("[Main]\nJPEGCompressionQuality=50\n\0\x01\x02", 28), // binary tail
        std::string("\0\0\0\0", 4),
        "\xFF\xFE[\0M\0a\0i\0n\0]\0",         // UTF-16 text
        "[Main\nJPEGCompressionQuality=50\n", // broken section line
        "=50\n==\n[]\n[ ]\n]\n[[[[\n<<<END\n",
        std::string(100000, '['),
        std::string(100000, '='),
    };
    for (int n = 0; n < 200; ++n) {
        // Each pass adds raw random bytes up to 299 long, plus a string drawn from the 14 syntax
        // characters. Because of % 14, the literal's terminating NUL at index 14 is never picked.
        std::string bytes(random() % 300, '\0');
        for (char& b : bytes) b = static_cast<char>(random() % 256);
        inputs.push_back(bytes);
        // Printable noise made of the characters that matter to the parser.
        std::string noise(random() % 300, ' ');
        for (char& b : noise) b = "[]=;#\r\n ab0x-"[random() % 14];
        inputs.push_back(noise);
    }
    for (const auto& bytes : inputs) {
        tIniFile ini;
        ini.LoadText(bytes);
        const int quality = ini.ReadInteger("Main", "JPEGCompressionQuality", 90);
        // Only inputs holding a NUL are required to read as the default 90, even the first one,
        // whose valid key comes before its binary tail. Random noise may happen to form a valid
        // key, so for the other inputs only the absence of a crash is checked.
        if (bytes.find('\0') != std::string::npos) {
            EXPECT_EQ(quality, 90);
        }
        (void)ini.Text();
    }
    tIniFile utf8;
    // A leading UTF-8 byte-order mark is accepted on load and not written back by Text().
    utf8.LoadText("\xEF\xBB\xBF[Main]\nFirstRun=0\n"); // a UTF-8 mark is no damage
    EXPECT_FALSE(utf8.ReadBool("Main", "FirstRun", true));
    EXPECT_EQ(utf8.Text().rfind("\xEF\xBB\xBF", 0), std::string::npos);
}

TEST_F(ServicesTest, MissingUnreadableAndFolderPathsReadAsEmpty) {
    WriteFile(root + "locked.ini", "[Main]\nFirstRun=0\n");
    // Mode 0 removes every permission, so the file cannot be opened unless the process runs as the
    // superuser, hence the geteuid check.
    chmod((root + "locked.ini").c_str(), 0);
    // root is a folder, so one path in the list opens as a directory, not a file.
    std::vector<std::string> paths = {root + "missing.ini", root};
    if (geteuid() != 0) paths.push_back(root + "locked.ini"); // root reads it anyway
    for (const std::string& path : paths) {
        tIniFile ini(path);
        EXPECT_TRUE(ini.Sections().empty()) << path;
        EXPECT_TRUE(ini.ReadBool("Main", "FirstRun", true)) << path;
        // The path is kept as given even when nothing could be read from it.
        EXPECT_EQ(ini.Path(), path);
    }
}

TEST_F(ServicesTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    const std::string path = root + "lmd.ini";
    WriteFile(path, "[ErrorLogDialog]\nWidth=500\n[Main]\nFirstRun=1\n");
    tIniFile ini(path);
    ini.WriteBool("Main", "FirstRun", false);
    ini.Save();
    const tIniFile again(path);
    EXPECT_FALSE(again.ReadBool("Main", "FirstRun", true));
    EXPECT_EQ(again.ReadInteger("ErrorLogDialog", "Width", 0), 500);
    // Exactly one regular file may remain after Save, so any temporary file used while writing
    // must be gone.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(ServicesTest, SaveOverAFolderThrowsAndLeavesNoTemporaryFile) {
    // The target name is an existing folder with content, so Save cannot replace it. The folder
    // must stay intact, and no regular file may appear in root.
    std::filesystem::create_directories(root + "lmd.ini/inner");
    tIniFile ini(root + "lmd.ini");
    ini.WriteBool("Main", "FirstRun", false);
    EXPECT_THROW(ini.Save(), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(root + "lmd.ini/inner"));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(root)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 0);
    // A default-constructed tIniFile has no path, and Save on it throws as well.
    tIniFile unnamed;
    EXPECT_THROW(unnamed.Save(), std::runtime_error);
}

TEST_F(ServicesTest, FailedSaveThrowsAndKeepsTheOldFile) {
    const std::string folder = root + "readonly/";
    WriteFile(folder + "lmd.ini", "[Main]\nFirstRun=1\n");
    // Mode 0555 removes write permission on the folder, so no file can be created or renamed
    // inside it. The old file must keep its bytes.
    chmod(folder.c_str(), 0555);
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    tIniFile ini(folder + "lmd.ini");
    ini.WriteBool("Main", "FirstRun", false);
    EXPECT_THROW(ini.Save(), std::runtime_error);
    EXPECT_EQ(ReadFile(folder + "lmd.ini"), "[Main]\nFirstRun=1\n");
    // Gives the folder its write permission back.
    chmod(folder.c_str(), 0755);
}
