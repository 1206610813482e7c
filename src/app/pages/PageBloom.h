// The Bloom tab: size, sensitivity, amount, dry percent and colour mode of the bloom.
#pragma once

#include "EffectPage.h"
#include "TabLines.h"

class QCheckBox;

namespace lmd {

class TSliderRow;

class TPageBloom : public TEffectPage {
    Q_OBJECT
public:
    explicit TPageBloom(QWidget* parent = nullptr);
    tBloomValues values() const;
    void BuildAndRun(const tRunLine& run) override;

private:
    TSliderRow* Size;
    TSliderRow* Sensitivity;
    TSliderRow* Amount;
    TSliderRow* DryPercent;
    QCheckBox* UseColors;
};

} // namespace lmd
