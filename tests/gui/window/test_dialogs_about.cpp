// The About box: name, version line with the build date, the portable-mode marker, the links;
// and F1 in every dialog.
#include "DialogsSandbox.h"

#include "DialogLaunchers.h"
#include "dlgAbout.h"
#include "dlgErrorLog.h"
#include "dlgPreferences.h"

#include "engine/uImage.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>

namespace lmd::test {
namespace {

// Resets the default locale after each test because the version-line test switches it, and later
// tests would otherwise format dates in whichever locale was set last.
class AboutTest : public DialogsTest {
protected:
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        DialogsTest::TearDown();
    }
};

// The same build date is formatted once per locale, so the line follows QLocale::setDefault rather
// than a fixed pattern; the dialog built after the German switch must show the German form.
TEST_F(AboutTest, VersionLineCarriesTheBuildDateInTheLocalesShortFormat) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(AboutVersionLine(), "Version 1.0   Build date: 10/18/10");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(AboutVersionLine(), "Version 1.0   Build date: 18.10.10");
    // The argument is the run mode; the portable-marker test below shows that mode 0 hides the
    // marker.
    TAboutDlg dlg(0);
    EXPECT_EQ(dlg.findChild<QLabel*>("lblAppName")->text(), "Lumenade");
    EXPECT_TRUE(dlg.findChild<QLabel*>("lblAppName")->font().bold());
    EXPECT_EQ(dlg.findChild<QLabel*>("lblAppVersion")->text(),
              "Version 1.0   Build date: 18.10.10");
    EXPECT_FALSE(dlg.findChild<QLabel*>("sCopyright")->text().isEmpty());
    // These are lower bounds only, so a layout that grows larger still passes.
    EXPECT_GE(dlg.width(), 498);
    EXPECT_GE(dlg.height(), 278);
    ExpectCaptionsFit(dlg);
}

TEST_F(AboutTest, PortableMarkerShowsOnlyInThePortableModes) {
    struct tCase {
        int runMode;
        bool shown;
        const char* digit;
        const char* hint;
    };
    // Modes 1 and 2 show the marker with their digit and hint, while 0 and the out-of-range 5 hide
    // it.
    const tCase cases[] = {
        {0, false, nullptr, nullptr},
        {1, true, "1", "Running in portable mode"},
        {2, true, "2", "Running in strict portable mode"},
        {5, false, nullptr, nullptr},
    };
    for (const tCase& c : cases) {
        TAboutDlg dlg(c.runMode);
        auto* img = dlg.findChild<QLabel*>("imgPort");
        auto* label = dlg.findChild<QLabel*>("labelPort");
        ASSERT_TRUE(img && label);
        EXPECT_EQ(img->isVisibleTo(&dlg), c.shown) << c.runMode;
        // Label and image share one tooltip in every case, including the hidden ones.
        EXPECT_EQ(label->toolTip(), img->toolTip()) << c.runMode;
        // Hidden cases carry null digit and hint pointers, so their texts must not be compared.
        if (!c.shown) continue;
        EXPECT_EQ(label->text(), c.digit);
        EXPECT_EQ(img->toolTip(), c.hint);
    }
}

TEST_F(AboutTest, LinksOpenTheProductPageAndASupportMail) {
    TAboutDlg dlg(0);
    auto* site = dlg.findChild<QLabel*>("sSite");
    auto* support = dlg.findChild<QLabel*>("sSupport");
    ASSERT_TRUE(site && support);
    // The product's address is shown without its scheme.
    EXPECT_TRUE(site->text().contains(">lumenade.example/lumenade<")) << site->text().toStdString();
    EXPECT_TRUE(support->text().contains(">support@lumenade.example<"));
    EXPECT_TRUE(site->text().contains("color:navy")); // on a light window
    // The link argument is ignored, because each label opens its own fixed address; the captured
    // list therefore records what the dialog chose, in the order of activation.
    emit site->linkActivated("ignored");
    emit support->linkActivated("ignored");
    EXPECT_EQ(openedUrls,
              (std::vector<std::string>{
                  "https://lumenade.example/lumenade/",
                  "mailto:support@lumenade.example?subject=Lumenade%20support%20request"}));
}

TEST(AboutTexts, AddressWithoutScheme) {
    // A leading http or https scheme and one trailing slash are dropped; input with no scheme
    // keeps its host as it is.
    EXPECT_EQ(AddressWithoutScheme("https://lumenade.example/lumenade/"),
              "lumenade.example/lumenade");
    EXPECT_EQ(AddressWithoutScheme("http://a.example"), "a.example");
    EXPECT_EQ(AddressWithoutScheme("a.example/"), "a.example");
}

TEST_F(AboutTest, OpenedCentredOverItsOwnerAndClosedByEscape) {
    QWidget owner;
    owner.setGeometry(40, 30, 851, 660);
    owner.show();
    QPoint shownAt;
    QSize shownSize;
    // This must be armed before ShowAboutDialog, which blocks in the modal loop until Escape is
    // pressed here; position and frame size are captured inside because the dialog is gone once
    // the call returns.
    WhenModal([&](QWidget* modal) {
        shownAt = modal->pos();
        shownSize = modal->frameGeometry().size();
        EXPECT_NE(qobject_cast<TAboutDlg*>(modal), nullptr);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    ShowAboutDialog(&owner, 1);
    // The empty child list after the call returns shows that the dialog was destroyed, not just
    // hidden.
    EXPECT_EQ(shownAt, CenteredPosition(owner.frameGeometry(), shownSize));
    EXPECT_TRUE(owner.findChildren<TAboutDlg*>().isEmpty());
}

// F1 anywhere in a dialog asks for the help topic "all".
TEST_F(AboutTest, F1InEveryDialogShowsTheHelpTopicAll) {
    // The config path lies in a folder that does not exist, and online mode turns each help
    // request into an address that the sandbox captures.
    HelpInit(root + "missing/LMD.cfg", HelpSitePath, HelpBaseURL);
    SetHelpMode(hmOnline);
    const std::string page = "https://lumenade.example/lumenade/help/en/index.html?p=all.html";
    tWorkImage work;
    work.SetImage(std::make_unique<tChannelImage>(4, 4, 3));
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<TAboutDlg>(0));
    dialogs.push_back(std::make_unique<TErrorLogDlg>());
    dialogs.push_back(std::make_unique<TPreferencesDlg>(tPreferencesHost{}));
    dialogs.push_back(std::make_unique<TEffectHistoryDlg>(work));
    // The captured addresses are cleared for each dialog, so each expectation sees only what that
    // dialog's F1 opened; the dialog is made active before the key is sent.
    for (auto& dlg : dialogs) {
        openedUrls.clear();
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get())) << dlg->objectName().toStdString();
        QTest::keyClick(dlg.get(), Qt::Key_F1);
        EXPECT_EQ(openedUrls, std::vector<std::string>{page}) << dlg->objectName().toStdString();
        dlg->close();
    }
    // Puts the help mode back so that later tests in the process do not inherit online help.
    SetHelpMode(hmHelpFile);
}

} // namespace
} // namespace lmd::test
