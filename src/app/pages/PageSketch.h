// The Sketch tab: optional softening and blurring before the edge detection, its mode and
// colours, and softening and blending after it.
#pragma once

#include "EffectPage.h"
#include "PageParts.h"
#include "TabLines.h"

class QCheckBox;
class QRadioButton;

namespace lmd {

class TPageSketch : public TEffectPage {
    Q_OBJECT
public:
    explicit TPageSketch(QWidget* parent = nullptr);
    tSketchValues values() const;
    void BuildAndRun(const tRunLine& run) override;

private:
    QCheckBox* Soften;
    QCheckBox* SoftenMore;
    QCheckBox* Blur;
    QCheckBox* BlurMore;
    QRadioButton* Mode1 = nullptr;
    QRadioButton* Mode2 = nullptr;
    QRadioButton* Mode3 = nullptr;
    QCheckBox* UseColors;
    QCheckBox* SoftenAfter;
    tBlendControls Blend;
};

} // namespace lmd
