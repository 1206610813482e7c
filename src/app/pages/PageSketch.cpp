/*
 * Builds the Sketch tab's controls and turns their state into sketch effect lines. The constructor
 * lays out four pre-processing check boxes, three edge-mode radio buttons, a colour option, and
 * post-processing softening with blend controls. values() reads every control back into a
 * tSketchValues. BuildAndRun passes those values through BuildSketchLines and hands the lines to
 * RunLines with the caller's runner.
 */
#include "PageSketch.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lmd {

TPageSketch::TPageSketch(QWidget* parent) : TEffectPage(parent) {
    setObjectName(QStringLiteral("tsSketch"));
    QVBoxLayout* layout = MakePageLayout(this);

    QGroupBox* pre = MakeGroup("gbSketchPre", "Pre processing", this);
    auto* preLayout = new QGridLayout(pre);
    MakeCompact(preLayout);
    Soften = MakeCheckBox("cbSketchSoften", "&Soften", pre);
    SoftenMore = MakeCheckBox("cbSketchSoftenMore", "S&often more", pre);
    Blur = MakeCheckBox("cbSketchBlur", "&Blur", pre);
    BlurMore = MakeCheckBox("cbSketchBlurMore", "B&lur more", pre);
    preLayout->addWidget(Soften, 0, 0);
    preLayout->addWidget(SoftenMore, 0, 1);
    preLayout->addWidget(Blur, 1, 0);
    preLayout->addWidget(BlurMore, 1, 1);
    preLayout->setColumnStretch(1, 1);
    layout->addWidget(pre);
    // Soften and Blur start checked. Their toggled connections below keep each "more" box enabled
    // only while its base box is checked.
    Soften->setChecked(true);
    Blur->setChecked(true);
    // Disabling a "more" box does not clear it, and values() still reads its checked state.
    // BuildSketchLines uses it only when the base option is on, so a stale tick has no effect.
    connect(Soften, &QCheckBox::toggled, SoftenMore, &QCheckBox::setEnabled);
    connect(Blur, &QCheckBox::toggled, BlurMore, &QCheckBox::setEnabled);

    layout->addWidget(MakeRadioGroup("gbSketchEdge", "Edge detection", this,
                                     {{&Mode1, "rbSketchMode1", "Mode &1"},
                                      {&Mode2, "rbSketchMode2", "Mode &2"},
                                      {&Mode3, "rbSketchMode3", "Mode &3"}},
                                     Qt::Vertical));
    // Mode 2 is the starting choice and also the fallback in values(), so both agree when nothing
    // else is checked.
    Mode2->setChecked(true);
    SetHint(Mode1, kSketchModeHints[0]);
    SetHint(Mode2, kSketchModeHints[1]);
    SetHint(Mode3, kSketchModeHints[2]);

    UseColors = MakeCheckBox("cbSketchColorMode", "&Use colors", this);
    layout->addWidget(UseColors);

    QGroupBox* post = MakeGroup("gbSketchPost", "Post processing", this);
    auto* postLayout = new QVBoxLayout(post);
    MakeCompact(postLayout);
    SoftenAfter = MakeCheckBox("cbSketchSoftenAfter", "Softe&n", post);
    SoftenAfter->setChecked(true);
    postLayout->addWidget(SoftenAfter);
    Blend.build(post, postLayout, "Sketch", tBlendMode::Multiply, "Blend &with original");
    layout->addWidget(post);
    layout->addStretch(1);
}

tSketchValues TPageSketch::values() const {
    tSketchValues v;
    v.PreSoften = Soften->isChecked();
    v.PreSoftenMore = SoftenMore->isChecked();
    v.PreBlur = Blur->isChecked();
    v.PreBlurMore = BlurMore->isChecked();
    // Mode2 is taken whenever neither Mode1 nor Mode3 is checked, so the result is always one of
    // the three modes, even if no button is checked.
    v.EdgeMode = Mode1->isChecked()   ? tEdgeMode::Mode1
                 : Mode3->isChecked() ? tEdgeMode::Mode3
                                      : tEdgeMode::Mode2;
    v.UseColors = UseColors->isChecked();
    v.PostSoften = SoftenAfter->isChecked();
    // BlendMode is read even when Blend is off. BuildSketchLines passes both through
    // BlendArgument, which writes 0 in that case.
    v.Blend = Blend.Blend->isChecked();
    v.BlendMode = Blend.mode();
    return v;
}

void TPageSketch::BuildAndRun(const tRunLine& run) {
    RunLines(BuildSketchLines(values()), run);
}

} // namespace lmd
