#include "SliderRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace lmd {

TSliderRow::TSliderRow(const tSliderSpec& spec, QWidget* parent)
    : QWidget(parent), Default(spec.Default) {
    // Created in reading order, so the focus chain runs slider, then its reset button.
    Label = new QLabel(QString::fromUtf8(spec.Label), this);
    Slider = new QSlider(Qt::Horizontal, this);
    Slider->setObjectName(QString::fromUtf8(spec.SliderName));
    Slider->setRange(spec.Min, spec.Max);
    Slider->setValue(spec.Default);
    Slider->setSingleStep(1);
    Slider->setPageStep(spec.TickEvery);
    Slider->setTickInterval(spec.TickEvery);
    Slider->setTickPosition(QSlider::TicksBelow);
    Label->setBuddy(Slider);

    ResetButton = new QPushButton(QString::number(spec.Default), this);
    ResetButton->setObjectName(QString::fromUtf8(spec.ResetName));
    ResetButton->setAutoDefault(false);
    ResetButton->setProperty("compact", true); // skins keep its padding small
    ResetButton->setToolTip(tr("Reset to %1").arg(spec.Default));
    // Wide enough for the widest position of the range, so the slider does not jump.
    const QFontMetrics fm = ResetButton->fontMetrics();
    const int text = std::max(fm.horizontalAdvance(QString::number(spec.Min)),
                              fm.horizontalAdvance(QString::number(spec.Max)));
    ResetButton->setFixedWidth(std::max(34, text + 14));

    connect(Slider, &QSlider::valueChanged, ResetButton,
            [this](int value) { ResetButton->setText(QString::number(value)); });
    connect(ResetButton, &QPushButton::clicked, this, &TSliderRow::reset);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    LabelLine = new QHBoxLayout;
    LabelLine->addWidget(Label);
    LabelLine->addStretch(1);
    column->addLayout(LabelLine);
    auto* sliderLine = new QHBoxLayout;
    sliderLine->addWidget(Slider, 1);
    sliderLine->addWidget(ResetButton);
    column->addLayout(sliderLine);
}

int TSliderRow::position() const {
    return Slider->value();
}

void TSliderRow::setPosition(int position) {
    Slider->setValue(position);
}

void TSliderRow::reset() {
    Slider->setValue(Default);
}

void TSliderRow::addBesideLabel(QWidget* widget) {
    LabelLine->insertWidget(LabelLine->count() - 1, widget); // before the stretch
    // Keep the focus chain in reading order: the new widget, then the slider and its button.
    setTabOrder(widget, Slider);
    setTabOrder(Slider, ResetButton);
}

} // namespace lmd
