// "Preferences": the display font, skins, the JPEG quality, whether saved pictures keep the
// camera data, the Presets-only view and the two confirmations. Every control writes through at
// once; there is nothing to cancel.
#pragma once

#include <QDialog>
#include <QFont>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace lmd {

// What the dialog changes on the main window.
struct tPreferencesHost {
    std::function<void(bool)> SetShowOnlyPresetsTab;
    std::function<void()> ApplyDisplayFont;
    std::function<bool()> SkinsEnabled;
    std::function<void(bool)> SetSkinsEnabled;
    std::function<std::string()> SkinName;
    std::function<void(const std::string&)> SetSkinName;
};

// Lets the user pick a font starting from font; false when cancelled. Tests replace the font
// dialog with their own answer; an empty function restores it.
using tFontChooser = std::function<bool(QWidget* owner, QFont& font)>;
void SetFontChooser(tFontChooser chooser);

class TPreferencesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPreferencesDlg(tPreferencesHost host, QWidget* owner = nullptr);

    // The font choice of the font button (and Alt+F).
    void ChooseFont();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFont();

    tPreferencesHost host_;
    QLabel* fontLabel_ = nullptr;
    QLineEdit* displayFontEdit_ = nullptr;
    QLabel* lbQuality_ = nullptr;
    QSlider* tbQuality_ = nullptr;
    QCheckBox* cbKeepCameraData_ = nullptr;
    QCheckBox* cbUseSkins_ = nullptr;
    QComboBox* cbSkinName_ = nullptr;
    QCheckBox* cbShowOnlyPresetsTab_ = nullptr;
    QCheckBox* cbConfirmModified_ = nullptr;
    QCheckBox* cbConfirmApply_ = nullptr;
};

} // namespace lmd
