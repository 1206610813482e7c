/*
 * Builds the Soften tab and turns its controls into one softening line. The constructor creates a
 * strength slider row, a mode group and a type group, each with a checked default, plus blend
 * controls. values() maps the checked buttons to enum values, falling back to the defaults.
 * BuildAndRun sends the result through BuildSoftenLines to RunLines.
 */
#include "PageSoften.h"

#include "PageParts.h"
#include "SliderRow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lmd {

TPageSoften::TPageSoften(QWidget* parent) : TEffectPage(parent) {
    setObjectName(QStringLiteral("tsSoften"));
    QVBoxLayout* layout = MakePageLayout(this);
    // By tSliderSpec's field order, strength runs from 1 to 100, starts at 10, and has ticks and
    // page steps every 10.
    Strength = new TSliderRow(
        {"&Strength:", "tbSoftenStrength", "btnResetSoftenStrength", 1, 100, 10, 10}, this);
    layout->addWidget(Strength);

    // The object names keep the effects' own numbering: "Mode 2" is rbSoftenMode3.
    layout->addWidget(MakeRadioGroup("gbSoftenMode", "Mode", this,
                                     {{&Mode1, "rbSoftenMode1", "Mode &1"},
                                      {&Mode2, "rbSoftenMode3", "Mode &2"},
                                      {&Mode3, "rbSoftenMode5", "Mode &3"}},
                                     Qt::Vertical));
    // Mode 2 starts checked, matching the fallback in values().
    Mode2->setChecked(true);
    SetHint(Mode1, kSoftenModeHints[0]);
    SetHint(Mode2, kSoftenModeHints[1]);
    SetHint(Mode3, kSoftenModeHints[2]);

    layout->addWidget(MakeRadioGroup("gbSoftenType", "Type", this,
                                     {{&Normal, "rbSoftenNormalMode", "&Normal"},
                                      {&Dilate, "rbSoftenBloomMode", "D&ilate"},
                                      {&Erode, "rbSoftenShadowMode", "Er&ode"}},
                                     Qt::Vertical));
    // Normal starts checked and is also the fallback when neither Dilate nor Erode is checked.
    Normal->setChecked(true);

    QGroupBox* post = MakeGroup("gbSoftenPost", "Post processing", this);
    auto* postLayout = new QVBoxLayout(post);
    MakeCompact(postLayout);
    Blend.build(post, postLayout, "Soften", tBlendMode::Add);
    layout->addWidget(post);
    layout->addStretch(1);
}

tSoftenValues TPageSoften::values() const {
    tSoftenValues v;
    v.Strength = Strength->position();
    v.Mode = Mode1->isChecked()   ? tSoftenMode::Mode1
             : Mode3->isChecked() ? tSoftenMode::Mode3
                                  : tSoftenMode::Mode2;
    // BuildSoftenLines writes this enum as an integer argument, so the enum's numeric values are
    // what the effect receives.
    v.Type = Dilate->isChecked()  ? tSoftenType::Dilate
             : Erode->isChecked() ? tSoftenType::Erode
                                  : tSoftenType::Normal;
    // With Blend unchecked, BlendArgument later turns the mode into 0.
    v.Blend = Blend.Blend->isChecked();
    v.BlendMode = Blend.mode();
    return v;
}

void TPageSoften::BuildAndRun(const tRunLine& run) {
    RunLines(BuildSoftenLines(values()), run);
}

} // namespace lmd
