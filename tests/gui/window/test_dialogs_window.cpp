// The dialogs and the magnifier opened from the main window's actions.
#include "DialogsSandbox.h"

#include "Ask.h"
#include "DialogLaunchers.h"
#include "Magnifier.h"
#include "Skins.h"
#include "dlgAbout.h"
#include "dlgEffectHistory.h"
#include "dlgErrorLog.h"
#include "dlgPreferences.h"
#include "wndMain.h"

#include "EffectPage.h"
#include "engine/uImage.h"
#include "services/Settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include <cstring>

namespace lmd::test {
namespace {

// SetUp answers No to every question and saves a 24 by 18 sample photo to the sandbox root, so
// each test opens the same file. TearDown undoes the question answer and the skin.
class WindowDialogsTest : public DialogsTest {
protected:
    std::string photo;

    void SetUp() override {
        DialogsTest::SetUp();
        SetAskFunction([](QWidget*, const QString&, bool) { return tAnswer::No; });
        // A small photograph with distinct values everywhere.
        auto image = std::make_unique<tChannelImage>(24, 18, 3);
        for (int c = 1; c <= 3; ++c)
            for (size_t i = 0; i < image->PixelCount(); ++i)
                image->Channel(c)[i] =
                    static_cast<float>((i * 53 + static_cast<size_t>(c) * 71) % 256) / 255.0f;
        tWorkImage work;
        work.SetImage(std::move(image));
        photo = root + "photo.bmp";
        work.SaveToFile(photo, 90);
    }
    void TearDown() override {
        SetAskFunction({});
        ApplySkin("", false);
        DialogsTest::TearDown();
    }

    // The planes are joined in channel order, 432 floats per channel here, so two images compare
    // as one vector or with a single memcmp.
    static std::vector<float> Planes(const tChannelImage& image) {
        std::vector<float> all;
        for (int c = 1; c <= image.ChannelCount(); ++c)
            all.insert(all.end(), image.Channel(c), image.Channel(c) + image.PixelCount());
        return all;
    }
};

// Finds the row of a file in the preset tree, once the folder model has read it.
QModelIndex FindInTree(QTreeView* tree, const QString& path) {
    QModelIndex found;
    // The folder model loads lazily and in the background, so the whole search is repeated until
    // the path appears. Each pass fetches more rows where the model allows and searches depth
    // first.
    WaitFor([&] {
        QAbstractItemModel* model = tree->model();
        std::vector<QModelIndex> todo{tree->rootIndex()};
        while (!todo.empty() && !found.isValid()) {
            const QModelIndex parent = todo.back();
            todo.pop_back();
            if (model->canFetchMore(parent)) model->fetchMore(parent);
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                if (index.data(QFileSystemModel::FilePathRole).toString() == path) found = index;
                todo.push_back(index);
            }
        }
        return found.isValid();
    });
    return found;
}

TEST_F(WindowDialogsTest, PresetSavedFromTheHistoryAppliesAgainFromThePresetsTab) {
    TMainWnd wnd;
    wnd.show();
    ASSERT_TRUE(wnd.OpenImageFile(QString::fromStdString(photo)));
    for (const char* line :
         {"Saturation,x1,d1.8", "Blur,x2,i3,i0", "Posterize,x1,d6", "Negative,x1"})
        ASSERT_TRUE(wnd.RunLine(line)) << line;
    const std::vector<float> expected = Planes(*wnd.WorkImage()->Image());
    wnd.UpdateFileActions();

    const QString saved = QString::fromStdString(PresetsFolder()) + "/trip.lmx";
    // The chooser returns the name without an extension, so the file is saved as trip.lmx.
    SetPresetNameChooser([](QWidget*, const QString& folder) { return folder + "/trip"; });
    bool listed = false;
    // The history dialog is modal, so the checks and the save click run inside the callback while
    // the dialog is open.
    WhenModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<TEffectHistoryDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        listed = dlg->findChild<QWidget*>("ItemList") != nullptr;
        dlg->findChild<QPushButton*>("btnCreateFx")->click();
    });
    wnd.Action("actEffectHistory")->trigger();
    EXPECT_TRUE(listed);
    ASSERT_TRUE(Exists(saved.toStdString()));

    // The original again, then the new preset from the refreshed Presets tab.
    ASSERT_TRUE(wnd.OpenImageFile(QString::fromStdString(photo)));
    // Opening the photo again drops the applied effects, so a later match can only come from the
    // preset.
    ASSERT_NE(Planes(*wnd.WorkImage()->Image()), expected);
    wnd.PageControl()->setCurrentIndex(tpPresets);
    QWidget* page = wnd.Page(tpPresets);
    // The tree must be refreshed to list the newly saved file.
    page->findChild<QToolButton*>("sButton4x")->click(); // Refresh
    auto* tree = page->findChild<QTreeView*>("PresetTree");
    ASSERT_NE(tree, nullptr);
    const QModelIndex row = FindInTree(tree, saved);
    ASSERT_TRUE(row.isValid());
    tree->setCurrentIndex(row);
    // Apply is enabled only after the idle update sees the selected preset.
    wnd.UpdateEffectActions();
    ASSERT_TRUE(wnd.Action("actEffectApply")->isEnabled());
    wnd.Action("actEffectApply")->trigger();
    const std::vector<float> again = Planes(*wnd.WorkImage()->Image());
    ASSERT_EQ(again.size(), expected.size());
    EXPECT_EQ(std::memcmp(again.data(), expected.data(), again.size() * sizeof(float)), 0);
}

TEST_F(WindowDialogsTest, PreferencesChangeTheWindowWhileTheDialogIsOpen) {
    TMainWnd wnd;
    wnd.show();
    ASSERT_TRUE(wnd.OpenImageFile(QString::fromStdString(photo)));
    MainSettings().ShowOnlyPresetsTab = false;
    wnd.SetShowOnlyPresetsTab(false);
    SetFontChooser([](QWidget*, QFont& font) {
        font = QFont("DejaVu Sans");
        font.setPointSize(20);
        return true;
    });
    QTabWidget* tabs = wnd.PageControl();
    auto effectTabsShown = [&] {
        int shown = 0;
        // Tabs before tpPresets are the effect tabs. Presets-only hides all of them and leaves the
        // presets tab visible.
        for (int i = 0; i < tpPresets; ++i) shown += tabs->isTabVisible(i) ? 1 : 0;
        return shown;
    };
    ASSERT_EQ(effectTabsShown(), 9);
    int shownWhileTicked = -1, shownAfterClearing = -1;
    int statusFont = 0;
    bool skinsAfterClick = true;
    std::string skinAfterChoice;
    // Every check runs while the dialog is open, which shows that each change reaches the window
    // at once and not on close.
    WhenModal([&](QWidget* modal) {
        ASSERT_NE(qobject_cast<TPreferencesDlg*>(modal), nullptr);
        auto* presetsOnly = modal->findChild<QCheckBox*>("cbShowOnlyPresetsTab");
        presetsOnly->click();
        shownWhileTicked = effectTabsShown();
        presetsOnly->click();
        shownAfterClearing = effectTabsShown();
        modal->findChild<QToolButton*>("btnDisplayFont")->click();
        // The 20-point choice gives a status bar font of 27 pixels, the same rounding as the
        // stored height of -27.
        statusFont = wnd.statusBar()->font().pixelSize();
        auto* skins = modal->findChild<QCheckBox*>("cbUseSkins");
        // Skins are turned on first if needed, so the name list is enabled before Daylight is
        // chosen.
        if (!skins->isChecked()) skins->click();
        auto* names = modal->findChild<QComboBox*>("cbSkinName");
        const int daylight = names->findText("Daylight");
        names->setCurrentIndex(daylight);
        emit names->activated(daylight);
        skinAfterChoice = wnd.SkinName();
        skins->click();
        skinsAfterClick = wnd.SkinsEnabled();
        modal->close();
    });
    wnd.Action("actEditPreferences")->trigger();
    EXPECT_EQ(shownWhileTicked, 0);
    EXPECT_EQ(tabs->isTabVisible(tpPresets), true);
    EXPECT_EQ(shownAfterClearing, 9);
    EXPECT_EQ(statusFont, 27);
    EXPECT_EQ(skinAfterChoice, "Daylight");
    EXPECT_FALSE(skinsAfterClick);
}

TEST_F(WindowDialogsTest, ErrorLogFromTheShortcutClearsAndHidesTheWarningIcon) {
    TMainWnd wnd;
    wnd.show();
    // Logging alone does not show the icon, so it is shown directly before the log dialog opens.
    LogWarning(7, "something to show");
    wnd.ShowWarningIcon(true);
    int rows = -1;
    WhenModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<TErrorLogDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        rows = dlg->List()->model()->rowCount();
        dlg->findChild<QPushButton*>("btnClear")->click();
    });
    wnd.Action("actErrorLog")->trigger();
    EXPECT_EQ(rows, 1);
    // Clear empties the log itself and hides the window's warning icon.
    EXPECT_EQ(ErrorLog().Count(), 0);
    EXPECT_FALSE(wnd.WarningIconShown());
}

TEST_F(WindowDialogsTest, AboutFromTheHelpMenuCentredOverTheWindow) {
    TMainWnd wnd;
    wnd.show();
    EXPECT_EQ(wnd.Action("actHelpAbout")->text(), "&About Lumenade");
    QPoint at;
    QSize size;
    bool marker = true;
    WhenModal([&](QWidget* modal) {
        ASSERT_NE(qobject_cast<TAboutDlg*>(modal), nullptr);
        at = modal->pos();
        // The frame size is used because the centring counts frames once the dialog is shown.
        size = modal->frameGeometry().size();
        marker = modal->findChild<QWidget*>("imgPort")->isVisibleTo(modal);
        modal->close();
    });
    wnd.Action("actHelpAbout")->trigger();
    EXPECT_EQ(at, CenteredPosition(wnd.frameGeometry(), size));
    EXPECT_FALSE(marker); // run mode 0
}

TEST_F(WindowDialogsTest, MagnifierTogglesWithItsActionAndKeepsTheCheckMarkInStep) {
    TMainWnd wnd;
    wnd.show();
    ASSERT_TRUE(wnd.OpenImageFile(QString::fromStdString(photo)));
    QAction* action = wnd.Action("actMagnifier");
    EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+M"));
    action->trigger();
    auto* magnifier = wnd.findChild<TMagnifier*>();
    ASSERT_NE(magnifier, nullptr);
    EXPECT_TRUE(magnifier->isVisible());
    EXPECT_TRUE(action->isChecked());
    // The status text is updated on a tick, so one is forced before reading it.
    StatusTick();
    EXPECT_EQ(wnd.StatusText(), "Magnifier tool activated.");
    action->trigger();
    EXPECT_FALSE(magnifier->isVisible());
    EXPECT_FALSE(action->isChecked());
    StatusTick();
    EXPECT_EQ(wnd.StatusText(), "Magnifier tool deactivated.");

    // Closed with its own button: the idle update clears the mark.
    action->trigger();
    ASSERT_TRUE(magnifier->isVisible());
    // Closing with its own button does not touch the action. The idle update picks up the hidden
    // state and clears the check mark.
    magnifier->findChild<QToolButton*>("btnMagnifierClose")->click();
    EXPECT_FALSE(magnifier->isVisible());
    wnd.UpdateEffectActions();
    EXPECT_FALSE(action->isChecked());
}

TEST_F(WindowDialogsTest, ShortcutsOpenTheirDialogs) {
    TMainWnd wnd;
    wnd.show();
    ASSERT_TRUE(wnd.OpenImageFile(QString::fromStdString(photo)));
    // One applied line gives the history dialog something to list, and the logged warning does the
    // same for the error log. The file actions are updated so their shortcuts are enabled.
    ASSERT_TRUE(wnd.RunLine("Negative,x1"));
    LogWarning(7, "for the error log");
    wnd.UpdateFileActions();
    wnd.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wnd));
    struct tCase {
        Qt::Key key;
        const char* dialog; // class name of the modal dialog
    };
    const tCase cases[] = {{Qt::Key_U, "lmd::TPreferencesDlg"},
                           {Qt::Key_L, "lmd::TErrorLogDlg"},
                           {Qt::Key_P, "lmd::TEffectHistoryDlg"}};
    for (const tCase& c : cases) {
        QString opened;
        WhenModal([&](QWidget* modal) {
            // Dialogs are matched by their class name, including the namespace.
            opened = modal->metaObject()->className();
            modal->close();
        });
        QTest::keyClick(&wnd, c.key, Qt::ControlModifier);
        WaitFor([&] { return !opened.isEmpty(); });
        EXPECT_EQ(opened, c.dialog);
        // A modal dialog takes the activation, so the window is activated again before the next
        // shortcut.
        wnd.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wnd));
    }
    // Ctrl+M opens no modal dialog. It toggles the magnifier directly.
    QTest::keyClick(&wnd, Qt::Key_M, Qt::ControlModifier);
    auto* magnifier = wnd.findChild<TMagnifier*>();
    ASSERT_NE(magnifier, nullptr);
    EXPECT_TRUE(magnifier->isVisible());
    QTest::keyClick(&wnd, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(magnifier->isVisible());
}

} // namespace
} // namespace lmd::test
