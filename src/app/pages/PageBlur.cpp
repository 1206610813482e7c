/*
 * Builds the Blur tab, with a strength slider and blend controls inside a "Post processing" group.
 * Its values() and BuildAndRun read the controls and run the lines that BuildBlurLines makes from
 * them.
 */
#include "PageBlur.h"

#include "SliderRow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace lmd {

TPageBlur::TPageBlur(QWidget* parent) : TEffectPage(parent) {
    setObjectName(QStringLiteral("tsBlur"));
    QVBoxLayout* layout = MakePageLayout(this);
    Strength = new TSliderRow(
        {"&Strength:", "tbBlurStrength", "btnResetBlurStrength", 1, 100, 10, 10}, this);
    layout->addWidget(Strength);

    QGroupBox* post = MakeGroup("gbBlurPost", "Post processing", this);
    auto* postLayout = new QVBoxLayout(post);
    MakeCompact(postLayout);
    // The blend controls are built into the group's own compact layout, and tBlendMode::Add is
    // handed to build.
    Blend.build(post, postLayout, "Blur", tBlendMode::Add);
    layout->addWidget(post);
    layout->addStretch(1);
}

tBlurValues TPageBlur::values() const {
    tBlurValues v;
    v.Strength = Strength->position();
    v.Blend = Blend.Blend->isChecked();
    v.BlendMode = Blend.mode();
    return v;
}

void TPageBlur::BuildAndRun(const tRunLine& run) {
    RunLines(BuildBlurLines(values()), run);
}

} // namespace lmd
