// The Adjust tab: contrast, brightness, saturation, a tint with its colour, posterize.
#pragma once

#include "EffectPage.h"
#include "TabLines.h"

class QCheckBox;
class QSpinBox;

namespace lmd {

class TColorSelector;
class TSliderRow;

class TPageAdjust : public TEffectPage {
    Q_OBJECT
public:
    explicit TPageAdjust(QWidget* parent = nullptr);
    tAdjustValues values() const;
    void BuildAndRun(const tRunLine& run) override;
    TColorSelector* colorSelector() const { return ColorSelector; }

private:
    TSliderRow* Contrast;
    TSliderRow* Brightness;
    TSliderRow* Saturation;
    TSliderRow* Tint;
    TColorSelector* ColorSelector;
    QCheckBox* HighlightSimilar;
    QCheckBox* Posterize;
    QSpinBox* PosterizeLevels;
};

} // namespace lmd
