// The configuration file LMD.cfg, the run mode, the two settings files "lmd.ini" (local: window
// placement, recent files, dialog folders; user: main settings, skin, display font) and the
// preparation of the user's files at the first run.
//
// Every routine opens its settings file afresh and saves it through a temporary file, so keys
// written by others (the dialogs' own sections) and both halves of the one file shared in the
// portable modes are kept. A missing or unreadable file reads as defaults.
#pragma once

#include <functional>
#include <string>

namespace lmd {

// ---- Configuration file and run mode

// AppFolder + "settings/LMD.cfg" when that file exists, else AppFolder + "LMD.cfg" (existing or
// not). Uses the current AppFolder.
std::string FindConfigFile();

// Start-up: per-user folders, then the run mode read from "Config"/"RunMode" of the
// configuration file (default 0); mode 1 or 2 sets the portable folders, any other value keeps
// the per-user folders while the value itself is held. Returns the run mode.
int InitRunMode();
int RunMode();
// The configuration file path chosen by InitRunMode; it is handed to HelpInit.
const std::string& ConfigFilePath();

// ---- Settings file paths

std::string LocalSettingsFile(); // LocalDataFolder + "lmd.ini"
std::string UserSettingsFile();  // UserDataFolder + "lmd.ini"

// ---- Main settings (section "Main" of the user settings file)

struct tMainSettings {
    int JpegQuality = 90; // 0 ... 100
    bool ShowOnlyPresetsTab = true;
    bool ConfirmIfModified = false;
    bool ConfirmApply = false;
    // Saved pictures keep the EXIF and XMP of the opened file (the colour profile always).
    bool KeepCameraData = true;
    bool FirstRun = true;
};

// The application-wide values; the Preferences dialog edits them in place.
tMainSettings& MainSettings();

// Hides (true) or shows (false) the nine effect tabs; supplied by the main window.
using tShowOnlyPresetsTabFn = std::function<void(bool)>;

// Reads "Main" with the current values as defaults ("FirstRun" defaults to true). A quality
// below 1 becomes 0, above 100 becomes 100. Calls applyShowOnlyPresetsTab, when given, with the
// value just read.
void LoadMainSettings(const tShowOnlyPresetsTabFn& applyShowOnlyPresetsTab = {});
// ForceUserDataFolder, then writes the five preferences and "FirstRun" = 0. Throws when the
// file cannot be written.
void SaveMainSettings();

// ---- Display font values (section "Font" of the user settings file)

struct tFontValues {
    std::string Name = "Tahoma";
    int Height = -11;      // negative: character height in pixels
    int Charset = 1;       // the default character set
    int Style = 0;         // bits: 1 bold, 2 italic, 4 underline, 8 strike-out
    int Color = -16777208; // the system colour for window text
};
enum : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// The system colour "window text" in the stored colour encoding.
constexpr int clWindowText = -16777208;

// The application-wide font values that DisplayFont is built from.
tFontValues& DisplayFontValues();

// A negative height is kept within -13 ... -8; zero and positive heights stay as they are.
int ClampFontHeight(int height);

// ---- Window settings (the main window's keys of both files)

enum : int { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

struct tWindowSettings {
    // The normal (restored) placement of the main window.
    int Top = 0, Left = 0, Width = 851, Height = 660;
    int WindowState = wsNormal;
    std::string OpenDialogFolder; // initial folders of the file dialogs, UTF-8
    std::string SaveDialogFolder;
    std::string SkinName; // the selected skin
    bool UseSkinnedInterface = true;
};

// Reads the main window's keys into w, whose values on entry are the current ones and serve
// as defaults: "MainWindow" (a state other than 0, 1, 2 reads as 0), the recent-files list
// (MRULoad), "Folders" (default AppFolder), then from the user file "UIPreferences" (a skin is
// taken only when SkinsFolder() + name + ".asz" exists) and "Font" into DisplayFontValues().
void LoadWindowSettings(tWindowSettings& w);
// Writes them back: local file (placement, MRUSave, folders), then the user file (skin, font).
// Throws when a folder cannot be created or a file cannot be written.
void SaveWindowSettings(const tWindowSettings& w);

// ---- First run

struct tFirstRunHooks {
    tShowOnlyPresetsTabFn ApplyShowOnlyPresetsTab;
    // Opens an image file as the working image (the main window's OpenImageFile).
    std::function<void(const std::string&)> OpenImageFile;
};

// LoadMainSettings; ForceUserDataFolder; on the first run or when the presets folder is
// missing, copies AppFolder + "defpresets" into it and AppFolder + "default.jpg" into
// UserDataFolder (never overwriting, errors ignored) under the process "Copying default
// files..."; makes sure the presets folder exists; on the first run opens the user's copy of
// the sample image through hooks.OpenImageFile. Rooting the preset tree at PresetsFolder() is
// left to the caller.
void PrepareUserFiles(const tFirstRunHooks& hooks);

// Copies the tree below source into target, creating target with its parents. Never replaces
// an existing file; an error on one entry is ignored and the copy goes on. Hidden entries are
// copied; symbolic links to folders are not followed, so a link loop cannot recurse forever.
void CopyFolderTree(const std::string& source, const std::string& target);

// Copies one file to target unless target exists (as anything, even a dangling link). The
// copy is made under a temporary name and moved into place only when complete, so a failed
// copy never leaves a truncated file that later copies would then refuse to replace.
bool CopyFileNoOverwrite(const std::string& source, const std::string& target);

} // namespace lmd
