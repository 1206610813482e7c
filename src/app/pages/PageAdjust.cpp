/*
 * Builds the Adjust tab's controls and collects their state: four slider rows, the tint colour
 * selector beside the tint row's label, a highlight check box, and a posterize check box with a
 * spin box for the levels. values() reads every control into one tAdjustValues at call time, and
 * BuildAndRun turns those values into effect lines through BuildAdjustLines and hands them to
 * RunLines with the caller's run callback.
 */
#include "PageAdjust.h"

#include "ColorSelector.h"
#include "PageParts.h"
#include "SliderRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lmd {

TPageAdjust::TPageAdjust(QWidget* parent) : TEffectPage(parent) {
    setObjectName(QStringLiteral("tsAdjust"));
    QVBoxLayout* layout = MakePageLayout(this);
    Contrast = new TSliderRow(
        {"C&ontrast:", "tbAdjustContrast", "btnResetAdjustContrast", -100, 100, 0, 10}, this);
    Brightness = new TSliderRow(
        {"&Brightness:", "tbAdjustBrightness", "btnResetAdjustBrightness", -100, 100, 0, 10}, this);
    Saturation = new TSliderRow(
        {"&Saturation:", "tbAdjustColor", "btnResetAdjustColor", -100, 100, 0, 10}, this);
    Tint = new TSliderRow({"Co&lor:", "tbAdjustTint", "btnAdjustTint", 0, 100, 0, 10}, this);
    ColorSelector = new TColorSelector(this);
    ColorSelector->setObjectName(QStringLiteral("AdvOfficeColorSelector1"));
    Tint->addBesideLabel(ColorSelector);
    for (TSliderRow* row : {Contrast, Brightness, Saturation, Tint}) layout->addWidget(row);

    HighlightSimilar = MakeCheckBox("cbColorExtract", "Hi&ghlight similar colors", this);
    layout->addWidget(HighlightSimilar);

    // The levels field and its label go below the box: one line would not fit the panel.
    Posterize = MakeCheckBox("cbAdjustPosterize", "&Posterize:", this);
    layout->addWidget(Posterize);
    auto* levelsLine = new QHBoxLayout;
    PosterizeLevels = new QSpinBox(this);
    PosterizeLevels->setObjectName(QStringLiteral("seAdjustPosterize"));
    // The level count starts at 1 within 1 to 255 and disabled, matching the unchecked posterize
    // box.
    PosterizeLevels->setRange(1, 255);
    PosterizeLevels->setValue(1);
    PosterizeLevels->setEnabled(false);
    PosterizeLevels->setAccessibleName(tr("Posterize levels per channel"));
    auto* levelsLabel = new QLabel(tr("levels per channel"), this);
    levelsLine->addSpacing(20);
    levelsLine->addWidget(PosterizeLevels);
    levelsLine->addWidget(levelsLabel);
    levelsLine->addStretch(1);
    layout->addLayout(levelsLine);
    layout->addStretch(1);

    // toggled fires only on a change, so the spin box's starting state is set by hand above; from
    // here on it follows the box.
    connect(Posterize, &QCheckBox::toggled, PosterizeLevels, &QSpinBox::setEnabled);
}

tAdjustValues TPageAdjust::values() const {
    tAdjustValues v;
    v.Contrast = Contrast->position();
    v.Brightness = Brightness->position();
    v.Saturation = Saturation->position();
    v.Tint = Tint->position();
    // The colour comes from the selector as a 0x00BBGGRR value.
    v.TintColor = ColorSelector->color();
    v.HighlightSimilar = HighlightSimilar->isChecked();
    v.Posterize = Posterize->isChecked();
    // The levels are read even while the spin box is disabled; posterize on or off is carried
    // separately.
    v.PosterizeLevels = PosterizeLevels->value();
    return v;
}

void TPageAdjust::BuildAndRun(const tRunLine& run) {
    RunLines(BuildAdjustLines(values()), run);
}

} // namespace lmd
