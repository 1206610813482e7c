/*
 * Checks how help topics become addresses handed to the browser. HelpTest swaps in a URL opener
 * that records each address and reports success. StartHelp repeats the main window's order,
 * because HelpInit needs the configuration path that InitRunMode settles. ShowHelp then picks, by
 * help mode, either a local page in the help folder or a site address built from the site path and
 * the [Help] prefix and suffix.
 */
#include "ServicesSandbox.h"

#include "services/Product.h"
#include "services/Settings.h"
#include "services/uHelp.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

using namespace lmd;

namespace {

// The site address HelpInit builds from HelpSitePath with the default base; the case table and the
// site test compare against it.
const std::string Site = "https://lumenade.example/lumenade/";

// Captures every address handed to the browser.
class HelpTest : public lmd::test::ServicesTest {
protected:
    std::vector<std::string> urls;

    void SetUp() override {
        ServicesTest::SetUp();
        SetUrlOpener([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        SetUrlOpener({});
        ServicesTest::TearDown();
    }
    // The start-up order of the main window: run mode, HelpInit, help mode 3.
    void StartHelp() {
        InitRunMode();
        HelpInit(ConfigFilePath(), HelpSitePath);
        SetHelpMode(hmHelpFileThenOnline);
    }
    // Expected local addresses go through the same fully encoded QUrl conversion, so spaces and
    // non-ASCII bytes in the path compare equal.
    static std::string FileUrl(const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path))
            .toString(QUrl::FullyEncoded)
            .toStdString();
    }
};

} // namespace

TEST_F(HelpTest, AddressesForTheConfigurationCases) {
    struct Case {
        const char* name;
        std::optional<std::string> config;   // LMD.cfg in the application folder
        std::optional<std::string> helpPage; // relative to the application folder
        int mode;
        std::string url; // "" when nothing opens; "file:" + path for a local page
    };
    // With no configuration the topic is asked for through index.html with ?p= and the topic plus
    // .html. Empty prefix and suffix values are used as given, not replaced by the defaults. In
    // help-file-then-online mode a local page wins only when the topic's file exists, and a
    // configuration containing a zero byte is ignored entirely.
    const Case cases[] = {
        {"nothing installed", std::nullopt, std::nullopt, hmHelpFileThenOnline,
         Site + "help/en/index.html?p=all.html"},
        {"empty prefix and suffix", "[Help]\nURL_Prefix=\nURL_Suffix=\n", std::nullopt,
         hmHelpFileThenOnline, Site + "/help/en/all"},
        {"own prefix and suffix", "[help]\nurl_prefix=docs/?t=\nurl_suffix=.htm\n", std::nullopt,
         hmOnline, Site + "docs/?t=all.htm"},
        {"shipped help", std::nullopt, "help/all.html", hmHelpFileThenOnline, "file:help/all.html"},
        {"shipped help, online mode", std::nullopt, "help/all.html", hmOnline,
         Site + "help/en/index.html?p=all.html"},
        {"help file only, missing", std::nullopt, std::nullopt, hmHelpFile, ""},
        {"help file only, present", std::nullopt, "help/all.html", hmHelpFile,
         "file:help/all.html"},
        {"other help folder", "[Help]\nCHM_File=manual/en\n", "manual/en/all.html",
         hmHelpFileThenOnline, "file:manual/en/all.html"},
        {"other help folder missing", "[Help]\nCHM_File=manual\n", "help/all.html",
         hmHelpFileThenOnline, Site + "help/en/index.html?p=all.html"},
        {"help folder without the topic", std::nullopt, "help/index.html", hmHelpFileThenOnline,
         Site + "help/en/index.html?p=all.html"},
        {"unreadable configuration", std::string("[Help]\nURL_Prefix=x\n\0", 21), std::nullopt,
         hmHelpFileThenOnline, Site + "help/en/index.html?p=all.html"},
    };
    for (const auto& c : cases) {
        // The application folder is rebuilt for every case, so no configuration file or page from
        // an earlier case remains.
        std::filesystem::remove_all(app);
        std::filesystem::create_directories(app);
        if (c.config) WriteFile(app + "LMD.cfg", *c.config);
        if (c.helpPage) WriteFile(app + *c.helpPage, "<html></html>");
        StartHelp();
        SetHelpMode(c.mode);
        urls.clear();
        const bool shown = ShowHelp("all");
        // A file: entry names a path relative to the application folder and is turned into the
        // full encoded address here. An empty url means ShowHelp must return false and open
        // nothing.
        const std::string expected =
            c.url.rfind("file:", 0) == 0 ? FileUrl(app + c.url.substr(5)) : c.url;
        EXPECT_EQ(shown, !expected.empty()) << c.name;
        EXPECT_EQ(urls, expected.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{expected})
            << c.name;
    }
}

// The help folder is looked for beside the chosen configuration file, so app/settings/help is used
// even though app/help also holds the page.
TEST_F(HelpTest, HelpFolderIsLookedForBesideTheConfigurationFile) {
    WriteFile(app + "settings/LMD.cfg", "[Config]\nRunMode=0\n");
    WriteFile(app + "settings/help/all.html", "<html></html>");
    WriteFile(app + "help/all.html", "<html></html>");
    StartHelp();
    EXPECT_EQ(HelpFilePath(), app + "settings/help/");
    ASSERT_TRUE(ShowHelp("all"));
    EXPECT_EQ(urls.back(), FileUrl(app + "settings/help/all.html"));
}

// A folder name with spaces, non-ASCII bytes and # still gives an address that parses strictly, is
// a local file and maps back to the exact path, with no raw space left in it.
TEST_F(HelpTest, LocalPageAddressIsEncodedAndLeadsBackToTheFile) {
    const std::string folder = root + "Program Files \xC3\xA9t\xC3\xA9 #1/";
    SetAppFolderOverride(folder);
    WriteFile(folder + "help/all.html", "<html></html>");
    StartHelp();
    ASSERT_TRUE(ShowHelp("all"));
    const QUrl url(QString::fromStdString(urls.back()), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile().toStdString(), folder + "help/all.html");
    EXPECT_EQ(urls.back().find(' '), std::string::npos);
}

// The site path is lower-cased, non-ASCII letters included, and cut to 16 characters rather than
// bytes. It is placed under the base with one slash between and one at the end. The third case
// loses its last letter to fit 16, and the multi-byte case keeps 3 letters plus 13.
TEST_F(HelpTest, SitePathIsCutToSixteenCharactersInLowerCase) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Lumenade", "https://lumenade.example/", "https://lumenade.example/lumenade/"},
        {"ABCDEFGHIJKLMNOPQRST", "https://x.example/", "https://x.example/abcdefghijklmnop/"},
        {"Products/Lumenade", "https://x.example", "https://x.example/products/lumenad/"},
        {"\xC3\x89T\xC3\x89"
         "ABCDEFGHIJKLMNOPQ",
         "https://x.example/",
         "https://x.example/\xC3\xA9t\xC3\xA9"
         "abcdefghijklm/"},
        {"", "", "/"},
    };
    for (const auto& [sitePath, base, site] : cases) {
        HelpInit(root + "none/LMD.cfg", sitePath, base);
        EXPECT_EQ(HelpSiteAddress(), site) << sitePath;
    }
    HelpInit(root + "none/LMD.cfg", HelpSitePath);
    EXPECT_EQ(HelpSiteAddress(), Site);
    EXPECT_EQ(HelpWebAddress("all"), Site + "help/en/index.html?p=all.html");
}

TEST_F(HelpTest, HelpModeOutsideItsValuesSelectsOnline) {
    // The values 1 to 3 are kept as asked; any other value, 0 and negatives included, falls back
    // to hmOnline.
    const std::pair<int, int> cases[] = {{1, hmOnline}, {2, hmHelpFile}, {3, hmHelpFileThenOnline},
                                         {0, hmOnline}, {4, hmOnline},   {-2, hmOnline}};
    for (const auto& [asked, held] : cases) {
        SetHelpMode(asked);
        EXPECT_EQ(HelpMode(), held) << asked;
    }
}

// ShowHelp passes on the opener's false. An opener that throws also makes OpenUrl return false
// instead of letting the exception escape.
TEST_F(HelpTest, OpenUrlReportsTheOpenersAnswer) {
    SetUrlOpener([](const std::string&) { return false; });
    StartHelp();
    EXPECT_FALSE(ShowHelp("all"));
    SetUrlOpener([](const std::string&) -> bool { throw std::runtime_error("no browser"); });
    EXPECT_FALSE(OpenUrl("mailto:" + std::string(SupportMailAddress)));
    CloseHelp(); // nothing of ours to close; must be harmless at any time
}
