#include "uFolders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lmd {

namespace {

struct tFolderState {
    std::string app, local, user, temp;
    std::string appOverride;
    bool tempIsShared = false; // TempFolder lies in the system temporary folder
};

tFolderState& State() {
    static tFolderState state;
    return state;
}

bool IsAbsolute(const char* path) {
    return path && path[0] == '/';
}

std::string SystemTempFolder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec); // honours TMPDIR
    if (ec || temp.empty()) temp = "/tmp";
    if (temp.is_relative()) temp = fs::absolute(temp, ec);
    return WithTrailingSlash(temp.lexically_normal().string());
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) return WithTrailingSlash(home);
    if (const passwd* pw = getpwuid(getuid()); pw && IsAbsolute(pw->pw_dir))
        return WithTrailingSlash(pw->pw_dir);
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative values are invalid
// by the XDG rules and ignored), else its default below the home folder. Without any home
// folder the data goes below the system temporary folder rather than a relative path.
std::string XdgFolder(const char* variable, const char* defaultBelowHome) {
    const char* value = std::getenv(variable);
    if (IsAbsolute(value)) return WithTrailingSlash(value);
    std::string home = HomeFolder();
    if (home.empty()) return SystemTempFolder();
    return home + defaultBelowHome;
}

// A folder of this user's own for temporary files: inside the session's runtime folder when
// there is one (private to the user already), else a per-user name in the shared system temp,
// so that another user's folder of the same name never stands in the way.
std::string UserTempFolder(const std::string& product) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsAbsolute(runtime)) return WithTrailingSlash(runtime) + product + ".tmp/";
    return SystemTempFolder() + product + "-" + std::to_string(geteuid()) + ".tmp/";
}

void CreateFolder(const std::string& folder) {
    // Without the trailing "/", which some library versions report as a failure.
    fs::path path(folder);
    if (!path.has_filename()) path = path.parent_path();
    fs::create_directories(path);
}

} // namespace

std::string WithTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string ProgramFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return WithTrailingSlash(fs::current_path(ec).string());
    return WithTrailingSlash(exe.parent_path().string());
}

std::string FindAppFolder(const std::string& programFolder) {
    const std::string program = WithTrailingSlash(programFolder);
    std::error_code ec;
    if (fs::exists(program + "default.jpg", ec) || fs::exists(program + "defpresets", ec))
        return program;
    const fs::path installed = (fs::path(program) / "../share/lumenade").lexically_normal();
    if (fs::is_directory(installed, ec)) return WithTrailingSlash(installed.string());
    return program;
}

void SetAppFolderOverride(const std::string& folder) {
    State().appOverride = WithTrailingSlash(folder);
}

void InitFolders(const std::string& company, const std::string& product, const std::string& version,
                 int mode) {
    tFolderState& s = State();
    s.app = s.appOverride.empty() ? FindAppFolder(ProgramFolder()) : s.appOverride;
    const std::string subPath = company + "/" + product + "/" + version + "/";
    if (mode == rmPortable || mode == rmStrictPortable) {
        s.local = s.user = s.app + "data/";
    } else {
        s.local = XdgFolder("XDG_STATE_HOME", ".local/state/") + subPath;
        s.user = XdgFolder("XDG_DATA_HOME", ".local/share/") + subPath;
    }
    s.tempIsShared = mode != rmStrictPortable;
    s.temp = s.tempIsShared ? UserTempFolder(product) : s.app + "temp/";
}

const std::string& AppFolder() {
    return State().app;
}
const std::string& LocalDataFolder() {
    return State().local;
}
const std::string& UserDataFolder() {
    return State().user;
}
const std::string& TempFolder() {
    return State().temp;
}

std::string PresetsFolder() {
    return UserDataFolder() + "presets";
}
std::string SkinsFolder() {
    return AppFolder() + "skins/";
}
std::string SettingsFolder() {
    return AppFolder() + "settings/";
}

void ForceLocalDataFolder() {
    CreateFolder(LocalDataFolder());
}
void ForceUserDataFolder() {
    CreateFolder(UserDataFolder());
}

void ForceTempFolder() {
    const tFolderState& s = State();
    if (!s.tempIsShared) {
        CreateFolder(s.temp);
        return;
    }
    fs::path folder(s.temp);
    if (!folder.has_filename()) folder = folder.parent_path();
    CreateFolder(folder.parent_path().string());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("Cannot create the temporary folder", folder,
                                   std::error_code(errno, std::generic_category()));
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        throw fs::filesystem_error("Cannot use the temporary folder", folder,
                                   std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        throw fs::filesystem_error("The temporary folder is not a private folder of this user",
                                   folder, std::make_error_code(std::errc::permission_denied));
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        throw fs::filesystem_error("Cannot make the temporary folder private", folder,
                                   std::error_code(errno, std::generic_category()));
}

} // namespace lmd
