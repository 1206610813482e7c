// The Soften tab: strength, the softening mode and type, and blending with the original.
#pragma once

#include "EffectPage.h"
#include "PageParts.h"
#include "TabLines.h"

class QRadioButton;

namespace lmd {

class TSliderRow;

class TPageSoften : public TEffectPage {
    Q_OBJECT
public:
    explicit TPageSoften(QWidget* parent = nullptr);
    tSoftenValues values() const;
    void BuildAndRun(const tRunLine& run) override;

private:
    TSliderRow* Strength;
    QRadioButton* Mode1 = nullptr;
    QRadioButton* Mode2 = nullptr;
    QRadioButton* Mode3 = nullptr;
    QRadioButton* Normal = nullptr;
    QRadioButton* Dilate = nullptr;
    QRadioButton* Erode = nullptr;
    tBlendControls Blend;
};

} // namespace lmd
