// "Preferences": the controls start from the current values and every change writes through at
// once to the settings and the main window.
#include "DialogsSandbox.h"

#include "dlgPreferences.h"

#include "DisplayFont.h"

#include "services/IniFile.h"
#include "services/Settings.h"
#include <QFontDatabase>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace lmd::test {
namespace {

// The host callbacks record what the dialog asks of the main window. The skin state they report
// comes from the skinsOn and skinName fields.
class PreferencesTest : public DialogsTest {
protected:
    // What the dialog asked of the main window.
    std::vector<bool> presetsOnlyCalls, skinsCalls;
    std::vector<std::string> skinNameCalls;
    int fontApplied = 0;
    bool skinsOn = true;
    std::string skinName = "Midnight";

    tPreferencesHost Host() {
        // Every callback captures this, so the fixture must outlive the dialog. Each test builds
        // its dialog as a local variable, which keeps that true.
        tPreferencesHost host;
        host.SetShowOnlyPresetsTab = [this](bool on) { presetsOnlyCalls.push_back(on); };
        host.ApplyDisplayFont = [this] { ++fontApplied; };
        host.SkinsEnabled = [this] { return skinsOn; };
        host.SetSkinsEnabled = [this](bool on) { skinsCalls.push_back(on); };
        host.SkinName = [this] { return skinName; };
        host.SetSkinName = [this](const std::string& name) { skinNameCalls.push_back(name); };
        return host;
    }
    template <class W>
    static W* Find(const QWidget& dlg, const char* name) {
        // A missing child is recorded as a failure that names it, and null is returned to the
        // caller.
        W* w = dlg.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(PreferencesTest, ControlsStartFromTheCurrentValues) {
    MainSettings().JpegQuality = 72;
    MainSettings().ShowOnlyPresetsTab = false;
    MainSettings().ConfirmIfModified = true;
    MainSettings().ConfirmApply = false;
    DisplayFontValues().Name = "DejaVu Serif";
    TPreferencesDlg dlg(Host());
    EXPECT_EQ(dlg.windowTitle(), "Preferences");
    EXPECT_GE(dlg.width(), 359);
    EXPECT_GE(dlg.height(), 475);
    ExpectCaptionsFit(dlg);
    // The slider covers 1 to 100 and moves 10 per page. The label beside it shows the same number
    // as text.
    EXPECT_EQ(Find<QSlider>(dlg, "tbQuality")->value(), 72);
    EXPECT_EQ(Find<QSlider>(dlg, "tbQuality")->minimum(), 1);
    EXPECT_EQ(Find<QSlider>(dlg, "tbQuality")->maximum(), 100);
    EXPECT_EQ(Find<QSlider>(dlg, "tbQuality")->pageStep(), 10);
    EXPECT_EQ(Find<QSlider>(dlg, "tbQuality")->tickInterval(), 10);
    EXPECT_EQ(Find<QLabel>(dlg, "lbQuality")->text(), "72");
    EXPECT_FALSE(Find<QCheckBox>(dlg, "cbShowOnlyPresetsTab")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dlg, "cbConfirmModified")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dlg, "cbConfirmApply")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dlg, "cbUseSkins")->isChecked());
    EXPECT_EQ(Find<QComboBox>(dlg, "cbSkinName")->currentText(), "Midnight");
    auto* edit = Find<QLineEdit>(dlg, "DisplayFontEdit");
    EXPECT_EQ(edit->text(), "DejaVu Serif");
    // The field shows the display font both by name and in that font.
    EXPECT_EQ(edit->font().family(), FontFromValues(DisplayFontValues()).family());
    EXPECT_TRUE(edit->isReadOnly());
    // Building the dialog changed nothing.
    EXPECT_EQ(MainSettings().JpegQuality, 72);
    EXPECT_TRUE(presetsOnlyCalls.empty());
    EXPECT_TRUE(skinsCalls.empty());
}

TEST_F(PreferencesTest, EveryControlWritesThroughAtOnce) {
    // Resetting to defaults lets each toggle be compared against a fresh tMainSettings.
    MainSettings() = tMainSettings{};
    TPreferencesDlg dlg(Host());
    Find<QSlider>(dlg, "tbQuality")->setValue(55);
    EXPECT_EQ(MainSettings().JpegQuality, 55);
    EXPECT_EQ(Find<QLabel>(dlg, "lbQuality")->text(), "55");

    const bool presetsOnly = MainSettings().ShowOnlyPresetsTab;
    Find<QCheckBox>(dlg, "cbShowOnlyPresetsTab")->click();
    EXPECT_EQ(MainSettings().ShowOnlyPresetsTab, !presetsOnly);
    Find<QCheckBox>(dlg, "cbShowOnlyPresetsTab")->click();
    EXPECT_EQ(MainSettings().ShowOnlyPresetsTab, presetsOnly);
    // Each click also reaches the host, with the new value in order of clicking.
    EXPECT_EQ(presetsOnlyCalls, (std::vector<bool>{!presetsOnly, presetsOnly}));

    Find<QCheckBox>(dlg, "cbConfirmModified")->click();
    EXPECT_EQ(MainSettings().ConfirmIfModified, !tMainSettings{}.ConfirmIfModified);
    Find<QCheckBox>(dlg, "cbConfirmApply")->click();
    EXPECT_EQ(MainSettings().ConfirmApply, !tMainSettings{}.ConfirmApply);

    auto* skins = Find<QCheckBox>(dlg, "cbUseSkins");
    auto* names = Find<QComboBox>(dlg, "cbSkinName");
    skins->click();
    EXPECT_EQ(skinsCalls, std::vector<bool>{false});
    // Turning skins off disables the skin name list, and turning them back on enables it.
    EXPECT_FALSE(names->isEnabled());
    skins->click();
    EXPECT_EQ(skinsCalls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(names->isEnabled());
    const int daylight = names->findText("Daylight");
    ASSERT_GE(daylight, 0);
    names->setCurrentIndex(daylight);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand. The dialog reacts
    // to activated, which happens here exactly once.
    emit names->activated(daylight);
    EXPECT_EQ(skinNameCalls, std::vector<std::string>{"Daylight"});

    // What the dialog set reaches the user settings file at exit.
    SaveMainSettings();
    const tIniFile ini(UserSettingsFile());
    EXPECT_EQ(ini.ReadInteger("Main", "JPEGCompressionQuality", 0), 55);
}

TEST_F(PreferencesTest, FontChoiceStoresTheChosenFontUnclampedAndAppliesIt) {
    DisplayFontValues().Color = 0x0000FF;
    DisplayFontValues().Charset = 1;
    TPreferencesDlg dlg(Host());
    QFont offered;
    // The chooser records the font it is offered, then replaces it with a 20-point italic font and
    // accepts.
    SetFontChooser([&](QWidget*, QFont& font) {
        offered = font;
        font = QFont("DejaVu Sans");
        font.setPointSize(20);
        font.setItalic(true);
        return true;
    });
    Find<QToolButton>(dlg, "btnDisplayFont")->click();
    // The stored default family, or the desktop's font where that is not installed.
    const QString stored = QString::fromStdString(tFontValues{}.Name);
    EXPECT_EQ(offered.family(),
              QFontDatabase::hasFamily(stored)
                  ? stored
                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    const tFontValues& v = DisplayFontValues();
    EXPECT_EQ(v.Name, "DejaVu Sans");
    // 20 points at 96 dpi is 20 * 96 / 72, about 26.7, which rounds to 27. It is stored negative,
    // as a pixel height.
    EXPECT_EQ(v.Height, -27); // 20 points at 96 dpi; clamped only when next read
    EXPECT_EQ(v.Style, fsItalic);
    // Colour and charset are not part of the chosen font, so they keep their earlier values.
    EXPECT_EQ(v.Color, 0x0000FF);
    EXPECT_EQ(v.Charset, 1);
    EXPECT_EQ(fontApplied, 1);
    auto* edit = Find<QLineEdit>(dlg, "DisplayFontEdit");
    EXPECT_EQ(edit->text(), "DejaVu Sans");
    EXPECT_TRUE(edit->font().italic());
}

// A stored font that is not installed: the window and Preferences use and name the desktop's
// interface font, and the stored value is kept for a machine that has the font.
TEST_F(PreferencesTest, MissingFontShowsTheFontInUseAndKeepsTheStoredName) {
    DisplayFontValues().Name = "No Such Family Anywhere";
    const QString desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The display font falls back to the desktop's general font when the stored family is missing.
    EXPECT_EQ(DisplayQFont().family(), desktop);
    TPreferencesDlg dlg(Host());
    auto* edit = Find<QLineEdit>(dlg, "DisplayFontEdit");
    EXPECT_EQ(edit->text(), desktop);
    EXPECT_EQ(edit->font().family(), desktop);
    EXPECT_EQ(DisplayFontValues().Name, "No Such Family Anywhere");
    // An installed family is used as stored.
    DisplayFontValues().Name = "DejaVu Serif";
    EXPECT_EQ(DisplayQFont().family(), "DejaVu Serif");
}

TEST_F(PreferencesTest, CancelledFontChoiceChangesNothing) {
    DisplayFontValues().Name = "DejaVu Serif";
    const tFontValues before = DisplayFontValues();
    TPreferencesDlg dlg(Host());
    // The chooser changes the font but returns false, and the change must be discarded.
    SetFontChooser([](QWidget*, QFont& font) {
        font = QFont("DejaVu Sans Mono");
        return false;
    });
    Find<QToolButton>(dlg, "btnDisplayFont")->click();
    EXPECT_EQ(DisplayFontValues().Name, before.Name);
    EXPECT_EQ(DisplayFontValues().Height, before.Height);
    EXPECT_EQ(fontApplied, 0);
    EXPECT_EQ(Find<QLineEdit>(dlg, "DisplayFontEdit")->text(), "DejaVu Serif");
}

TEST_F(PreferencesTest, AltFRunsTheFontChoiceAndTheFieldHasTheFocus) {
    TPreferencesDlg dlg(Host());
    int asked = 0;
    SetFontChooser([&](QWidget*, QFont&) {
        ++asked;
        return false;
    });
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // The read-only font field holds the focus when the dialog opens.
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(dlg, "DisplayFontEdit"));
    QTest::keyClick(&dlg, Qt::Key_F, Qt::AltModifier);
    // The chooser runs from the key press without blocking it, so the count is polled until it
    // rises.
    WaitFor([&] { return asked == 1; });
    EXPECT_EQ(asked, 1);
    // Again while the field already has the focus.
    QTest::keyClick(&dlg, Qt::Key_F, Qt::AltModifier);
    WaitFor([&] { return asked == 2; });
    EXPECT_EQ(asked, 2);
    dlg.close();
}

} // namespace
} // namespace lmd::test
