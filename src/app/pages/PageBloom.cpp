#include "PageBloom.h"

#include "PageParts.h"
#include "SliderRow.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace lmd {

// Builds the Bloom tab's four slider rows and its colour-mode check box, stacked above a stretch
// that keeps them at the top. values() copies each slider's position and the check box's state
// into one tBloomValues when called, and BuildAndRun passes the lines BuildBloomLines makes from
// them to RunLines together with the caller's run callback.
TPageBloom::TPageBloom(QWidget* parent) : TEffectPage(parent) {
    setObjectName(QStringLiteral("tsBloom"));
    QVBoxLayout* layout = MakePageLayout(this);
    Size = new TSliderRow({"&Size:", "tbBloomSize", "btnResetbloomStrength", 1, 100, 30, 10}, this);
    Sensitivity = new TSliderRow(
        {"Se&nsitivity:", "tbBloomSensitivity", "btnResetBloomSensitivity", 0, 4, 3, 1}, this);
    Amount = new TSliderRow(
        {"&Bloom amount:", "tbBloomBrightness", "btnResetBloomBrightness", 1, 100, 20, 25}, this);
    DryPercent = new TSliderRow(
        {"&Dry percent:", "tbBloomOrigMix", "btnResetBloomOrigMix", 0, 100, 100, 5}, this);
    for (TSliderRow* row : {Size, Sensitivity, Amount, DryPercent}) layout->addWidget(row);
    UseColors = MakeCheckBox("cbBloomColorMode", "&Use colors", this);
    layout->addWidget(UseColors);
    layout->addStretch(1);
}

tBloomValues TPageBloom::values() const {
    // Nothing is cached, so every call reflects the controls as they are now.
    tBloomValues v;
    v.Size = Size->position();
    v.Sensitivity = Sensitivity->position();
    v.Amount = Amount->position();
    v.DryPercent = DryPercent->position();
    v.UseColors = UseColors->isChecked();
    return v;
}

void TPageBloom::BuildAndRun(const tRunLine& run) {
    RunLines(BuildBloomLines(values()), run);
}

} // namespace lmd
