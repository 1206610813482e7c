/*
 * Keeps the run mode and configuration path, reads and writes the main, window and font settings,
 * and copies the default files on the first run. InitRunMode must run first, since every path here
 * comes from the folders it sets through InitFolders. Each load or save opens its settings file
 * afresh through tIniFile, so other sections of that file stay intact. The file copies go through
 * a temporary file and a hard link or rename, so a target is never overwritten.
 */
#include "Settings.h"

#include "IniFile.h"
#include "Product.h"
#include "foundation/uStatus.h"
#include "uFolders.h"
#include "uMRU.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lmd {

namespace {

constexpr char ConfigFileName[] = "LMD.cfg";
constexpr char SettingsFileName[] = "lmd.ini";

// Shared by InitRunMode, RunMode and ConfigFilePath. It holds rmPerUser and an empty path until
// InitRunMode runs.
struct tSettingsState {
    int runMode = rmPerUser;
    std::string configPath;
};

// A function-local static, created on first use, so it exists before any other static needs it.
tSettingsState& State() {
    static tSettingsState state;
    return state;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A skin is a file of the skins folder named after it; a name that leaves the folder is none.
bool SkinFileExists(const std::string& name) {
    // Rejects any name containing '/', so "../x" or "sub/x" never reaches the file check.
    if (name.empty() || name.find('/') != std::string::npos) return false;
    return FileExists(SkinsFolder() + name + ".asz");
}

// Keeps writing until every byte is out, moving past partial writes and retrying calls interrupted
// by a signal (EINTR).
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the bytes of source into the open file out; false on any read or write error.
bool CopyContents(const std::string& source, int out) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // A 64 KiB buffer on the stack, read and written in full chunks.
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    close(in);
    return ok;
}

// Creates a new hidden file beside target, so that an interrupted copy does not show up as a
// preset. The kernel applies the user's umask to the mode, as for any new file.
int CreateTemporaryBeside(const fs::path& target, std::string& temp) {
    // The counter is shared by every call, so names in one process never repeat. For the target
    // "default.jpg" the name is ".default.jpg.<pid>-0.tmp".
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(".");
        name += target.filename().string();
        name += '.';
        name += std::to_string(getpid());
        name += '-';
        name += std::to_string(counter++);
        name += ".tmp";
        temp = (target.parent_path() / name).string();
        // O_EXCL never opens an existing file. Only EEXIST leads to another name (up to 100
        // tries); any other error returns -1 at once.
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void CopyTree(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // Errors are ignored here; if the folder cannot be made, each copy below fails on its own.
    fs::create_directories(target, ec);
    fs::directory_iterator it(source, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path name = it->path().filename();
        std::error_code entryError;
        // symlink_status does not follow links, so a link to a folder is not recursed into.
        const fs::file_status own = it->symlink_status(entryError);
        if (entryError) continue;
        if (fs::is_directory(own)) {
            CopyTree(source / name, target / name);
        } else if (fs::is_regular_file(it->status(entryError)) && !entryError) {
            // Plain files and links to plain files; links to folders, devices, pipes and
            // sockets are skipped (reading a pipe would block the copy).
            CopyFileNoOverwrite((source / name).string(), (target / name).string());
        }
    }
}

} // namespace

// ---- Configuration file and run mode

std::string FindConfigFile() {
    // The copy in the settings folder wins over the one in the application folder.
    const std::string inSettings = SettingsFolder() + ConfigFileName;
    if (FileExists(inSettings)) return inSettings;
    return AppFolder() + ConfigFileName;
}

int InitRunMode() {
    tSettingsState& s = State();
    // The per-user folders are set first because FindConfigFile needs AppFolder, which InitFolders
    // fills.
    s.runMode = rmPerUser;
    InitFolders(CompanyName, ProductName, ProductVersion, rmPerUser);
    s.configPath = FindConfigFile();
    if (FileExists(s.configPath)) {
        const tIniFile config(s.configPath);
        // Any value is kept as read. Only 1 and 2 switch the folders, so a value such as 7 stays
        // the run mode with the per-user folders.
        s.runMode = config.ReadInteger("Config", "RunMode", rmPerUser);
        if (s.runMode == rmPortable || s.runMode == rmStrictPortable)
            InitFolders(CompanyName, ProductName, ProductVersion, s.runMode);
    }
    return s.runMode;
}

int RunMode() {
    return State().runMode;
}
const std::string& ConfigFilePath() {
    return State().configPath;
}

std::string LocalSettingsFile() {
    return LocalDataFolder() + SettingsFileName;
}
std::string UserSettingsFile() {
    return UserDataFolder() + SettingsFileName;
}

// ---- Main settings

tMainSettings& MainSettings() {
    static tMainSettings settings;
    return settings;
}

void LoadMainSettings(const tShowOnlyPresetsTabFn& applyShowOnlyPresetsTab) {
    // A missing file reads as empty, so every key below keeps its current value.
    const tIniFile ini(UserSettingsFile());
    tMainSettings& m = MainSettings();
    const int quality = ini.ReadInteger("Main", "JPEGCompressionQuality", m.JpegQuality);
    // Examples: -5 becomes 0, 0 stays 0, 1 stays 1, 150 becomes 100.
    m.JpegQuality = quality < 1 ? 0 : (quality > 100 ? 100 : quality);
    m.ShowOnlyPresetsTab = ini.ReadBool("Main", "ShowOnlyPresetsTab", m.ShowOnlyPresetsTab);
    // The callback runs before the remaining keys are read, with the value just read.
    if (applyShowOnlyPresetsTab) applyShowOnlyPresetsTab(m.ShowOnlyPresetsTab);
    m.ConfirmIfModified = ini.ReadBool("Main", "ConfirmIfModified", m.ConfirmIfModified);
    m.ConfirmApply = ini.ReadBool("Main", "ConfirmApply", m.ConfirmApply);
    m.KeepCameraData = ini.ReadBool("Main", "KeepCameraData", m.KeepCameraData);
    // Unlike the other keys, the default is true and not the current value, so a file without the
    // key counts as a first run.
    m.FirstRun = ini.ReadBool("Main", "FirstRun", true);
}

void SaveMainSettings() {
    // Save needs an existing folder. Reopening the file keeps the other sections that are already
    // written there.
    ForceUserDataFolder();
    tIniFile ini(UserSettingsFile());
    const tMainSettings& m = MainSettings();
    ini.WriteInteger("Main", "JPEGCompressionQuality", m.JpegQuality);
    ini.WriteBool("Main", "ShowOnlyPresetsTab", m.ShowOnlyPresetsTab);
    ini.WriteBool("Main", "ConfirmIfModified", m.ConfirmIfModified);
    ini.WriteBool("Main", "ConfirmApply", m.ConfirmApply);
    ini.WriteBool("Main", "KeepCameraData", m.KeepCameraData);
    // Always written as false, so the next LoadMainSettings ends the first run.
    ini.WriteBool("Main", "FirstRun", false);
    ini.Save();
}

// ---- Display font values

tFontValues& DisplayFontValues() {
    static tFontValues values;
    return values;
}

// Examples: -20 becomes -13, -5 becomes -8, -11 stays, and 0 or 12 stay as they are.
int ClampFontHeight(int height) {
    if (height < 0) {
        if (height < -13) height = -13;
        if (height > -8) height = -8;
    }
    return height;
}

// ---- Window settings

void LoadWindowSettings(tWindowSettings& w) {
    {
        // The scope closes the local file before the user file is opened. In the portable modes
        // both are the same "data/lmd.ini".
        const tIniFile local(LocalSettingsFile());
        w.Top = local.ReadInteger("MainWindow", "Top", w.Top);
        w.Left = local.ReadInteger("MainWindow", "Left", w.Left);
        w.Width = local.ReadInteger("MainWindow", "Width", w.Width);
        w.Height = local.ReadInteger("MainWindow", "Height", w.Height);
        const int state = local.ReadInteger("MainWindow", "WindowState", wsNormal);
        // An out-of-range value such as 5 reads as wsNormal.
        w.WindowState = (state >= wsNormal && state <= wsMaximized) ? state : wsNormal;
        MRULoad(local);
        w.OpenDialogFolder = local.ReadString("Folders", "OpenDialog", AppFolder());
        w.SaveDialogFolder = local.ReadString("Folders", "SaveDialog", AppFolder());
    }
    const tIniFile user(UserSettingsFile());
    // A skin whose file is missing leaves w.SkinName unchanged.
    const std::string skin = user.ReadString("UIPreferences", "SkinName", w.SkinName);
    if (SkinFileExists(skin)) w.SkinName = skin;
    w.UseSkinnedInterface =
        user.ReadBool("UIPreferences", "UseSkinnedInterface", w.UseSkinnedInterface);

    tFontValues& f = DisplayFontValues();
    f.Name = user.ReadString("Font", "Name", f.Name);
    f.Height = ClampFontHeight(user.ReadInteger("Font", "Height", f.Height));
    f.Charset = user.ReadInteger("Font", "Charset", f.Charset);
    f.Style = user.ReadInteger("Font", "Style", f.Style);
    f.Color = user.ReadInteger("Font", "Color", f.Color);
}

void SaveWindowSettings(const tWindowSettings& w) {
    // The local file is saved and closed before the user file is opened. In the portable modes
    // they are one file, so the user half is written on top of the local half just saved instead
    // of losing it.
    ForceLocalDataFolder();
    {
        tIniFile local(LocalSettingsFile());
        local.WriteInteger("MainWindow", "WindowState", w.WindowState);
        local.WriteInteger("MainWindow", "Top", w.Top);
        local.WriteInteger("MainWindow", "Left", w.Left);
        local.WriteInteger("MainWindow", "Width", w.Width);
        local.WriteInteger("MainWindow", "Height", w.Height);
        MRUSave(local);
        local.WriteString("Folders", "OpenDialog", w.OpenDialogFolder);
        local.WriteString("Folders", "SaveDialog", w.SaveDialogFolder);
        local.Save();
    }
    ForceUserDataFolder();
    tIniFile user(UserSettingsFile());
    user.WriteString("UIPreferences", "SkinName", w.SkinName);
    user.WriteBool("UIPreferences", "UseSkinnedInterface", w.UseSkinnedInterface);
    const tFontValues& f = DisplayFontValues();
    user.WriteString("Font", "Name", f.Name);
    user.WriteInteger("Font", "Height", f.Height);
    user.WriteInteger("Font", "Charset", f.Charset);
    user.WriteInteger("Font", "Style", f.Style);
    user.WriteInteger("Font", "Color", f.Color);
    user.Save();
}

// ---- First run

void PrepareUserFiles(const tFirstRunHooks& hooks) {
    LoadMainSettings(hooks.ApplyShowOnlyPresetsTab);
    ForceUserDataFolder();
    // Read only after LoadMainSettings has filled MainSettings.
    const bool firstRun = MainSettings().FirstRun;
    const std::string presets = PresetsFolder();
    const std::string sample = UserDataFolder() + "default.jpg";
    // On a first run the copy happens even when presets exist, but no existing file is replaced.
    if (firstRun || !FolderExists(presets)) {
        tProcessScope process("Copying default files...");
        CopyFolderTree(AppFolder() + "defpresets", presets);
        CopyFileNoOverwrite(AppFolder() + "default.jpg", sample);
    }
    // Makes the folder even when the copy failed or the defaults are missing. An error here is
    // ignored.
    if (!FolderExists(presets)) {
        std::error_code ignored;
        fs::create_directories(presets, ignored);
    }
    // Opens only the user's copy, and only if it now exists.
    if (firstRun && FileExists(sample) && hooks.OpenImageFile) hooks.OpenImageFile(sample);
}

void CopyFolderTree(const std::string& source, const std::string& target) {
    std::error_code ec;
    // An empty path or a missing source folder copies nothing.
    if (source.empty() || target.empty() || !fs::is_directory(source, ec)) return;
    // A target inside the source would be found again by the enumeration, without end.
    const fs::path from = fs::weakly_canonical(source, ec);
    if (ec) return;
    const fs::path to = fs::weakly_canonical(target, ec);
    if (ec) return;
    // Returns when every part of source begins target. For example, /a/b into /a/b/c or /a/b
    // stops, while /a/bc goes on, because "bc" differs from "b".
    if (std::mismatch(from.begin(), from.end(), to.begin(), to.end()).first == from.end()) return;
    CopyTree(fs::path(source), fs::path(target));
}

bool CopyFileNoOverwrite(const std::string& source, const std::string& target) {
    std::error_code ec;
    // symlink_status counts a dangling link at target as existing.
    if (fs::exists(fs::symlink_status(target, ec)) || !fs::is_regular_file(source, ec))
        return false;
    std::string temp;
    const int out = CreateTemporaryBeside(fs::path(target), temp);
    if (out < 0) return false;
    bool ok = CopyContents(source, out);
    // The close result counts too, because a write error can first show up when the file is
    // closed.
    ok = (close(out) == 0) && ok;
    if (!ok) {
        // The partial copy is removed, so no truncated file is left behind.
        unlink(temp.c_str());
        return false;
    }
    // link() fails when the target exists, so a file that appeared meanwhile is kept.
    if (link(temp.c_str(), target.c_str()) == 0) {
        // The target now holds the data under its own name; only the temporary name is removed.
        unlink(temp.c_str());
        return true;
    }
    // Another file took the name meanwhile; it is kept and the copy is dropped.
    if (errno == EEXIST || fs::exists(fs::symlink_status(target, ec))) {
        unlink(temp.c_str());
        return false;
    }
    // File systems without hard links (FAT on a portable stick): move it into place.
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        // A failed move leaves neither the temporary file nor a target.
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace lmd
