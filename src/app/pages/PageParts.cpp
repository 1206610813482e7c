/*
 * Supplies the small widget builders the effect pages share. Each builder gives the new widget its
 * object name and converts UTF-8 captions. MakeRadioGroup combines them into a titled row or
 * column of radio buttons. tBlendControls adds the blend check box and three mode buttons whose
 * enabled state follows the box.
 */
#include "PageParts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lmd {

QVBoxLayout* MakePageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    return layout;
}

void MakeCompact(QLayout* groupLayout) {
    groupLayout->setContentsMargins(6, 4, 6, 4);
    groupLayout->setSpacing(4);
}

void SetHint(QWidget* control, std::string_view hint) {
    const QString text = QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size()));
    control->setToolTip(text);
    control->setStatusTip(text);
}

QCheckBox* MakeCheckBox(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

QRadioButton* MakeRadio(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QRadioButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

QGroupBox* MakeGroup(const char* name, const char* title, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    group->setObjectName(QString::fromUtf8(name));
    return group;
}

QGroupBox* MakeRadioGroup(const char* name, const char* title, QWidget* parent,
                          std::initializer_list<tRadioSpec> radios, Qt::Orientation orientation) {
    QGroupBox* group = MakeGroup(name, title, parent);
    // The cast gives both branches of the conditional the common type QBoxLayout*.
    QBoxLayout* row = orientation == Qt::Horizontal
                          ? static_cast<QBoxLayout*>(new QHBoxLayout(group))
                          : new QVBoxLayout(group);
    MakeCompact(row);
    // Each new button is written through the caller's pointer, which is how a page's radio members
    // get set.
    for (const tRadioSpec& radio : radios) {
        *radio.Target = MakeRadio(radio.Name, radio.Caption, group);
        row->addWidget(*radio.Target);
    }
    // The trailing stretch packs the buttons toward the start instead of spreading them out.
    row->addStretch(1);
    return group;
}

void tBlendControls::build(QWidget* group, QBoxLayout* layout, const char* tab, tBlendMode initial,
                           const char* blendCaption) {
    const QString tabName = QString::fromUtf8(tab);
    const auto make = [&](const char* what, const char* caption) {
        // Names are "rb" plus the tab plus the mode; tab "Frame" and "Add" give "rbFrameAdd".
        return MakeRadio(("rb" + tabName + what).toUtf8().constData(), caption, group);
    };
    Blend = MakeCheckBox(("cb" + tabName + "Blend").toUtf8().constData(), blendCaption, group);
    layout->addWidget(Blend);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    Add = make("Add", "A&dd");
    Multiply = make("Multiply", "&Multiply");
    Mask = make("Mask", "Mas&k");
    QRadioButton* const modes[] = {Add, Multiply, Mask};
    for (QRadioButton* button : modes) {
        row->addWidget(button);
        // The modes start disabled to match an unticked box, and build itself never ticks Blend.
        button->setEnabled(false);
    }
    row->addStretch(1);
    layout->addLayout(row);
    // The index takes Add, Multiply and Mask of tBlendMode as 1, 2 and 3, so initial must be one
    // of those three.
    modes[static_cast<int>(initial) - 1]->setChecked(true);
    // The array is captured by value, so the lambda keeps its own three pointers after build
    // returns. Blend as the context object ends the connection when the box is destroyed.
    QObject::connect(Blend, &QCheckBox::toggled, Blend, [modes](bool on) {
        for (QRadioButton* button : modes) button->setEnabled(on);
    });
}

tBlendMode tBlendControls::mode() const {
    // Add is the fallback when neither Multiply nor Mask is checked.
    if (Multiply->isChecked()) return tBlendMode::Multiply;
    if (Mask->isChecked()) return tBlendMode::Mask;
    return tBlendMode::Add;
}

} // namespace lmd
