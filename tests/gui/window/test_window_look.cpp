// The whole window as a user meets it, for looking at: every tab, a pending effect and the
// dialogs, in each skin, saved as pictures of the screen. Run by scripts/screenshots.sh under
// Xvfb with a window manager (window frames included); LUMENADE_SCREENSHOTS names the folder.
#include "PageWindowSandbox.h"

#include "DialogLaunchers.h"
#include "PresetGallery.h"
#include "Skins.h"
#include "dlgEffectHistory.h"
#include "dlgErrorLog.h"
#include "dlgPreferences.h"
#include "pages/PagePresets.h"

#include "services/Settings.h"
#include "services/uFolders.h"

#include <QScreen>
#include <QSlider>

#include <filesystem>

namespace lmd::test {
namespace {

class WindowLook : public PageWindowTest {
protected:
    QString folder;

    // The screen as it shows now (the window alone where the platform cannot grab it).
    void Shot(const QString& name) {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QTest::qWait(30);
        }
        QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        if (picture.isNull() || QGuiApplication::platformName() == "offscreen")
            picture = wnd->grab();
        ASSERT_TRUE(picture.save(folder + "/" + name + ".png")) << name.toStdString();
    }

    // A dialog shown over the window the way the program places it, pictured, closed.
    void DialogShot(QDialog& dialog, const QString& name) {
        CenterOverOwner(wnd.get(), &dialog);
        dialog.show();
        dialog.activateWindow();
        Shot(name);
        dialog.close();
    }
};

TEST_F(WindowLook, Screenshots) {
    folder = qEnvironmentVariable("LUMENADE_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set LUMENADE_SCREENSHOTS to a folder to render";
    std::filesystem::create_directories(folder.toStdString());
    std::filesystem::copy(LUMENADE_DATA "/skins", app + "skins",
                          std::filesystem::copy_options::recursive);
    // The default presets, which the first start copies for the user.
    std::filesystem::copy(LUMENADE_DATA "/defpresets", app + "defpresets",
                          std::filesystem::copy_options::recursive);
    const char* tabs[tpCount] = {"Adjust",  "Soften", "Blur",  "Bloom", "Frame",
                                 "Glitter", "Sketch", "Other", "Blend", "Presets"};
    for (const char* skin : {kDefaultSkinName, "Daylight", "Midnight"}) {
        const QString tag = QString(skin).section(' ', 0, 0);
        CreateWindow();
        wnd->SetSkinsEnabled(true);
        wnd->SetSkinName(skin);
        wnd->resize(851, 660);
        wnd->move(60, 40);
        Shot(tag + "-Empty");
        Open(LUMENADE_DATA "/default.jpg");
        for (int tab = 0; tab < tpCount; ++tab) {
            SelectTab(tab);
            Shot(tag + "-" + tabs[tab]);
        }
        // A pending effect: the header marked, Accept, Compare and Reject enabled.
        SelectTab(tpBlur);
        Trigger("actEffectApply");
        Shot(tag + "-Blur-pending");
        {
            TEffectHistoryDlg history(*wnd->WorkImage(), wnd.get());
            DialogShot(history, tag + "-SaveAsPreset");
        }
        // Split view of the pending effect, and the photo at 100 %.
        Trigger("actViewSplit");
        Shot(tag + "-Split");
        Trigger("actViewSplit");
        Trigger("actEffectAccept");
        Trigger("actView100");
        Shot(tag + "-Zoom100");
        Trigger("actViewFit");
        // The quick look of a preset, and the gallery of its folder.
        auto* presets = static_cast<TPagePresets*>(wnd->Page(tpPresets));
        presets->ShapeTree();
        SelectTab(tpPresets);
        const QString folder = QString::fromStdString(PresetsFolder() + "/Soft and dreamy");
        presets->SelectPath(folder + "/Dreamy glow.lmx");
        QTRY_VERIFY_WITH_TIMEOUT(wnd->QuickLookShown(), 20000);
        Shot(tag + "-QuickLook");
        presets->SelectPath(folder);
        Trigger("actViewGallery");
        QTRY_VERIFY_WITH_TIMEOUT(wnd->Gallery()->count() > 0 &&
                                     wnd->Gallery()->HasThumbnail(wnd->Gallery()->Paths().back()),
                                 30000);
        Shot(tag + "-Gallery");
        Trigger("actViewGallery");
        {
            TPreferencesDlg preferences(tPreferencesHost{}, wnd.get());
            DialogShot(preferences, tag + "-Preferences");
        }
        {
            // The log as a failed open leaves it, without the dialog it would open by itself.
            ErrorLogInit(nullptr, nullptr);
            LogWarning(ecApplication, "Cannot read /home/ann/Pictures/broken.jpg: Premature "
                                      "end of JPEG file (the file may be cut short)");
            try {
                LogError(ecApplication, "Error loading file /home/ann/Pictures/broken.jpg");
            } catch (const std::exception&) {}
            TErrorLogDlg log(wnd.get());
            DialogShot(log, tag + "-ErrorLog");
        }
        wnd.reset();
    }
}

} // namespace
} // namespace lmd::test
