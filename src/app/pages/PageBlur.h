// The Blur tab: strength and blending with the original.
#pragma once

#include "EffectPage.h"
#include "PageParts.h"
#include "TabLines.h"

namespace lmd {

class TSliderRow;

class TPageBlur : public TEffectPage {
    Q_OBJECT
public:
    explicit TPageBlur(QWidget* parent = nullptr);
    tBlurValues values() const;
    void BuildAndRun(const tRunLine& run) override;

private:
    TSliderRow* Strength;
    tBlendControls Blend;
};

} // namespace lmd
