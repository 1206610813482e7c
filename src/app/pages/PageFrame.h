// The Frame tab: shape, colour and edge sharpness of the picture frame.
#pragma once

#include "EffectPage.h"
#include "TabLines.h"

class QRadioButton;

namespace lmd {

class TSliderRow;

class TPageFrame : public TEffectPage {
    Q_OBJECT
public:
    explicit TPageFrame(QWidget* parent = nullptr);
    tFrameValues values() const;
    void BuildAndRun(const tRunLine& run) override;

private:
    TSliderRow* Sharpness;
    QRadioButton* Rectangle = nullptr;
    QRadioButton* Ellipse = nullptr;
    QRadioButton* Circle = nullptr;
    QRadioButton* White = nullptr;
    QRadioButton* Black = nullptr;
};

} // namespace lmd
