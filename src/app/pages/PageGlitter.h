// The Glitter tab: size, brightness, sensitivity, mode and count of the stars.
#pragma once

#include "EffectPage.h"
#include "TabLines.h"

class QRadioButton;

namespace lmd {

class TSliderRow;

class TPageGlitter : public TEffectPage {
    Q_OBJECT
public:
    explicit TPageGlitter(QWidget* parent = nullptr);
    tGlitterValues values() const;
    void BuildAndRun(const tRunLine& run) override;

private:
    TSliderRow* Size;
    TSliderRow* Brightness;
    TSliderRow* Sensitivity;
    TSliderRow* Count;
    QRadioButton* Normal = nullptr;
    QRadioButton* Color = nullptr;
    QRadioButton* Disco = nullptr;
};

} // namespace lmd
