/*
 * Builds the Preferences dialog's single General page and wires each control straight to
 * MainSettings() or to a host callback, so a change takes effect while the dialog is still open
 * and closing only accepts. The display font goes through a replaceable chooser: ChooseFont asks
 * the installed tFontChooser, or the Qt font dialog when none is set, turns the pick into
 * DisplayFontValues() with ChosenFontValues, refreshes the read-only field and then tells the
 * host. An event filter on the font label and field makes the label's Alt+F open the font choice
 * and clears the field's selection on focus. Every host callback is tested before it is called, so
 * an empty tPreferencesHost still gives a working dialog.
 */
#include "dlgPreferences.h"

#include "DisplayFont.h"
#include "Skins.h"

#include "services/Settings.h"
#include "services/uHelp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace lmd {

namespace {

// A function-local static, made on first use, so SetFontChooser and ChooseFont share one chooser
// for the whole program; it starts empty, which means the font dialog.
tFontChooser& Chooser() {
    static tFontChooser chooser;
    return chooser;
}

// Returns true only when the user confirmed; on cancel the caller's font is left as it was.
bool ChooseWithFontDialog(QWidget* owner, QFont& font) {
    bool ok = false;
    const QFont chosen =
        QFontDialog::getFont(&ok, font, owner, "Font", QFontDialog::DontUseNativeDialog);
    if (ok) font = chosen;
    return ok;
}

// The stored values of a chosen font. The height is kept as chosen: large heights are brought
// back into range only when the settings are next read.
tFontValues ChosenFontValues(const QFont& font, const tFontValues& previous) {
    tFontValues v = ValuesFromFont(font, previous.Color);
    // Heights are stored negative. A font set in pixels, say 20 px, gives -20; a 12-point font
    // gives -lround(12 * 96 / 72) = -16.
    v.Height = font.pixelSize() > 0
                   ? -font.pixelSize()
                   : -static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    // Qt fonts carry no character set; the one stored before stays.
    v.Charset = previous.Charset;
    return v;
}

QCheckBox* CheckBox(const char* name, const QString& caption, bool checked, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

} // namespace

void SetFontChooser(tFontChooser chooser) {
    Chooser() = std::move(chooser);
}

TPreferencesDlg::TPreferencesDlg(tPreferencesHost host, QWidget* owner)
    : QDialog(owner), host_(std::move(host)) {
    setObjectName("PreferencesDlg");
    setWindowTitle("Preferences");
    // Drops the title bar's context-help button; help is on F1 instead.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    tMainSettings& settings = MainSettings();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 8, 6, 8);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl");
    auto* general = new QWidget(tabs);
    general->setObjectName("tsGeneral");
    tabs->addTab(general, " &General ");
    column->addWidget(tabs, 1);

    auto* page = new QVBoxLayout(general);
    page->setContentsMargins(8, 14, 8, 12);
    page->setSpacing(6);
    // Thin lines part the page into the font, the quality, the look and the confirmations.
    auto separator = [&] {
        auto* line = new QFrame(general);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        page->addSpacing(8);
        page->addWidget(line);
        page->addSpacing(8);
    };

    // Display font: the name shown in the font itself; only the button changes it.
    auto* fontRow = new QHBoxLayout;
    auto* fontLabel = new QLabel("Display &Font:", general);
    displayFontEdit_ = new QLineEdit(general);
    displayFontEdit_->setObjectName("DisplayFontEdit");
    displayFontEdit_->setReadOnly(true);
    // This filter and the one on the label below are what eventFilter acts on; fontLabel_ is kept
    // only to recognise the label there.
    displayFontEdit_->installEventFilter(this);
    fontLabel->setBuddy(displayFontEdit_);
    fontLabel->installEventFilter(this);
    fontLabel_ = fontLabel;
    auto* fontButton = new QToolButton(general);
    fontButton->setObjectName("btnDisplayFont");
    fontButton->setText(QStringLiteral("..."));
    fontButton->setToolTip("Choose the display font");
    fontRow->addWidget(fontLabel);
    fontRow->addWidget(displayFontEdit_, 1);
    fontRow->addWidget(fontButton);
    page->addLayout(fontRow);

    separator();

    // JPEG quality.
    auto* qualityRow = new QHBoxLayout;
    auto* qualityLabel = new QLabel("&JPEG Compression Quality:", general);
    lbQuality_ = new QLabel(QString::number(settings.JpegQuality), general);
    lbQuality_->setObjectName("lbQuality");
    // Room for "100" plus 4 pixels, so the layout does not shift as the value grows from one digit
    // to three.
    lbQuality_->setMinimumWidth(lbQuality_->fontMetrics().horizontalAdvance("100") + 4);
    qualityRow->addWidget(qualityLabel);
    qualityRow->addWidget(lbQuality_);
    qualityRow->addStretch(1);
    page->addLayout(qualityRow);
    tbQuality_ = new QSlider(Qt::Horizontal, general);
    tbQuality_->setObjectName("tbQuality");
    tbQuality_->setRange(1, 100);
    tbQuality_->setPageStep(10);
    tbQuality_->setTickInterval(10);
    tbQuality_->setTickPosition(QSlider::TicksBelow);
    // Set before the valueChanged connection below, so filling the controls writes nothing back to
    // the settings.
    tbQuality_->setValue(settings.JpegQuality);
    qualityLabel->setBuddy(tbQuality_);
    page->addWidget(tbQuality_);
    page->addSpacing(4);
    cbKeepCameraData_ = CheckBox("cbKeepCameraData", "Keep camera data (EXIF and XMP) when saving",
                                 settings.KeepCameraData, general);
    cbKeepCameraData_->setToolTip("Off: saved pictures keep their colour profile, but not the "
                                  "date, camera, place and other data of the opened file");
    page->addWidget(cbKeepCameraData_);

    separator();

    // Skins: on or off, and which one.
    const bool skins = host_.SkinsEnabled ? host_.SkinsEnabled() : false;
    cbUseSkins_ = CheckBox("cbUseSkins", "Use &skins", skins, general);
    page->addWidget(cbUseSkins_);
    auto* skinRow = new QHBoxLayout;
    skinRow->setContentsMargins(20, 0, 0, 0);
    auto* skinLabel = new QLabel("S&kin:", general);
    cbSkinName_ = new QComboBox(general);
    cbSkinName_->setObjectName("cbSkinName");
    cbSkinName_->addItems(SkinNames());
    const QString current = host_.SkinName ? QString::fromStdString(host_.SkinName()) : QString();
    const int index = cbSkinName_->findText(current);
    // findText gives -1 when the host's name is empty or not among SkinNames(). The first item is
    // then only shown; SetSkinName runs only when the user picks an item.
    cbSkinName_->setCurrentIndex(index >= 0 ? index : 0);
    // The skin list is usable only while skins are on; the cbUseSkins_ handler keeps this in step.
    cbSkinName_->setEnabled(skins);
    skinLabel->setBuddy(cbSkinName_);
    skinRow->addWidget(skinLabel);
    skinRow->addWidget(cbSkinName_, 1);
    page->addLayout(skinRow);

    cbShowOnlyPresetsTab_ = CheckBox("cbShowOnlyPresetsTab", "Show &Presets only",
                                     settings.ShowOnlyPresetsTab, general);
    page->addWidget(cbShowOnlyPresetsTab_);
    separator();

    page->addWidget(new QLabel("If image is modified,", general));
    cbConfirmModified_ = CheckBox("cbConfirmModified", "Confirm on exit/open/close/revert",
                                  settings.ConfirmIfModified, general);
    auto* modifiedRow = new QHBoxLayout;
    modifiedRow->setContentsMargins(20, 0, 0, 0);
    modifiedRow->addWidget(cbConfirmModified_);
    page->addLayout(modifiedRow);
    page->addSpacing(6);
    cbConfirmApply_ =
        CheckBox("cbConfirmApply", "Confirm when applying an effect of different category",
                 settings.ConfirmApply, general);
    page->addWidget(cbConfirmApply_);
    page->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    buttons->addWidget(btnClose);
    column->addLayout(buttons);

    ShowFont();

    // Every change takes effect at once.
    connect(tbQuality_, &QSlider::valueChanged, this, [this](int value) {
        MainSettings().JpegQuality = value;
        lbQuality_->setText(QString::number(value));
    });
    // clicked, unlike toggled, fires only on a user action, not on setChecked, so these handlers
    // never echo the initial values.
    connect(cbShowOnlyPresetsTab_, &QCheckBox::clicked, this, [this](bool on) {
        MainSettings().ShowOnlyPresetsTab = on;
        if (host_.SetShowOnlyPresetsTab) host_.SetShowOnlyPresetsTab(on);
    });
    connect(cbConfirmModified_, &QCheckBox::clicked, this,
            [](bool on) { MainSettings().ConfirmIfModified = on; });
    connect(cbConfirmApply_, &QCheckBox::clicked, this,
            [](bool on) { MainSettings().ConfirmApply = on; });
    connect(cbKeepCameraData_, &QCheckBox::clicked, this,
            [](bool on) { MainSettings().KeepCameraData = on; });
    connect(cbUseSkins_, &QCheckBox::clicked, this, [this](bool on) {
        cbSkinName_->setEnabled(on);
        if (host_.SetSkinsEnabled) host_.SetSkinsEnabled(on);
    });
    // activated fires only on a user pick, even when the same item is picked again, and passes the
    // index of the item picked.
    connect(cbSkinName_, &QComboBox::activated, this, [this](int i) {
        if (host_.SetSkinName) host_.SetSkinName(cbSkinName_->itemText(i).toStdString());
    });
    connect(fontButton, &QToolButton::clicked, this, [this] { ChooseFont(); });
    // Closing by the button, by Escape or by the close box all leave the same state.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ShowHelp("all"); });

    // The designed size, grown where the fonts need more room for a caption.
    setFixedSize(QSize(359, 475).expandedTo(minimumSizeHint()));
}

void TPreferencesDlg::ShowFont() {
    const QFont font = DisplayQFont();
    displayFontEdit_->setFont(font);
    displayFontEdit_->setText(font.family());
    // Scrolls the field back to the start of the family name, since a long name would otherwise
    // show its end.
    displayFontEdit_->setCursorPosition(0);
}

void TPreferencesDlg::ChooseFont() {
    QFont font = DisplayQFont();
    const tFontChooser& chooser = Chooser();
    // The chooser starts from the current display font and changes it in place only when it
    // returns true.
    const bool chosen = chooser ? chooser(this, font) : ChooseWithFontDialog(this, font);
    if (!chosen) return;
    // The stored values so far are passed on so that the colour and the character set, which a
    // QFont does not carry, survive.
    DisplayFontValues() = ChosenFontValues(font, DisplayFontValues());
    ShowFont();
    // The host is told only after the settings and the field already show the new font.
    if (host_.ApplyDisplayFont) host_.ApplyDisplayFont();
}

void TPreferencesDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The field gets focus on show; eventFilter then drops any selection it would get.
    displayFontEdit_->setFocus();
}

bool TPreferencesDlg::eventFilter(QObject* watched, QEvent* event) {
    // Alt+F (the label's accelerator) runs the font choice rather than only focusing the field.
    if (watched == fontLabel_ && event->type() == QEvent::Shortcut) {
        displayFontEdit_->setFocus(Qt::ShortcutFocusReason);
        // Deferred to the event loop so that the modal font dialog opens after this shortcut event
        // is finished; returning true keeps the label from handling the shortcut itself.
        QTimer::singleShot(0, this, [this] { ChooseFont(); });
        return true;
    }
    // The field shows a sample of the font; a selection would hide it.
    if (watched == displayFontEdit_ && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, displayFontEdit_, [this] { displayFontEdit_->deselect(); });
    return QDialog::eventFilter(watched, event);
}

} // namespace lmd
