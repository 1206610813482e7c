/*
 * Keeps one shared help state and builds help addresses from it. HelpInit fills the state from a
 * site path, a base address and the "Help" section of the configuration file, and the address
 * builders and ShowHelp read it. ShowHelp picks the local page or the web address by the mode,
 * then hands the address to OpenUrl. OpenUrl calls the installed opener, or QDesktopServices when
 * none is installed. HelpInit should run before ShowHelp: until then the help folder and the site
 * address are both empty, so no local page is ever found.
 */
#include "uHelp.h"

#include "IniFile.h"
#include "Product.h"
#include "uFolders.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace lmd {

namespace {

constexpr char DefaultUrlPrefix[] = "help/en/index.html?p=";
constexpr char EmptyUrlPrefix[] = "/help/en/";
constexpr char DefaultUrlSuffix[] = ".html";
// The shipped help is a folder of HTML pages beside the configuration file.
constexpr char DefaultHelpFolder[] = "help";
constexpr int SitePathLength = 16;

// Every function here reads this one state; the mode starts at hmHelpFile, and an empty opener
// means DefaultOpener.
struct tHelpState {
    std::string siteAddress;
    std::string helpFolder;
    std::string urlPrefix = DefaultUrlPrefix;
    std::string urlSuffix = DefaultUrlSuffix;
    int mode = hmHelpFile;
    tUrlOpener opener;
};

// A function-local static, so the state exists on first use whatever the order of static
// initialisation.
tHelpState& State() {
    static tHelpState state;
    return state;
}

// The first 16 characters (code points, not bytes) in lower case.
std::string ShortSitePath(const std::string& sitePath) {
    // Cut on code points so that a multi-byte UTF-8 character is never split; e.g.
    // "LumenadeProfessional" gives "lumenadeprofessi".
    const QList<uint> codePoints = QString::fromStdString(sitePath).toUcs4();
    const QList<uint> head = codePoints.mid(0, SitePathLength);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(head.constData()), head.size())
        .toLower()
        .toStdString();
}

bool DefaultOpener(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

} // namespace

void HelpInit(const std::string& configPath, const std::string& sitePath) {
    HelpInit(configPath, sitePath, HelpBaseURL);
}

void HelpInit(const std::string& configPath, const std::string& sitePath,
              const std::string& baseUrl) {
    tHelpState& s = State();
    // An empty base stays empty, so the site address is then just the short site path + "/";
    // "docs" becomes "docs/".
    const std::string base = (baseUrl.empty() || baseUrl.back() == '/') ? baseUrl : baseUrl + "/";
    const std::string site = ShortSitePath(sitePath);
    const std::string configFolder =
        WithTrailingSlash(std::filesystem::path(configPath).parent_path().string());

    s.siteAddress = base + site + "/";
    std::string helpName = DefaultHelpFolder;
    // Reset before reading so that a second HelpInit does not keep an earlier file's values.
    s.urlPrefix = DefaultUrlPrefix;
    s.urlSuffix = DefaultUrlSuffix;

    const tIniFile config(configPath); // a missing or unreadable file reads as empty
    helpName = config.ReadString("Help", "CHM_File", helpName);
    s.urlPrefix = config.ReadString("Help", "URL_Prefix", s.urlPrefix);
    // Only the prefix has an empty-value fallback; an empty URL_Suffix stays empty.
    if (s.urlPrefix.empty()) s.urlPrefix = EmptyUrlPrefix;
    s.urlSuffix = config.ReadString("Help", "URL_Suffix", s.urlSuffix);

    s.helpFolder = WithTrailingSlash(configFolder + helpName);
}

void SetHelpMode(int mode) {
    // E.g. 0 or 4 selects hmOnline.
    State().mode = (mode >= hmOnline && mode <= hmHelpFileThenOnline) ? mode : hmOnline;
}

int HelpMode() {
    return State().mode;
}

std::string HelpSiteAddress() {
    return State().siteAddress;
}
std::string HelpFilePath() {
    return State().helpFolder;
}

std::string HelpWebAddress(const std::string& topic) {
    const tHelpState& s = State();
    // E.g. site "docs/lumenadeprofessi/" with the default prefix and suffix and topic "all" gives
    // "docs/lumenadeprofessi/help/en/index.html?p=all.html".
    return s.siteAddress + s.urlPrefix + topic + s.urlSuffix;
}

std::string HelpFilePage(const std::string& topic) {
    return State().helpFolder + topic + ".html";
}

bool HelpFilePageExists(const std::string& topic) {
    std::error_code ec;
    // Before HelpInit the folder is empty, and without this test "all.html" would be looked up
    // relative to the working directory; the error_code form returns false instead of throwing.
    return !State().helpFolder.empty() && std::filesystem::is_regular_file(HelpFilePage(topic), ec);
}

bool ShowHelp(const std::string& topic) {
    const tHelpState& s = State();
    std::string url;
    // hmHelpFile and hmHelpFileThenOnline try the local page first; hmOnline skips it.
    if (s.mode != hmOnline && HelpFilePageExists(topic)) {
        // Fully encoded so that characters such as spaces in the folder's path become percent
        // escapes.
        url = QUrl::fromLocalFile(QString::fromStdString(HelpFilePage(topic)))
                  .toString(QUrl::FullyEncoded)
                  .toStdString();
    } else if (s.mode != hmHelpFile) {
        url = HelpWebAddress(topic);
    } else {
        return false; // help folder only, and its page is missing
    }
    return OpenUrl(url);
}

// The browser shows the pages in windows of its own, which stay with the user.
void CloseHelp() {}

bool OpenUrl(const std::string& url) {
    // The busy cursor needs a GUI application; tests and tools run without one.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    bool opened = false;
    try {
        const tUrlOpener& opener = State().opener;
        // Catching every exception keeps control reaching restoreOverrideCursor below, so the busy
        // cursor is not left on.
        opened = opener ? opener(url) : DefaultOpener(url);
    } catch (...) {
        opened = false; // failures of the shell's open are not reported
    }
    if (gui) QGuiApplication::restoreOverrideCursor();
    return opened;
}

void SetUrlOpener(tUrlOpener opener) {
    State().opener = std::move(opener);
}

} // namespace lmd
