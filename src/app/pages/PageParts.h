// Small builders shared by the effect pages: named check boxes, radio buttons, group boxes and
// the "Blend with original" controls with their enabling rule.
#pragma once

#include "TabLines.h"

#include <initializer_list>
#include <string_view>

#include <Qt>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLayout;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace lmd {

// The pages are narrow (the left panel is 240 pixels wide): their layouts keep small margins.
QVBoxLayout* MakePageLayout(QWidget* page);
void MakeCompact(QLayout* groupLayout);

// Captions are UTF-8 with "&" before the mnemonic letter.
QCheckBox* MakeCheckBox(const char* name, const char* caption, QWidget* parent);
// Sets the same one-line text as the control's tool tip and status tip.
void SetHint(QWidget* control, std::string_view hint);
QRadioButton* MakeRadio(const char* name, const char* caption, QWidget* parent);
QGroupBox* MakeGroup(const char* name, const char* title, QWidget* parent);

struct tRadioSpec {
    QRadioButton** Target; // receives the new button
    const char* Name;
    const char* Caption;
};
// A group box holding a row (or a column) of radio buttons, made in the order given.
QGroupBox* MakeRadioGroup(const char* name, const char* title, QWidget* parent,
                          std::initializer_list<tRadioSpec> radios,
                          Qt::Orientation orientation = Qt::Horizontal);

// "Blend with original" and its modes "Add", "Multiply", "Mask", which are enabled exactly
// while the box is ticked.
struct tBlendControls {
    QCheckBox* Blend = nullptr;
    QRadioButton* Add = nullptr;
    QRadioButton* Multiply = nullptr;
    QRadioButton* Mask = nullptr;

    // Makes the controls inside `group` and appends them to `layout`. The object names are
    // "cb" + tab + "Blend", "rb" + tab + "Add", "rb" + tab + "Multiply", "rb" + tab + "Mask".
    void build(QWidget* group, QBoxLayout* layout, const char* tab, tBlendMode initial,
               const char* blendCaption = "&Blend with original");
    tBlendMode mode() const;
};

} // namespace lmd
