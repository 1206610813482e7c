// The tint colour picker of the Adjust tab: a drop-down button showing the current colour,
// whose popup offers "Automatic", 40 colour cells and "More Colors..." (the colour dialog).
// The colour is held as a 0x00BBGGRR value, red in the lowest byte.
#pragma once

#include "TabLines.h"

#include <QToolButton>

#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QMenu;

namespace lmd {

class TColorSelector : public QToolButton {
    Q_OBJECT
public:
    // What "Automatic" yields: the sky blue that a fresh Adjust tab starts with.
    static constexpr uint32_t kAutomaticColor = kDefaultTintColor;
    static constexpr int kCellCount = 40;
    // The cells row by row (eight to a row), as 0x00BBGGRR values.
    static const std::array<uint32_t, kCellCount>& CellColors();

    // Asks the user for a colour starting from `color`; false when cancelled. The default
    // opens the colour dialog; tests replace it.
    using tColorChooser = std::function<bool(QWidget* parent, uint32_t& color)>;

    explicit TColorSelector(QWidget* parent = nullptr);

    uint32_t color() const { return Color; }
    void setColor(uint32_t color);
    void setColorChooser(tColorChooser chooser) { Chooser = std::move(chooser); }

    QMenu* popupMenu() const { return Popup; }
    QAction* automaticAction() const { return Automatic; }
    QAction* moreColorsAction() const { return MoreColors; }
    // Cells are numbered from 1, row by row.
    QToolButton* cell(int n) const;

signals:
    void colorChanged(uint32_t color);

protected:
    // Arrow keys move between the cells, Enter picks the focused one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseMoreColors();

    uint32_t Color = kDefaultTintColor;
    QMenu* Popup;
    QAction* Automatic;
    QAction* MoreColors;
    std::array<QToolButton*, kCellCount> Cells{};
    tColorChooser Chooser;
};

} // namespace lmd
