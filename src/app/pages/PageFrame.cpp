/*
 * Builds the Frame tab: a sharpness slider and two radio groups, one for the frame's shape and one
 * for its colour. values() maps the checked buttons and the slider position into a tFrameValues,
 * and BuildAndRun runs the lines BuildFrameLines makes from them.
 */
#include "PageFrame.h"

#include "PageParts.h"
#include "SliderRow.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lmd {

TPageFrame::TPageFrame(QWidget* parent) : TEffectPage(parent) {
    setObjectName(QStringLiteral("tsFrame"));
    QVBoxLayout* layout = MakePageLayout(this);
    Sharpness = new TSliderRow(
        {"&Sharpness:", "tbFrameSharpness", "btnResetFrameSharpness", 0, 8, 4, 5}, this);
    layout->addWidget(Sharpness);
    layout->addWidget(MakeRadioGroup("gbFrameShape", "Shape", this,
                                     {{&Rectangle, "rbFrameRectangle", "Recta&ngle"},
                                      {&Ellipse, "rbFrameEllipse", "E&llipse"},
                                      {&Circle, "rbFrameCircle", "C&ircle"}},
                                     Qt::Vertical));
    // A button is checked in each group at the start so that values() reads a real choice from the
    // outset.
    Rectangle->setChecked(true);
    layout->addWidget(
        MakeRadioGroup("gbFrameType", "Type", this,
                       {{&White, "rbFrameWhite", "&White"}, {&Black, "rbFrameBlack", "&Black"}}));
    White->setChecked(true);
    layout->addStretch(1);
}

tFrameValues TPageFrame::values() const {
    tFrameValues v;
    // Circle is tested first and Ellipse second, so Rectangle is what results when neither is
    // checked.
    v.Shape = Circle->isChecked()    ? tFrameShape::Circle
              : Ellipse->isChecked() ? tFrameShape::Ellipse
                                     : tFrameShape::Rectangle;
    // White is the result whenever Black is not checked.
    v.Color = Black->isChecked() ? tFrameColor::Black : tFrameColor::White;
    v.Sharpness = Sharpness->position();
    return v;
}

void TPageFrame::BuildAndRun(const tRunLine& run) {
    RunLines(BuildFrameLines(values()), run);
}

} // namespace lmd
