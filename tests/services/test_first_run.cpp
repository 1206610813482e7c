/*
 * Drives the first-run preparation and the tree copy helpers inside the sandbox from
 * ServicesSandbox.h. FirstRunTest plants installed data (a small preset tree and a sample image)
 * in the application folder. Start then replays the start-up order: InitRunMode, then
 * PrepareUserFiles with hooks that record the opened image and the tab flag, while a status
 * callback records each status text. Exit saves the window and main settings, and the tests use it
 * to tell a clean shut-down from a run that ended without one. CopyTest checks CopyFolderTree and
 * CopyFileNoOverwrite directly, mostly from tables of cases.
 */
#include "ServicesSandbox.h"

#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "services/IniFile.h"
#include "services/Settings.h"
#include "services/uFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lmd;

namespace fs = std::filesystem;

namespace {

// The installed data: a small preset tree and the sample image.
const std::map<std::string, std::string> DefaultPresets = {
    {"Warm glow.lmx", "Lumenade FX Preset\r\nSaturation,x1,d1.2\r\n"},
    {"Frames/White frame.lmx", "Lumenade FX Preset\r\nFrame,x1,i2,i1,i4\r\n"},
    {"Frames/Round/Circle.lmx", "Lumenade FX Preset\r\nFrame,x1,i0,i1,i4\r\n"},
    {".hidden.lmx", "Lumenade FX Preset\r\n"},
};
// The string is built with an explicit length of 4, so the raw bytes are taken as they stand; the
// tests compare each copy with it byte for byte.
const std::string SampleImage = std::string("\xFF\xD8\xFF\xE0", 4) + "sample";

// Runs a program start as the main window does (folders, settings, first-run preparation)
// and records what happened; Exit() is the normal shut-down.
class FirstRunTest : public lmd::test::ServicesTest {
protected:
    // Each path passed to the OpenImageFile hook during the latest Start; Start clears it.
    std::vector<std::string> opened;
    // Status texts shown during the latest Start; Start clears it too.
    std::vector<std::string> statusTexts;
    // Every flag passed to ApplyShowOnlyPresetsTab during the whole test, because Start never
    // clears it.
    std::vector<bool> tabsHidden;

    void SetUp() override {
        ServicesTest::SetUp();
        for (const auto& [name, bytes] : DefaultPresets)
            WriteFile(app + "defpresets/" + name, bytes);
        WriteFile(app + "default.jpg", SampleImage);
        // The counter lives in the mutable lambda's own copy and starts at 0, so successive reads
        // give 1000, 2000, 3000 and so on.
        uint32_t now = 0;
        SetStatusTickSource([now]() mutable { return now += 1000; }); // every refresh shows
        tStatusCallbacks cb;
        cb.ShowText = [this](const std::string& t) { statusTexts.push_back(t); };
        StatusInit(cb);
        ErrorLogInit(nullptr, nullptr);
    }
    void TearDown() override {
        // The process-wide status state is emptied before the sandbox goes, so it no longer holds
        // a callback that captures this fixture.
        StatusInit({});
        SetStatusTickSource(nullptr);
        ServicesTest::TearDown();
    }

    void Start() {
        // With the settings reset, all that a second Start knows about earlier runs comes from
        // what was saved to disk.
        MainSettings() = tMainSettings{}; // a new process
        opened.clear();
        statusTexts.clear();
        // InitRunMode runs before PrepareUserFiles because it settles the folders the copies go
        // to; the portable test depends on this order.
        InitRunMode();
        tFirstRunHooks hooks;
        hooks.ApplyShowOnlyPresetsTab = [this](bool flag) { tabsHidden.push_back(flag); };
        hooks.OpenImageFile = [this](const std::string& path) { opened.push_back(path); };
        PrepareUserFiles(hooks);
    }
    void Exit() {
        // A default tWindowSettings is enough. After Exit the settings file holds FirstRun as
        // false (the first test checks this), and without Exit the next Start is still treated as
        // a first run.
        tWindowSettings w;
        SaveWindowSettings(w);
        SaveMainSettings();
    }
    bool SawStatus(const std::string& text) const {
        return std::find(statusTexts.begin(), statusTexts.end(), text) != statusTexts.end();
    }
    // PresetsFolder has no trailing slash, unlike UserDataFolder, so the slash is inserted here.
    std::string Preset(const std::string& name) const { return PresetsFolder() + "/" + name; }
};

} // namespace

// On a first start every installed preset lands in the presets folder, and default.jpg is copied
// to the user data folder and opened exactly once. The copying status is shown, ProcessDepth is
// back to 0 when Start returns, and the tab flag is passed once as true.
TEST_F(FirstRunTest, FirstStartCopiesDefaultsAndOpensTheSample) {
    Start();
    for (const auto& [name, bytes] : DefaultPresets)
        EXPECT_EQ(ReadFile(Preset(name)), bytes) << name;
    EXPECT_EQ(ReadFile(UserDataFolder() + "default.jpg"), SampleImage);
    EXPECT_EQ(opened, std::vector<std::string>{UserDataFolder() + "default.jpg"});
    EXPECT_TRUE(SawStatus("Copying default files..."));
    EXPECT_EQ(ProcessDepth(), 0);
    EXPECT_EQ(tabsHidden, std::vector<bool>{true});
    // Nothing but the copies: no temporary files left behind.
    int files = 0;
    // The expected count is the 4 preset entries plus default.jpg, which is 5. The dot file
    // counts, so hidden entries are copied, and any stray file such as a leftover temporary copy
    // breaks the count.
    for (const auto& e : fs::recursive_directory_iterator(UserDataFolder()))
        files += e.is_regular_file();
    EXPECT_EQ(files, static_cast<int>(DefaultPresets.size()) + 1);
    Exit();
    // ReadBool gets true as its default, so a missing key would fail this check; FirstRun must
    // have been written as false.
    EXPECT_FALSE(tIniFile(UserSettingsFile()).ReadBool("Main", "FirstRun", true));
}

// After a clean exit the next Start copies nothing: the edited preset keeps its text, the deleted
// preset stays gone, no image opens and no copying status appears.
TEST_F(FirstRunTest, SecondStartKeepsTheUsersEditedPreset) {
    Start();
    Exit();
    const std::string edited = "Lumenade FX Preset\r\n//mine now\r\nSaturation,x1,d0.5\r\n";
    WriteFile(Preset("Warm glow.lmx"), edited);
    fs::remove(Preset("Frames/White frame.lmx"));
    Start();
    EXPECT_EQ(ReadFile(Preset("Warm glow.lmx")), edited);
    EXPECT_FALSE(Exists(Preset("Frames/White frame.lmx"))) << "no copying after the first run";
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(SawStatus("Copying default files..."));
}

// A run without Exit leaves FirstRun set, so the next Start repeats the first-run work but only
// fills the gaps. The edited Circle preset and the user's own default.jpg survive, the removed
// preset comes back, and the existing default.jpg is still opened.
TEST_F(FirstRunTest, RunEndedAbnormallyCopiesOnlyWhatIsMissing) {
    Start(); // no Exit: FirstRun stays 1
    const std::string edited = "Lumenade FX Preset\r\n//edited\r\n";
    WriteFile(Preset("Frames/Round/Circle.lmx"), edited);
    fs::remove(Preset("Warm glow.lmx"));
    WriteFile(UserDataFolder() + "default.jpg", "my own picture");
    Start();
    EXPECT_EQ(ReadFile(Preset("Frames/Round/Circle.lmx")), edited);
    EXPECT_EQ(ReadFile(Preset("Warm glow.lmx")), DefaultPresets.at("Warm glow.lmx"));
    EXPECT_EQ(ReadFile(UserDataFolder() + "default.jpg"), "my own picture");
    EXPECT_EQ(opened, std::vector<std::string>{UserDataFolder() + "default.jpg"});
}

// Even after a clean exit, a missing presets folder causes the presets to be copied again with the
// copying status. opened stays empty, so restoring the presets alone never opens the sample.
TEST_F(FirstRunTest, DeletedPresetsFolderIsRestoredWithoutOpeningTheSample) {
    Start();
    Exit();
    fs::remove_all(PresetsFolder());
    Start();
    for (const auto& [name, bytes] : DefaultPresets)
        EXPECT_EQ(ReadFile(Preset(name)), bytes) << name;
    EXPECT_TRUE(SawStatus("Copying default files..."));
    EXPECT_TRUE(opened.empty());
}

// With neither installed presets nor a sample image, Start still creates the presets folder,
// leaves it empty and opens nothing.
TEST_F(FirstRunTest, MissingInstalledDataStillLeavesAnEmptyPresetsFolder) {
    fs::remove_all(app + "defpresets");
    fs::remove(app + "default.jpg");
    Start();
    EXPECT_TRUE(fs::is_directory(PresetsFolder()));
    EXPECT_TRUE(fs::is_empty(PresetsFolder()));
    EXPECT_TRUE(opened.empty()) << "no sample image to open";
}

TEST_F(FirstRunTest, PortableFirstRunUsesTheApplicationFolder) {
    // RunMode=2 in the LMD.cfg beside the program moves the data to app/data. Both the presets and
    // the opened sample live there, and the per-user XDG data folder is never created.
    WriteFile(app + "LMD.cfg", "[Config]\nRunMode=2\n");
    Start();
    EXPECT_EQ(PresetsFolder(), app + "data/presets");
    EXPECT_EQ(ReadFile(app + "data/presets/Warm glow.lmx"), DefaultPresets.at("Warm glow.lmx"));
    EXPECT_EQ(opened, std::vector<std::string>{app + "data/default.jpg"});
    EXPECT_FALSE(Exists(root + "xdg-data"));
}

TEST_F(FirstRunTest, FirstRunFailsLoudlyWhenTheDataFolderCannotBeMade) {
    // A plain file at the XDG data path blocks the data folder. The filesystem_error escapes Start
    // rather than being swallowed, and nothing gets opened.
    WriteFile(root + "xdg-data", "blocks the folder");
    EXPECT_THROW(Start(), fs::filesystem_error);
    EXPECT_TRUE(opened.empty());
}

// ---- CopyFolderTree and CopyFileNoOverwrite

using CopyTest = lmd::test::ServicesTest;

// Each case lists relative paths and contents for the source, for the target before the copy, and
// for the whole target afterwards. Only regular files are collected, so skipped entries simply do
// not appear.
TEST_F(CopyTest, CopyFolderTreeCases) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> source, targetBefore, targetAfter;
    };
    // A name clash is skipped, not fatal. A source folder d over a target file d, or a source file
    // d over a target folder d, leaves the target's d as it was, and c.lmx is still copied.
    const Case cases[] = {
        {"into nothing",
         {{"a.lmx", "A"}, {"d/b.lmx", "B"}, {".h", "H"}},
         {},
         {{"a.lmx", "A"}, {"d/b.lmx", "B"}, {".h", "H"}}},
        {"never overwrites",
         {{"a.lmx", "A"}, {"d/b.lmx", "B"}},
         {{"a.lmx", "mine"}},
         {{"a.lmx", "mine"}, {"d/b.lmx", "B"}}},
        {"keeps extra files", {{"a.lmx", "A"}}, {{"z.lmx", "Z"}}, {{"a.lmx", "A"}, {"z.lmx", "Z"}}},
        {"folder where a file is",
         {{"d/b.lmx", "B"}, {"c.lmx", "C"}},
         {{"d", "file"}},
         {{"d", "file"}, {"c.lmx", "C"}}},
        {"file where a folder is",
         {{"d", "F"}, {"c.lmx", "C"}},
         {{"d/x.lmx", "X"}},
         {{"d/x.lmx", "X"}, {"c.lmx", "C"}}},
        {"empty", {}, {}, {}},
    };
    for (const auto& c : cases) {
        // The target sits three levels below root and is wiped together with its parents each
        // round, so CopyFolderTree must create the missing parents. src keeps its trailing slash
        // while dst is passed without one, which covers both spellings.
        const std::string src = root + "src/", dst = root + "deep/er/dst/";
        fs::remove_all(src);
        fs::remove_all(root + "deep");
        fs::create_directories(src);
        for (const auto& [name, bytes] : c.source) WriteFile(src + name, bytes);
        for (const auto& [name, bytes] : c.targetBefore) WriteFile(dst + name, bytes);
        CopyFolderTree(src, dst.substr(0, dst.size() - 1));
        std::map<std::string, std::string> after;
        // recursive_directory_iterator throws when dst is missing. Every case, even "empty",
        // therefore relies on CopyFolderTree creating the target folder.
        for (const auto& e : fs::recursive_directory_iterator(dst))
            if (e.is_regular_file())
                after[fs::relative(e.path(), dst).string()] = ReadFile(e.path().string());
        EXPECT_EQ(after, c.targetAfter) << c.name;
    }
}

// A missing source, a source that is a plain file and an empty source path all return without
// creating the target.
TEST_F(CopyTest, MissingSourceDoesNothing) {
    CopyFolderTree(root + "nothing", root + "dst");
    EXPECT_FALSE(Exists(root + "dst"));
    WriteFile(root + "file", "x");
    CopyFolderTree(root + "file", root + "dst");
    EXPECT_FALSE(Exists(root + "dst"));
    CopyFolderTree("", root + "dst");
    EXPECT_FALSE(Exists(root + "dst"));
}

// Entries that are not plain files or folders are handled by their type. A link to a file is
// copied as that file's content, not as a link. A folder link back to the top is skipped entirely.
// The named pipe is skipped without being opened.
TEST_F(CopyTest, LinksLoopsAndTargetsInsideTheSourceEnd) {
    const std::string src = root + "src/";
    WriteFile(src + "a.lmx", "A");
    WriteFile(root + "outside.lmx", "O");
    fs::create_directory_symlink(src, src + "loop");              // a link back to the top
    fs::create_symlink(root + "outside.lmx", src + "linked.lmx"); // a link to a file
    ASSERT_EQ(mkfifo((src + "pipe").c_str(), 0600), 0);           // reading it would block
    CopyFolderTree(src, root + "dst");
    EXPECT_EQ(ReadFile(root + "dst/a.lmx"), "A");
    EXPECT_EQ(ReadFile(root + "dst/linked.lmx"), "O");
    EXPECT_FALSE(fs::is_symlink(root + "dst/linked.lmx"));
    EXPECT_FALSE(Exists(root + "dst/loop"));
    EXPECT_FALSE(Exists(root + "dst/pipe"));
    // Copying a tree into itself would find its own copy again and again.
    CopyFolderTree(src, src + "sub/copy");
    // A target inside the source is refused outright: not even the sub folder appears. Copying a
    // tree onto itself leaves its file unchanged.
    EXPECT_FALSE(Exists(src + "sub"));
    CopyFolderTree(src, src);
    EXPECT_EQ(ReadFile(src + "a.lmx"), "A");
}

// A file and a folder set to mode 0 are skipped, while the entries on either side of them still
// copy. The expected count of 2 is a.lmx plus z.lmx.
TEST_F(CopyTest, UnreadableEntryIsSkippedAndTheRestCopied) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string src = root + "src/";
    WriteFile(src + "a.lmx", "A");
    WriteFile(src + "b.lmx", "B");
    WriteFile(src + "locked/c.lmx", "C");
    WriteFile(src + "z.lmx", "Z");
    chmod((src + "b.lmx").c_str(), 0);
    chmod((src + "locked").c_str(), 0);
    CopyFolderTree(src, root + "dst");
    // The mode is restored before the checks, so that TearDown's remove_all can enter the folder.
    chmod((src + "locked").c_str(), 0755);
    EXPECT_EQ(ReadFile(root + "dst/a.lmx"), "A");
    EXPECT_EQ(ReadFile(root + "dst/z.lmx"), "Z");
    EXPECT_FALSE(Exists(root + "dst/b.lmx")) << "a failed copy leaves no partial file";
    EXPECT_FALSE(Exists(root + "dst/locked/c.lmx"));
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root + "dst"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2) << "no temporary files left behind";
}

TEST_F(CopyTest, ReadErrorLeavesNoPartialFile) {
    // Reading this file fails with an I/O error at once, whoever reads it.
    const std::string failing = "/proc/self/mem";
    ASSERT_TRUE(fs::is_regular_file(failing));
    fs::create_directories(root + "dst");
    // The read failure makes CopyFileNoOverwrite return false. A link to the same file inside a
    // tree then shows that CopyFolderTree goes on past such a failure.
    EXPECT_FALSE(CopyFileNoOverwrite(failing, root + "dst/mem.lmx"));
    WriteFile(root + "src/a.lmx", "A");
    fs::create_symlink(failing, root + "src/broken.lmx");
    CopyFolderTree(root + "src", root + "dst");
    EXPECT_EQ(ReadFile(root + "dst/a.lmx"), "A");
    int files = 0;
    for (const auto& e : fs::directory_iterator(root + "dst")) files += e.is_regular_file();
    // The single file expected is a.lmx.
    EXPECT_EQ(files, 1) << "neither the failed copies nor their temporary files remain";
}

TEST_F(CopyTest, CopyFileNoOverwriteCases) {
    WriteFile(root + "src.jpg", SampleImage);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare;
        bool copied;
        std::string content; // of the target afterwards, when it is a file
    };
    // Any existing entry blocks the copy, whether an empty file, a link pointing nowhere or a
    // folder; only the "new" case copies.
    const Case cases[] = {
        {"new", [](const std::string&) {}, true, SampleImage},
        {"existing file", [](const std::string& t) { WriteFile(t, "mine"); }, false, "mine"},
        {"empty file", [](const std::string& t) { WriteFile(t, ""); }, false, ""},
        {"dangling link",
         [this](const std::string& t) { fs::create_symlink(root + "nowhere.jpg", t); }, false, ""},
        {"folder", [](const std::string& t) { fs::create_directories(t); }, false, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string target = root + "t" + std::to_string(n++) + "/default.jpg";
        fs::create_directories(fs::path(target).parent_path());
        c.prepare(target);
        EXPECT_EQ(CopyFileNoOverwrite(root + "src.jpg", target), c.copied) << c.name;
        // symlink_status does not follow the dangling link, so only real files are read back.
        if (fs::is_regular_file(fs::symlink_status(target))) {
            EXPECT_EQ(ReadFile(target), c.content) << c.name;
        }
    }
    EXPECT_FALSE(Exists(root + "nowhere.jpg")) << "a link is never written through";
    // The copy belongs to the user with the usual permissions, whatever the source has.
    chmod((root + "src.jpg").c_str(), 0400);
    // With the source at 0400 and a umask of 027 the copy comes out as 0640, which is 0666 masked
    // by the umask. The source's own mode plays no part.
    const mode_t oldMask = umask(027);
    EXPECT_TRUE(CopyFileNoOverwrite(root + "src.jpg", root + "mode.jpg"));
    // The umask applies to the whole process, so it is restored before any other file is made.
    umask(oldMask);
    struct stat st {};
    ASSERT_EQ(stat((root + "mode.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Both a missing source and a missing target folder return false, and nothing is left at
    // x.jpg.
    EXPECT_FALSE(CopyFileNoOverwrite(root + "missing.jpg", root + "x.jpg"));
    EXPECT_FALSE(CopyFileNoOverwrite(root + "src.jpg", root + "no/such/folder/x.jpg"));
    EXPECT_FALSE(Exists(root + "x.jpg"));
}
