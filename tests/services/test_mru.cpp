/*
 * Tests the most-recently-used file list, whose free functions share global state. MRUInit sets
 * the capacity and change callback, and MRUAdd and MRURemove edit the list. MRUSlots and
 * MRUGetFile present the list as eight tagged menu slots. MRUSave and MRULoad move it through the
 * MRUFileList section of a tIniFile. Entries fill slots from tag 8 downward and MRUPaths lists
 * them oldest first. Loading filters stored paths by form, existence, repetition and the drive
 * type given by a replaceable source. The last tests check how file-system names map to drive
 * types.
 */
#include "ServicesSandbox.h"

#include "services/IniFile.h"
#include "services/uMRU.h"

#include <gtest/gtest.h>

using namespace lmd;

namespace fs = std::filesystem;

namespace {

class MRUTest : public lmd::test::ServicesTest {
protected:
    // Counts calls of the change callback passed to MRUInit.
    int changes = 0;

    void SetUp() override {
        ServicesTest::SetUp();
        MRUInit(8, [this] { ++changes; });
        // Zeroed after MRUInit, so only changes made by the test body are counted.
        changes = 0;
    }
    // An existing image file in the sandbox.
    std::string Image(const std::string& name) {
        // Creates a real file, because MRUGetFile reports only existing regular files in Existing.
        const std::string path = root + "img/" + name;
        WriteFile(path, "image");
        return path;
    }
    // The visible menu, top to bottom: (number, path).
    static std::vector<std::pair<int, std::string>> Menu() {
        std::vector<std::pair<int, std::string>> items;
        // Hidden slots are skipped, so the numbers run from 1 upward in menu order.
        for (const auto& slot : MRUSlots())
            if (slot.Visible) items.emplace_back(slot.Number, slot.Path);
        return items;
    }
};

} // namespace

TEST_F(MRUTest, NewestFileIsItemOneAndReopeningMovesItToTheTop) {
    const std::string a = Image("a.jpg"), b = Image("b.jpg"), c = Image("c.jpg");
    MRUAdd(a);
    MRUAdd(b);
    MRUAdd(c);
    EXPECT_EQ(Menu(), (std::vector<std::pair<int, std::string>>{{1, c}, {2, b}, {3, a}}));
    // Re-adding b moves it to the top instead of duplicating it. Because MRUPaths is oldest first,
    // b now comes last.
    MRUAdd(b);
    EXPECT_EQ(Menu(), (std::vector<std::pair<int, std::string>>{{1, b}, {2, c}, {3, a}}));
    EXPECT_EQ(MRUPaths(), (std::vector<std::string>{a, c, b}));
    // Four adds give four callback calls, so moving an entry also counts as a change.
    EXPECT_EQ(changes, 4);
    // Three entries fill the slots with tags 8, 7, 6; the top visible slot has tag 6.
    const auto menu = MRUSlots();
    ASSERT_EQ(menu.size(), 8u);
    for (int tag = 1; tag <= 8; ++tag) {
        EXPECT_EQ(menu[tag - 1].Tag, tag);
        EXPECT_EQ(menu[tag - 1].Visible, tag >= 6) << tag;
    }
    // Tag 6 is the top visible slot and holds the newest entry, and tag 8 holds the oldest. Tag 5
    // is unused and gives an empty Path.
    EXPECT_EQ(MRUGetFile(6).Existing, b);
    EXPECT_EQ(MRUGetFile(8).Existing, a);
    EXPECT_EQ(MRUGetFile(5).Path, "");
}

TEST_F(MRUTest, CapacityDropsTheOldestAndIsClamped) {
    // Nine adds into eight places, so the first path, 1.jpg, is dropped.
    for (int i = 1; i <= 9; ++i) MRUAdd(Image(std::to_string(i) + ".jpg"));
    ASSERT_EQ(MRUPaths().size(), 8u);
    EXPECT_EQ(MRUPaths().front(), root + "img/2.jpg");
    EXPECT_EQ(MRUPaths().back(), root + "img/9.jpg");
    EXPECT_EQ(MRUGetFile(1).Existing, root + "img/9.jpg");
    EXPECT_EQ(MRUGetFile(8).Existing, root + "img/2.jpg");

    // Each pair is a requested capacity and the capacity actually held: below 0 gives 0, above 8
    // gives 8. 10.jpg was never created, so MRUAdd evidently does not check existence, and each
    // run fills exactly the held number of entries.
    const std::pair<int, int> capacities[] = {{-3, 0}, {0, 0}, {3, 3}, {8, 8}, {12, 8}};
    for (const auto& [asked, held] : capacities) {
        MRUInit(asked);
        EXPECT_EQ(MRUCapacity(), held) << asked;
        for (int i = 1; i <= 10; ++i) MRUAdd(root + "img/" + std::to_string(i) + ".jpg");
        EXPECT_EQ(static_cast<int>(MRUPaths().size()), held) << asked;
    }
}

TEST_F(MRUTest, PathsAreComparedExactly) {
    const std::string lower = Image("photo.jpg"), upper = Image("Photo.jpg");
    MRUAdd(lower);
    MRUAdd(upper);
    // A trailing slash makes a different string and therefore a separate entry.
    MRUAdd(lower + "/"); // not the same text either
    EXPECT_EQ(MRUPaths().size(), 3u);
    // Removal matches the exact string, so a differently cased path removes nothing.
    MRURemove(root + "img/PHOTO.jpg");
    EXPECT_EQ(MRUPaths().size(), 3u);
    MRURemove(upper);
    EXPECT_EQ(MRUPaths(), (std::vector<std::string>{lower, lower + "/"}));
    // An empty path is ignored.
    MRUAdd("");
    EXPECT_EQ(MRUPaths().size(), 2u);
}

TEST_F(MRUTest, MissingFileIsRemovedWhenItsItemIsChosen) {
    const std::string a = Image("a.jpg"), b = Image("b.jpg");
    MRUAdd(a); // tag 8, the oldest
    MRUAdd(b); // tag 7, item 1
    fs::remove(a);
    changes = 0;
    // Choosing the deleted file returns its Path with an empty Existing, drops the entry and fires
    // the callback once. The remaining entry, b, then moves into tag 8.
    const tMRUFile gone = MRUGetFile(8);
    EXPECT_EQ(gone.Path, a);
    EXPECT_EQ(gone.Existing, "");
    EXPECT_EQ(MRUPaths(), std::vector<std::string>{b});
    EXPECT_EQ(changes, 1) << "the menu is rebuilt";
    const tMRUFile kept = MRUGetFile(8); // b moved into the slot
    EXPECT_EQ(kept.Existing, b);
    // A folder by the same name is not a file to open.
    fs::create_directories(a);
    MRUAdd(a);
    EXPECT_EQ(MRUGetFile(7).Path, a);
    EXPECT_EQ(MRUGetFile(7).Existing, "");
    // Tags outside 1..8 give an empty entry.
    for (int tag : {0, 9, -1}) EXPECT_EQ(MRUGetFile(tag).Path, "") << tag;
}

TEST_F(MRUTest, StoredUnderKeysEightDownwardsAndRestoredInOrder) {
    const std::string a = Image("a.jpg"), b = Image("b.jpg"), c = Image("c.jpg");
    MRUAdd(a);
    MRUAdd(b);
    MRUAdd(c);
    tIniFile ini;
    MRUSave(ini);
    // All eight keys are written: the oldest entry under "8" and the unused keys as empty strings.
    // RemoteDrivesOK is read by MRULoad but never written by MRUSave.
    const std::map<std::string, std::string> keys = {{"8", a},  {"7", b},  {"6", c},  {"5", ""},
                                                     {"4", ""}, {"3", ""}, {"2", ""}, {"1", ""}};
    for (const auto& [key, value] : keys) {
        EXPECT_TRUE(ini.ValueExists("MRUFileList", key)) << key;
        EXPECT_EQ(ini.ReadString("MRUFileList", key, "?"), value) << key;
    }
    EXPECT_FALSE(ini.ValueExists("MRUFileList", "RemoteDrivesOK")) << "never written";
    MRUInit(8);
    tIniFile stored;
    stored.LoadText(ini.Text());
    // The load goes through text, so the round trip also covers the INI format.
    MRULoad(stored);
    EXPECT_EQ(MRUPaths(), (std::vector<std::string>{a, b, c}));
}

TEST_F(MRUTest, NonAsciiPathSurvivesARestart) {
    const std::string name = "\xC3\xA9t\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x8C\x85.jpg";
    const std::string path = Image(name);
    MRUAdd(path);
    tIniFile ini(root + "lmd.ini");
    MRUSave(ini);
    ini.Save();
    MRUInit(8);
    // A fresh tIniFile reads the saved file from disk, and the raw check below shows the path is
    // stored unescaped on its "8=" line.
    MRULoad(tIniFile(root + "lmd.ini"));
    EXPECT_EQ(MRUPaths(), std::vector<std::string>{path});
    EXPECT_NE(ReadFile(root + "lmd.ini").find("8=" + path + "\n"), std::string::npos);
}

TEST_F(MRUTest, FileDeletedWhileRunningIsStoredEmpty) {
    const std::string a = Image("a.jpg"), b = Image("b.jpg");
    MRUAdd(a);
    MRUAdd(b);
    fs::remove(a);
    tIniFile ini;
    MRUSave(ini);
    // The deleted file is saved as an empty value under its key, while b keeps key 7.
    EXPECT_EQ(ini.ReadString("MRUFileList", "8", "?"), "");
    EXPECT_EQ(ini.ReadString("MRUFileList", "7", "?"), b);
}

TEST_F(MRUTest, LoadFiltersEntriesByDriveTypeAndExistence) {
    struct Case {
        const char* name;
        tDriveType type;
        bool remoteOK, kept;
    };
    // Only Fixed is kept unconditionally. Network is kept only when RemoteDrivesOK=1, and Optical,
    // RamDisk and Unknown are dropped even when it is set.
    const Case cases[] = {
        {"fixed", tDriveType::Fixed, false, true},
        {"network", tDriveType::Network, false, false},
        {"network allowed", tDriveType::Network, true, true},
        {"optical", tDriveType::Optical, true, false},
        {"ram", tDriveType::RamDisk, true, false},
        {"unknown", tDriveType::Unknown, true, false},
    };
    const std::string file = Image("x.jpg");
    for (const auto& c : cases) {
        // Replaces the drive-type lookup so the same existing file reports each case's type.
        SetMRUDriveTypeSource([&](const std::string&) { return c.type; });
        tIniFile ini;
        ini.LoadText(std::string("[MRUFileList]\nRemoteDrivesOK=") + (c.remoteOK ? "1" : "0") +
                     "\n8=" + file + "\n");
        MRULoad(ini);
        EXPECT_EQ(MRUPaths().size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST_F(MRUTest, LoadDropsShortRelativeMissingAndRepeatedEntries) {
    const std::string a = Image("a.jpg"), b = Image("b.jpg");
    const fs::path cwd = fs::current_path();
    // Makes "a.jpg" name an existing file relative to the working directory. The entry is still
    // dropped, which shows relative paths are refused even when they resolve. The old directory is
    // restored right after MRULoad.
    fs::current_path(root + "img"); // so that the relative "a.jpg" names an existing file
    tIniFile ini;
    // The lowercase section name checks that the section is found regardless of case. Only key 8
    // (a) and key 2 (b) survive. The entries at keys 7, 6, 5, 4 and 1 are dropped, as are the
    // repeat of a at key 3 and key 9.
    ini.LoadText("[mrufilelist]\n8=" + a + "\n7=/a\n6=a.jpg\n5=" + root +
                 "img/missing.jpg\n4=//server/share/a.jpg\n3=" + a + "\n2=" + b +
                 "\n1=smb://server/a.jpg\n9=" + b + "\n");
    MRULoad(ini);
    fs::current_path(cwd);
    EXPECT_EQ(MRUPaths(), (std::vector<std::string>{a, b}));
    // A smaller capacity reads only its own keys.
    MRUInit(2);
    // With capacity 2 only keys 2 and 1 are read, so a, stored under key 8, is ignored and only b
    // remains.
    MRULoad(ini);
    EXPECT_EQ(MRUPaths(), std::vector<std::string>{b});
}

TEST_F(MRUTest, SmallerCapacityStillWritesAllEightKeys) {
    // With capacity 3 the oldest entry is saved under key 3 and the next under key 2, yet MRUSave
    // still writes all eight keys, leaving the rest empty.
    MRUInit(3);
    const std::string a = Image("a.jpg"), b = Image("b.jpg");
    MRUAdd(a);
    MRUAdd(b);
    tIniFile ini;
    MRUSave(ini);
    EXPECT_EQ(ini.ReadString("MRUFileList", "3", "?"), a);
    EXPECT_EQ(ini.ReadString("MRUFileList", "2", "?"), b);
    for (const char* key : {"1", "4", "5", "6", "7", "8"})
        EXPECT_EQ(ini.ReadString("MRUFileList", key, "?"), "") << key;
    MRUInit(3);
    MRULoad(ini);
    EXPECT_EQ(MRUPaths(), (std::vector<std::string>{a, b}));
    // The slots and MRUGetFile agree whatever the capacity.
    for (const auto& slot : MRUSlots()) {
        if (slot.Visible) {
            EXPECT_EQ(MRUGetFile(slot.Tag).Existing, slot.Path) << slot.Tag;
        }
    }
}

TEST(MRUDriveTypes, FileSystemTypesMapToDriveTypes) {
    const std::pair<const char*, tDriveType> cases[] = {
        {"ext4", tDriveType::Fixed},         {"btrfs", tDriveType::Fixed},
        {"xfs", tDriveType::Fixed},          {"vfat", tDriveType::Fixed},
        {"fuseblk", tDriveType::Fixed},      {"overlay", tDriveType::Fixed},
        {"nfs", tDriveType::Network},        {"nfs4", tDriveType::Network},
        {"cifs", tDriveType::Network},       {"smb3", tDriveType::Network},
        {"smbfs", tDriveType::Network},      {"sshfs", tDriveType::Network},
        {"fuse.sshfs", tDriveType::Network}, {"iso9660", tDriveType::Optical},
        {"udf", tDriveType::Optical},        {"tmpfs", tDriveType::RamDisk},
        {"ramfs", tDriveType::RamDisk},      {"", tDriveType::Unknown},
    };
    // The mapping goes by file-system type name, and an empty name gives Unknown.
    for (const auto& [fs, type] : cases) EXPECT_EQ(DriveTypeOfFileSystem(fs), type) << fs;
}

TEST(MRUDriveTypes, RealPathsHaveAKnownFileSystem) {
    // Depends on the host's mounts: both the root folder and the program folder must map to a
    // known type.
    EXPECT_NE(DriveTypeOfPath("/"), tDriveType::Unknown);
    EXPECT_NE(DriveTypeOfPath(ProgramFolder()), tDriveType::Unknown);
}
