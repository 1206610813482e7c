/*
 * Checks how the folder service turns a run mode and the environment into the application, user
 * data, local data and temporary folders, all inside the sandbox. InitFolders only works out the
 * paths, and the Force functions create them on disk. InitRunMode reads RunMode from LMD.cfg,
 * looking in app/settings before app, and sets the same paths from it. FindAppFolder decides where
 * the installed data live relative to the program, and the temporary folder tests fix its mode,
 * owner and refusal of links.
 */
#include "ServicesSandbox.h"

#include "services/Settings.h"
#include "services/uFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lmd;
using lmd::test::ServicesTest;

namespace fs = std::filesystem;

namespace {

// The suffix that InitFolders builds from its first three arguments, as passed in these tests,
// below each XDG base folder; it ends with a slash.
constexpr char SubPath[] = "Kestrelsoft/Lumenade/1.0/";

} // namespace

TEST_F(ServicesTest, FoldersOfEachRunMode) {
    struct Case {
        int mode;
        std::string local, user, temp;
    };
    // Modes 1 and 2 both use app/data for the two data folders, and only mode 2 also moves the
    // temporary folder to app/temp. Any other value, such as 5 or -1, behaves as per-user: XDG
    // state and data folders, with the temporary folder under XDG_RUNTIME_DIR.
    const Case cases[] = {
        {rmPerUser, root + "xdg-state/" + SubPath, root + "xdg-data/" + SubPath,
         root + "run/Lumenade.tmp/"},
        {rmPortable, app + "data/", app + "data/", root + "run/Lumenade.tmp/"},
        {rmStrictPortable, app + "data/", app + "data/", app + "temp/"},
        {5, root + "xdg-state/" + SubPath, root + "xdg-data/" + SubPath,
         root + "run/Lumenade.tmp/"},
        {-1, root + "xdg-state/" + SubPath, root + "xdg-data/" + SubPath,
         root + "run/Lumenade.tmp/"},
    };
    for (const auto& c : cases) {
        InitFolders("Kestrelsoft", "Lumenade", "1.0", c.mode);
        EXPECT_EQ(AppFolder(), app) << c.mode;
        EXPECT_EQ(LocalDataFolder(), c.local) << c.mode;
        EXPECT_EQ(UserDataFolder(), c.user) << c.mode;
        EXPECT_EQ(TempFolder(), c.temp) << c.mode;
    }
    EXPECT_FALSE(Exists(root + "xdg-data")) << "InitFolders creates nothing";
    EXPECT_FALSE(Exists(app + "data"));
}

TEST_F(ServicesTest, XdgVariablesFallBackToTheHomeFolder) {
    struct Case {
        std::optional<std::string> data, state;
        std::string user, local;
    };
    const std::string home = root + "home/";
    // An absolute value is used whether or not it ends in a slash, as the third case shows with d/
    // and s. Anything else falls back to .local/share and .local/state under HOME.
    const Case cases[] = {
        {std::nullopt, std::nullopt, home + ".local/share/" + SubPath,
         home + ".local/state/" + SubPath},
        // Empty and relative values are invalid by the XDG rules.
        {"", "relative/state", home + ".local/share/" + SubPath, home + ".local/state/" + SubPath},
        {root + "d/", root + "s", root + "d/" + SubPath, root + "s/" + SubPath},
    };
    for (const auto& c : cases) {
        // Each case sets or unsets both variables, so no value leaks in from the previous case;
        // the sandbox restores them in TearDown.
        if (c.data)
            SetEnv("XDG_DATA_HOME", *c.data);
        else
            UnsetEnv("XDG_DATA_HOME");
        if (c.state)
            SetEnv("XDG_STATE_HOME", *c.state);
        else
            UnsetEnv("XDG_STATE_HOME");
        InitFolders("Kestrelsoft", "Lumenade", "1.0", rmPerUser);
        EXPECT_EQ(UserDataFolder(), c.user);
        EXPECT_EQ(LocalDataFolder(), c.local);
    }
}

// InitFolders keeps nothing from an earlier call: the second call's names and mode replace the
// first call's entirely, the temporary folder included.
TEST_F(ServicesTest, LastInitFoldersCallWins) {
    InitFolders("Kestrelsoft", "Lumenade", "1.0", rmStrictPortable);
    InitFolders("Other", "Thing", "2.5", rmPerUser);
    EXPECT_EQ(UserDataFolder(), root + "xdg-data/Other/Thing/2.5/");
    EXPECT_EQ(TempFolder(), root + "run/Thing.tmp/");
}

TEST_F(ServicesTest, RunModeAndConfigurationFilePrecedence) {
    struct Case {
        const char* name;
        std::optional<std::string> inSettings, inApp; // LMD.cfg contents, if present
        int runMode;
        std::string configPath, user, temp;
    };
    const std::string perUser = root + "xdg-data/" + SubPath;
    const std::string sysTemp = root + "run/Lumenade.tmp/";
    // The LMD.cfg in app/settings wins over the one in app, and ConfigFilePath names the chosen
    // file, defaulting to app/LMD.cfg even when that file is absent. Section and key names match
    // in any case, 0x1 reads as 1, and a word gives 0. Text followed by a zero byte gives 0 even
    // though it says RunMode=1. An unknown 5 is kept as RunMode, but the folders stay per-user.
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, 0, app + "LMD.cfg", perUser, sysTemp},
        {"app 1", std::nullopt, "[Config]\nRunMode=1\n", 1, app + "LMD.cfg", app + "data/",
         sysTemp},
        {"settings 2", "[Config]\nRunMode=2\n", std::nullopt, 2, app + "settings/LMD.cfg",
         app + "data/", app + "temp/"},
        {"both", "[Config]\nRunMode=2\n", "[Config]\nRunMode=1\n", 2, app + "settings/LMD.cfg",
         app + "data/", app + "temp/"},
        {"five", std::nullopt, "[config]\nrunmode=5\n", 5, app + "LMD.cfg", perUser, sysTemp},
        {"hex", std::nullopt, "[Config]\nRunMode=0x1\n", 1, app + "LMD.cfg", app + "data/",
         sysTemp},
        {"word", std::nullopt, "[Config]\nRunMode=portable\n", 0, app + "LMD.cfg", perUser,
         sysTemp},
        {"binary", std::nullopt, std::string("[Config]\nRunMode=1\n\0\xFF", 21), 0, app + "LMD.cfg",
         perUser, sysTemp},
        {"no key", std::nullopt, "[Help]\nURL_Suffix=.htm\n", 0, app + "LMD.cfg", perUser, sysTemp},
    };
    for (const auto& c : cases) {
        // Both copies are removed first, so files from the previous case never decide the
        // precedence.
        fs::remove_all(app + "settings");
        fs::remove(app + "LMD.cfg");
        if (c.inSettings) WriteFile(app + "settings/LMD.cfg", *c.inSettings);
        if (c.inApp) WriteFile(app + "LMD.cfg", *c.inApp);
        EXPECT_EQ(InitRunMode(), c.runMode) << c.name;
        EXPECT_EQ(RunMode(), c.runMode) << c.name;
        EXPECT_EQ(ConfigFilePath(), c.configPath) << c.name;
        EXPECT_EQ(UserDataFolder(), c.user) << c.name;
        EXPECT_EQ(LocalDataFolder(),
                  c.runMode == 1 || c.runMode == 2 ? app + "data/" : root + "xdg-state/" + SubPath)
            << c.name;
        EXPECT_EQ(TempFolder(), c.temp) << c.name;
    }
}

// FindAppFolder takes the given folder when it holds default.jpg or a defpresets folder. Otherwise
// it takes the share folder found one level up, under share/, and otherwise the given folder
// itself. The argument is accepted with or without a trailing slash.
TEST_F(ServicesTest, AppFolderIsFoundBesideTheProgramOrInTheInstalledShare) {
    const std::string build = root + "build/src/app/";
    const std::string prefix = root + "usr/";
    fs::create_directories(build);
    fs::create_directories(prefix + "bin");
    // Installed copy: the program in bin/, its data in share/lumenade/.
    EXPECT_EQ(FindAppFolder(prefix + "bin"), prefix + "bin/");
    fs::create_directories(prefix + "share/lumenade");
    EXPECT_EQ(FindAppFolder(prefix + "bin/"), prefix + "share/lumenade/");
    // Build tree or portable copy: the data stand beside the program, which wins.
    WriteFile(prefix + "bin/default.jpg", "jpeg");
    EXPECT_EQ(FindAppFolder(prefix + "bin/"), prefix + "bin/");
    fs::create_directories(build + "defpresets");
    EXPECT_EQ(FindAppFolder(build), build);
    // The real program folder ends with "/" and exists.
    EXPECT_EQ(ProgramFolder().back(), '/');
    EXPECT_TRUE(fs::is_directory(ProgramFolder()));
    // Without the override, InitFolders searches from the program's folder.
    SetAppFolderOverride("");
    InitFolders("Kestrelsoft", "Lumenade", "1.0", rmPerUser);
    EXPECT_EQ(AppFolder(), FindAppFolder(ProgramFolder()));
    SetAppFolderOverride(app.substr(0, app.size() - 1)); // a slash is added
    InitFolders("Kestrelsoft", "Lumenade", "1.0", rmPerUser);
    EXPECT_EQ(AppFolder(), app);
}

// The Force functions create missing parents and do nothing for an existing folder. They throw
// filesystem_error when a plain file sits at the path. ForceTempFolder still succeeds in strict
// portable mode and makes app/temp beside the blocked data path.
TEST_F(ServicesTest, ForceCreatesFoldersWithParentsAndFailsLoudly) {
    InitFolders("Kestrelsoft", "Lumenade", "1.0", rmPerUser);
    ForceUserDataFolder();
    ForceLocalDataFolder();
    ForceTempFolder();
    EXPECT_TRUE(fs::is_directory(UserDataFolder()));
    EXPECT_TRUE(fs::is_directory(LocalDataFolder()));
    EXPECT_TRUE(fs::is_directory(TempFolder()));
    ForceUserDataFolder(); // existing: nothing happens
    // A file where the folder should be is an error the caller must see.
    InitFolders("Kestrelsoft", "Lumenade", "1.0", rmStrictPortable);
    WriteFile(app + "data", "not a folder");
    EXPECT_THROW(ForceUserDataFolder(), fs::filesystem_error);
    ForceTempFolder();
    EXPECT_TRUE(fs::is_directory(app + "temp"));
}

// The per-user temporary folder is created with mode 0700, and an existing one with a looser mode
// is set back to 0700. A directory link in its place makes ForceTempFolder throw.
TEST_F(ServicesTest, SharedTemporaryFolderIsPrivateAndNeverALink) {
    InitFolders("Kestrelsoft", "Lumenade", "1.0", rmPerUser);
    // The trailing slash is cut off so that lstat examines the entry itself and not what a link at
    // that name points to.
    const std::string temp = TempFolder().substr(0, TempFolder().size() - 1);
    ForceTempFolder();
    struct stat st {};
    ASSERT_EQ(lstat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An existing folder open to others is closed.
    chmod(temp.c_str(), 0777);
    ForceTempFolder();
    ASSERT_EQ(lstat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link planted in its place (pointing into someone's files) is refused.
    fs::remove(temp);
    fs::create_directories(root + "victim");
    fs::create_directory_symlink(root + "victim", temp);
    EXPECT_THROW(ForceTempFolder(), fs::filesystem_error);
}

// Without a session runtime folder the temporary folder is a per-user name in the shared
// system temp: a folder another user made under the plain name does not stand in the way.
TEST_F(ServicesTest, TemporaryFolderIsTheUsersOwnWithoutARuntimeFolder) {
    // An empty or relative XDG_RUNTIME_DIR counts as absent. The folder then moves under TMPDIR,
    // with a name made of the plain name, a dash, the effective user id and .tmp; for uid 1000
    // that is -1000.tmp after the plain name.
    for (const char* runtime : {"", "relative/run"}) {
        SetEnv("XDG_RUNTIME_DIR", runtime);
        InitFolders("Kestrelsoft", "Lumenade", "1.0", rmPerUser);
        EXPECT_EQ(TempFolder(), root + "tmp/Lumenade-" + std::to_string(geteuid()) + ".tmp/")
            << runtime;
    }
    UnsetEnv("XDG_RUNTIME_DIR");
    InitFolders("Kestrelsoft", "Lumenade", "1.0", rmPerUser);
    // Someone else's folder (here: one this user may not use) under the shared plain name.
    WriteFile(root + "tmp/Lumenade.tmp", "not ours");
    ForceTempFolder();
    struct stat st {};
    ASSERT_EQ(lstat(TempFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}
