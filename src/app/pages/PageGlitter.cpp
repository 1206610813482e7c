/*
 * Builds the Glitter tab from four slider rows and a three-way mode group, then reads them back
 * into a tGlitterValues. BuildAndRun passes those values to BuildGlitterLines and runs the
 * resulting lines through RunLines. The constructor creates every control that values() reads.
 */
#include "PageGlitter.h"

#include "PageParts.h"
#include "SliderRow.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lmd {

TPageGlitter::TPageGlitter(QWidget* parent) : TEffectPage(parent) {
    setObjectName(QStringLiteral("tsGlitter"));
    QVBoxLayout* layout = MakePageLayout(this);
    Size = new TSliderRow({"&Size:", "tbStarSize", "btnResetStarSize", 1, 100, 20, 10}, this);
    Brightness = new TSliderRow(
        {"&Brightness:", "tbGlitterBrightness", "btnResetGlitterBrightness", 1, 20, 5, 2}, this);
    Sensitivity = new TSliderRow(
        {"Sens&itivity:", "tbStarSensitivity", "btnResetStarSensitivity", -4, 4, 2, 1}, this);
    Count = new TSliderRow({"C&ount:", "tbStarCount", "btnResetStarCount", 1, 200, 50, 10}, this);
    for (TSliderRow* row : {Size, Brightness, Sensitivity, Count}) layout->addWidget(row);
    // MakeRadioGroup stores each new button through the given pointers, so Normal, Color and Disco
    // stay null until this call returns.
    layout->addWidget(MakeRadioGroup("gbGlitterMode", "Mode", this,
                                     {{&Normal, "rbGlitterModeNormal", "&Normal"},
                                      {&Color, "rbGlitterModeColor", "Co&lor"},
                                      {&Disco, "rbGlitterModeDisco", "&Disco"}}));
    // Normal starts checked so the mode group never opens with no choice made.
    Normal->setChecked(true);
    layout->addStretch(1);
}

tGlitterValues TPageGlitter::values() const {
    tGlitterValues v;
    v.Size = Size->position();
    v.Brightness = Brightness->position();
    v.Sensitivity = Sensitivity->position();
    // Normal is the fallback: when neither Color nor Disco is checked, the mode read back is
    // Normal.
    v.Mode = Color->isChecked()   ? tGlitterMode::Color
             : Disco->isChecked() ? tGlitterMode::Disco
                                  : tGlitterMode::Normal;
    v.Count = Count->position();
    return v;
}

void TPageGlitter::BuildAndRun(const tRunLine& run) {
    RunLines(BuildGlitterLines(values()), run);
}

} // namespace lmd
