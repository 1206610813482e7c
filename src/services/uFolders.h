// The folder set: where the program, its settings, the user's presets and the temporary files
// live for each run mode. Every folder value is an absolute UTF-8 path ending with "/", so file
// names are appended directly.
#pragma once

#include <string>

namespace lmd {

enum tRunMode : int {
    rmPerUser = 0,        // data below the user's XDG folders; any mode other than 1 and 2
    rmPortable = 1,       // data in AppFolder + "data/", temporary files in the system temp
    rmStrictPortable = 2, // data and temporary files in the application folder
};

// Computes all four folders for the mode, replacing the previous values; creates nothing.
// Per-user folders: UserDataFolder = $XDG_DATA_HOME (default ~/.local/share), LocalDataFolder =
// $XDG_STATE_HOME (default ~/.local/state), each + company/product/version/; TempFolder =
// $XDG_RUNTIME_DIR/ + product + ".tmp/", or without a runtime folder the system temporary
// folder + product + "-" + user id + ".tmp/".
void InitFolders(const std::string& company, const std::string& product, const std::string& version,
                 int mode);

const std::string& AppFolder();
const std::string& LocalDataFolder(); // window placement, recent files, dialog sizes
const std::string& UserDataFolder();  // user settings, presets, sample image
const std::string& TempFolder();

// Create the folder with all missing parents. Writers call them right before writing; a
// failure throws std::filesystem::error. ForceTempFolder also makes a temporary folder inside
// the shared system temp private (0700) and refuses one that is a symbolic link or belongs to
// another user, since another user could otherwise read or plant the files written there.
void ForceLocalDataFolder();
void ForceUserDataFolder();
void ForceTempFolder();

// Derived places.
std::string PresetsFolder();  // UserDataFolder + "presets" (no trailing "/")
std::string SkinsFolder();    // AppFolder + "skins/"
std::string SettingsFolder(); // AppFolder + "settings/", searched for LMD.cfg only

// The application folder: the program's folder when default.jpg or defpresets stand beside
// the program (build tree, portable copy), otherwise <prefix>/share/lumenade/ of an installed
// copy when that exists, otherwise the program's folder.
std::string FindAppFolder(const std::string& programFolder);
// The folder of the running executable, with "/".
std::string ProgramFolder();
// Makes InitFolders use folder as AppFolder (tests, embedding); an empty text restores the
// search from the program's folder.
void SetAppFolderOverride(const std::string& folder);

// Adds "/" to a non-empty path that lacks one.
std::string WithTrailingSlash(std::string path);

} // namespace lmd
