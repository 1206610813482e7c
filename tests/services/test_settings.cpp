/*
 * Tests loading and saving of application settings across two INI files whose paths come from the
 * folders module. The user file holds Main, UIPreferences and Font, the local file holds
 * MainWindow, MRUFileList and Folders, and in portable mode both names point to one file.
 * LoadMainSettings fills the global MainSettings() and calls an optional callback.
 * LoadWindowSettings fills a tWindowSettings and the global DisplayFontValues(). The Save
 * functions merge their keys into what the files already hold. The cases show which stored values
 * are taken, clamped, or replaced by current values or fixed defaults, and that loading never
 * creates folders.
 */
#include "ServicesSandbox.h"

#include "services/IniFile.h"
#include "services/Settings.h"
#include "services/uFolders.h"
#include "services/uMRU.h"

#include <gtest/gtest.h>

using namespace lmd;

namespace fs = std::filesystem;

namespace {

class SettingsTest : public lmd::test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Per-user run mode puts the two settings files under separate data and state folders
        // inside the sandbox.
        InitFolders("Kestrelsoft", "Lumenade", "1.0", rmPerUser);
    }
    void WriteUserIni(const std::string& text) { WriteFile(UserSettingsFile(), text); }
    void WriteLocalIni(const std::string& text) { WriteFile(LocalSettingsFile(), text); }
};

} // namespace

TEST_F(SettingsTest, SettingsFilesLieInTheirFolders) {
    EXPECT_EQ(UserSettingsFile(), root + "xdg-data/Kestrelsoft/Lumenade/1.0/lmd.ini");
    EXPECT_EQ(LocalSettingsFile(), root + "xdg-state/Kestrelsoft/Lumenade/1.0/lmd.ini");
}

TEST_F(SettingsTest, MainSettingsDefaultsWithoutAFile) {
    std::vector<bool> applied;
    // With no file present, the callback is still called exactly once.
    LoadMainSettings([&](bool flag) { applied.push_back(flag); });
    const tMainSettings& m = MainSettings();
    EXPECT_EQ(m.JpegQuality, 90);
    EXPECT_TRUE(m.ShowOnlyPresetsTab);
    EXPECT_FALSE(m.ConfirmIfModified);
    EXPECT_FALSE(m.ConfirmApply);
    EXPECT_TRUE(m.KeepCameraData);
    EXPECT_TRUE(m.FirstRun);
    EXPECT_EQ(applied, std::vector<bool>{true});
    // Loading on a fresh sandbox must not create the user data folder.
    EXPECT_FALSE(Exists(UserDataFolder())) << "readers never create folders";
}

TEST_F(SettingsTest, JpegQualityIsClampedAndUnparseableKeepsTheCurrentValue) {
    struct Case {
        const char* stored;
        int current, loaded;
    };
    // Each case stores one value over a chosen current value. Numbers are clamped to 0..100, so -5
    // gives 0 and 250 gives 100, and hex 0x32 reads as 50. Unparseable, empty or absent values
    // keep the current value; the nullptr case writes only the section header.
    const Case cases[] = {
        {"0", 90, 0},     {"-5", 90, 0},   {"1", 90, 1},      {"100", 90, 100},
        {"250", 90, 100}, {"abc", 90, 90}, {"abc", 40, 40},   {"", 55, 55},
        {"0x32", 90, 50}, {"75", 10, 75},  {nullptr, 33, 33},
    };
    for (const auto& c : cases) {
        WriteUserIni(c.stored ? std::string("[Main]\nJPEGCompressionQuality=") + c.stored + "\n"
                              : std::string("[Main]\n"));
        MainSettings().JpegQuality = c.current;
        LoadMainSettings();
        EXPECT_EQ(MainSettings().JpegQuality, c.loaded) << (c.stored ? c.stored : "absent");
    }
}

TEST_F(SettingsTest, BooleanKeysUseCurrentValuesExceptFirstRun) {
    MainSettings().ShowOnlyPresetsTab = false;
    MainSettings().ConfirmIfModified = true;
    MainSettings().ConfirmApply = true;
    MainSettings().FirstRun = false;
    // ConfirmApply is the only key and is unparseable. Every boolean keeps its current value
    // except FirstRun, whose fallback is always true.
    WriteUserIni("[Main]\nConfirmApply=junk\n");
    std::vector<bool> applied;
    LoadMainSettings([&](bool flag) { applied.push_back(flag); });
    EXPECT_FALSE(MainSettings().ShowOnlyPresetsTab);
    EXPECT_TRUE(MainSettings().ConfirmIfModified);
    EXPECT_TRUE(MainSettings().ConfirmApply);
    EXPECT_TRUE(MainSettings().FirstRun) << "FirstRun defaults to true, not to the current value";
    EXPECT_EQ(applied, std::vector<bool>{false});
}

TEST_F(SettingsTest, MainSettingsRoundTripAndFirstRunIsSavedAsZero) {
    tMainSettings& m = MainSettings();
    m.JpegQuality = 37;
    m.ShowOnlyPresetsTab = false;
    m.ConfirmIfModified = true;
    m.ConfirmApply = true;
    m.KeepCameraData = false;
    m.FirstRun = true;
    SaveMainSettings();
    // The key order is fixed as shown, and FirstRun is written as 0 even though it is true in
    // memory.
    EXPECT_EQ(ReadFile(UserSettingsFile()), "[Main]\nJPEGCompressionQuality=37\n"
                                            "ShowOnlyPresetsTab=0\nConfirmIfModified=1\n"
                                            "ConfirmApply=1\nKeepCameraData=0\nFirstRun=0\n");
    // Resetting to defaults before the load proves that each value asserted below comes from the
    // file.
    m = tMainSettings{};
    LoadMainSettings();
    EXPECT_EQ(m.JpegQuality, 37);
    EXPECT_FALSE(m.ShowOnlyPresetsTab);
    EXPECT_TRUE(m.ConfirmIfModified);
    EXPECT_TRUE(m.ConfirmApply);
    EXPECT_FALSE(m.KeepCameraData);
    EXPECT_FALSE(m.FirstRun);
}

TEST_F(SettingsTest, FontHeightClamp) {
    struct Case {
        int stored, loaded;
    };
    // Negative heights are clamped into -13..-8, while 0 and positive heights pass through
    // unchanged. LoadWindowSettings applies the same clamp to a stored Height.
    const Case cases[] = {{-20, -13}, {-14, -13}, {-13, -13}, {-11, -11}, {-8, -8},
                          {-6, -8},   {-1, -8},   {0, 0},     {14, 14}};
    for (const auto& c : cases) {
        EXPECT_EQ(ClampFontHeight(c.stored), c.loaded) << c.stored;
        WriteUserIni("[Font]\nHeight=" + std::to_string(c.stored) + "\n");
        // Reset so the asserted height must come from the file.
        DisplayFontValues() = tFontValues{};
        tWindowSettings w;
        LoadWindowSettings(w);
        EXPECT_EQ(DisplayFontValues().Height, c.loaded) << c.stored;
    }
}

TEST_F(SettingsTest, WindowSettingsDefaultsWithoutFiles) {
    // With no files, geometry, skin name and skinned flag keep their current values. WindowState
    // falls back to wsNormal instead, the dialog folders to the app folder, and the font to fixed
    // values.
    tWindowSettings w;
    w.Top = 11;
    w.Left = 22;
    w.Width = 851;
    w.Height = 660;
    w.WindowState = wsMaximized;
    w.SkinName = "Default (internal)";
    w.UseSkinnedInterface = true;
    LoadWindowSettings(w);
    EXPECT_EQ(w.Top, 11);
    EXPECT_EQ(w.Left, 22);
    EXPECT_EQ(w.Width, 851);
    EXPECT_EQ(w.Height, 660);
    EXPECT_EQ(w.WindowState, wsNormal) << "the state defaults to 0, not to the current one";
    EXPECT_EQ(w.OpenDialogFolder, app);
    EXPECT_EQ(w.SaveDialogFolder, app);
    EXPECT_EQ(w.SkinName, "Default (internal)");
    EXPECT_TRUE(w.UseSkinnedInterface);
    const tFontValues& f = DisplayFontValues();
    EXPECT_EQ(f.Name, "Tahoma");
    EXPECT_EQ(f.Height, -11);
    EXPECT_EQ(f.Charset, 1);
    EXPECT_EQ(f.Style, 0);
    EXPECT_EQ(f.Color, -16777208);
    // Loading must not create the local data folder either.
    EXPECT_FALSE(Exists(LocalDataFolder()));
}

TEST_F(SettingsTest, WindowStateOutsideItsValuesReadsAsNormal) {
    // Only 0, 1 and 2 are valid states. Out-of-range numbers and text give wsNormal, not the
    // current wsMaximized.
    const std::pair<const char*, int> cases[] = {{"0", wsNormal},    {"1", wsMinimized},
                                                 {"2", wsMaximized}, {"3", wsNormal},
                                                 {"-1", wsNormal},   {"max", wsNormal}};
    for (const auto& [stored, loaded] : cases) {
        WriteLocalIni(std::string("[MainWindow]\nWindowState=") + stored + "\n");
        tWindowSettings w;
        w.WindowState = wsMaximized;
        LoadWindowSettings(w);
        EXPECT_EQ(w.WindowState, loaded) << stored;
    }
}

TEST_F(SettingsTest, WindowSettingsRoundTripThroughBothFiles) {
    const std::string photos = "/home/u/Bilder/\xC3\x9C"
                               "berblick/"; // UTF-8 folder
    // The skin file must exist for the saved SkinName to be accepted again on load.
    WriteFile(SkinsFolder() + "Graphite.asz", "QWidget {}");
    tWindowSettings w;
    w.Top = -4; // a window partly above the screen stays there
    w.Left = 1930;
    w.Width = 900;
    w.Height = 700;
    w.WindowState = wsMaximized;
    w.OpenDialogFolder = photos;
    w.SaveDialogFolder = "/srv/out/";
    w.SkinName = "Graphite";
    w.UseSkinnedInterface = false;
    // The style fsBold | fsItalic is written as 3 and 0x0000FF as 255, because integers are
    // written in decimal.
    DisplayFontValues() = tFontValues{"DejaVu Sans", -12, 0, fsBold | fsItalic, 0x0000FF};
    SaveWindowSettings(w);

    // The user file receives only UIPreferences and Font. Geometry, the MRU list and the dialog
    // folders go to the local file, in the section order checked next.
    EXPECT_EQ(ReadFile(UserSettingsFile()),
              "[UIPreferences]\nSkinName=Graphite\nUseSkinnedInterface=0\n\n\n"
              "[Font]\nName=DejaVu Sans\nHeight=-12\nCharset=0\nStyle=3\nColor=255\n");
    const tIniFile local(LocalSettingsFile());
    EXPECT_EQ(local.Sections(), (std::vector<std::string>{"MainWindow", "MRUFileList", "Folders"}));

    tWindowSettings back;
    // Reset so the font values must come back from the file.
    DisplayFontValues() = tFontValues{};
    LoadWindowSettings(back);
    EXPECT_EQ(back.Top, -4);
    EXPECT_EQ(back.Left, 1930);
    EXPECT_EQ(back.Width, 900);
    EXPECT_EQ(back.Height, 700);
    EXPECT_EQ(back.WindowState, wsMaximized);
    EXPECT_EQ(back.OpenDialogFolder, photos);
    EXPECT_EQ(back.SaveDialogFolder, "/srv/out/");
    EXPECT_EQ(back.SkinName, "Graphite");
    EXPECT_FALSE(back.UseSkinnedInterface);
    EXPECT_EQ(DisplayFontValues().Name, "DejaVu Sans");
    EXPECT_EQ(DisplayFontValues().Height, -12);
    EXPECT_EQ(DisplayFontValues().Charset, 0);
    EXPECT_EQ(DisplayFontValues().Style, 3);
    EXPECT_EQ(DisplayFontValues().Color, 255);
}

TEST_F(SettingsTest, SkinIsTakenOnlyWhenItsFileExists) {
    WriteFile(SkinsFolder() + "Graphite.asz", "QWidget {}");
    WriteFile(root + "elsewhere.asz", "QWidget {}");
    // A name is taken only when its exact file exists in the skins folder; otherwise the current
    // name stays.
    const std::pair<std::string, std::string> cases[] = {
        {"Graphite", "Graphite"},
        {"graphite", "Current"}, // file names are case-sensitive here
        {"Missing", "Current"},
        {"", "Current"},
        {"../../elsewhere", "Current"}, // names stay inside the skins folder
    };
    for (const auto& [stored, selected] : cases) {
        WriteUserIni("[UIPreferences]\nSkinName=" + stored + "\n");
        tWindowSettings w;
        w.SkinName = "Current";
        LoadWindowSettings(w);
        EXPECT_EQ(w.SkinName, selected) << stored;
    }
}

TEST_F(SettingsTest, PortableModeKeepsAllSectionsInOneFile) {
    // A configuration file in the app folder with RunMode=1 selects portable mode, in which both
    // settings names refer to one file under app/data.
    WriteFile(app + "LMD.cfg", "[Config]\nRunMode=1\n");
    ASSERT_EQ(InitRunMode(), rmPortable);
    ASSERT_EQ(LocalSettingsFile(), UserSettingsFile());
    // The error log dialog's own section, written earlier, must survive our saves.
    WriteFile(app + "data/lmd.ini", "[ErrorLogDialog]\nWidth=480\nHeight=300\n"
                                    "Column1Width=60\nColumn2Width=120\nColumn3Width=280\n");
    tWindowSettings w;
    SaveWindowSettings(w);
    SaveMainSettings();
    // Both saves merge into the same file. The existing section stays first and the new sections
    // follow in save order. A default tWindowSettings supplies Width 851.
    const tIniFile ini(app + "data/lmd.ini");
    EXPECT_EQ(ini.Sections(),
              (std::vector<std::string>{"ErrorLogDialog", "MainWindow", "MRUFileList", "Folders",
                                        "UIPreferences", "Font", "Main"}));
    EXPECT_EQ(ini.ReadInteger("ErrorLogDialog", "Column3Width", 0), 280);
    EXPECT_EQ(ini.ReadInteger("MainWindow", "Width", 0), 851);
    EXPECT_FALSE(ini.ReadBool("Main", "FirstRun", true));
}

TEST_F(SettingsTest, KeysWrittenByHandStaySoAcrossASave) {
    // MRUSave never writes RemoteDrivesOK, yet the key survives, so SaveWindowSettings writes its
    // keys into the existing file contents rather than discarding them.
    WriteLocalIni("[MRUFileList]\nRemoteDrivesOK=1\n");
    tWindowSettings w;
    LoadWindowSettings(w);
    SaveWindowSettings(w);
    const tIniFile local(LocalSettingsFile());
    EXPECT_TRUE(local.ReadBool("MRUFileList", "RemoteDrivesOK", false));
}

TEST_F(SettingsTest, DamagedSettingsFilesGiveDefaultsAndAreReplacedOnSave) {
    // The user file holds binary bytes including NULs, and the local file holds 5000 bytes of
    // 0xFF. Both read as defaults, and JpegQuality keeps its current 64.
    WriteUserIni(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    WriteLocalIni(std::string(5000, '\xFF'));
    MainSettings().JpegQuality = 64;
    LoadMainSettings();
    EXPECT_EQ(MainSettings().JpegQuality, 64);
    EXPECT_TRUE(MainSettings().FirstRun);
    tWindowSettings w;
    LoadWindowSettings(w);
    EXPECT_EQ(w.Width, 851);
    // Saving over the damaged files writes fresh content, so the reload gives the saved 64 and a
    // FirstRun of false.
    SaveWindowSettings(w);
    SaveMainSettings();
    MainSettings() = tMainSettings{};
    LoadMainSettings();
    EXPECT_EQ(MainSettings().JpegQuality, 64);
    EXPECT_FALSE(MainSettings().FirstRun);
}

TEST_F(SettingsTest, SaveFailsLoudlyWhenTheFolderCannotBeMade) {
    // A regular file sits where the data folder tree must start, so creating the folder fails and
    // the error surfaces as filesystem_error.
    WriteFile(root + "xdg-data", "a file where the folder tree should start");
    EXPECT_THROW(SaveMainSettings(), fs::filesystem_error);
    tWindowSettings w;
    WriteFile(root + "xdg-state", "same for the local folder");
    EXPECT_THROW(SaveWindowSettings(w), fs::filesystem_error);
}
