// A labelled slider with a small reset button at its right. The button's caption always shows
// the slider's position and a click on it restores the default position.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace lmd {

struct tSliderSpec {
    const char* Label;      // caption, "&" marks the mnemonic
    const char* SliderName; // object name of the slider
    const char* ResetName;  // object name of the reset button
    int Min, Max, Default, TickEvery;
};

class TSliderRow : public QWidget {
    Q_OBJECT
public:
    explicit TSliderRow(const tSliderSpec& spec, QWidget* parent = nullptr);

    int position() const;
    void setPosition(int position);
    int defaultPosition() const { return Default; }
    void reset();

    QLabel* label() const { return Label; }
    QSlider* slider() const { return Slider; }
    QPushButton* resetButton() const { return ResetButton; }
    // Places a widget at the right end of the label's line (the Adjust tab's colour selector).
    void addBesideLabel(QWidget* widget);

private:
    int Default;
    QLabel* Label;
    QSlider* Slider;
    QPushButton* ResetButton;
    QHBoxLayout* LabelLine;
};

} // namespace lmd
