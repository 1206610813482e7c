/*
 * A drop-down colour button whose menu holds an "Automatic" action, a grid of 40 swatch buttons
 * embedded through a QWidgetAction, and a "More Colors..." action that calls a replaceable
 * chooser. Every pick goes through setColor, which keeps 24 bits, ignores an unchanged value,
 * repaints the button's swatch and tooltip and emits colorChanged. The button filters the cells'
 * key presses to give the grid arrow-key movement.
 */
#include "ColorSelector.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

#include <algorithm>

namespace lmd {

namespace {

// Cell i sits at row i / 8 and column i % 8; the key handling uses the same split to find row
// edges.
constexpr int kColumns = 8;

QColor ToQColor(uint32_t color) {
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

// Reads the channels from the stored value, so red 10, green 0, blue 255 gives "#0A00FF" whatever
// the byte order in storage.
QString HexText(uint32_t color) {
    return QStringLiteral("#%1%2%3")
        .arg(RedOf(color), 2, 16, QLatin1Char('0'))
        .arg(GreenOf(color), 2, 16, QLatin1Char('0'))
        .arg(BlueOf(color), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QIcon Swatch(uint32_t color, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(ToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(QColor(128, 128, 128));
    // The outline is drawn one pixel short of the size so it lies inside the pixmap on all four
    // sides.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pixmap);
}

bool ChooseWithDialog(QWidget* parent, uint32_t& color) {
    const QColor chosen = QColorDialog::getColor(ToQColor(color), parent);
    // getColor returns an invalid colour when the dialog is cancelled; `color` is then left as it
    // was.
    if (!chosen.isValid()) return false;
    color = ColorValue(chosen.red(), chosen.green(), chosen.blue());
    return true;
}

} // namespace

const std::array<uint32_t, TColorSelector::kCellCount>& TColorSelector::CellColors() {
    // Written as red-green-blue hexadecimal, stored swapped to 0x00BBGGRR.
    static const std::array<uint32_t, kCellCount> cells = [] {
        constexpr uint32_t rgb[kCellCount] = {
            0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333335, 0x333333,
            0x800000, 0xFF6600, 0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080,
            0xFF0000, 0xFF9900, 0x99CC00, 0x339966, 0x33CCCC, 0x3366FF, 0x800080, 0x999999,
            0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF, 0x993366, 0xC0C0C0,
            0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF};
        std::array<uint32_t, kCellCount> values{};
        for (int i = 0; i < kCellCount; ++i)
            values[i] = ColorValue(rgb[i] >> 16 & 0xFF, rgb[i] >> 8 & 0xFF, rgb[i] & 0xFF);
        return values;
    }();
    return cells;
}

TColorSelector::TColorSelector(QWidget* parent) : QToolButton(parent), Chooser(ChooseWithDialog) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(28, 14));
    setAccessibleName(tr("Tint color"));

    Popup = new QMenu(this);
    Automatic = Popup->addAction(Swatch(kAutomaticColor, QSize(14, 14)), tr("Automatic"));
    Automatic->setObjectName(QStringLiteral("actColorAutomatic"));
    connect(Automatic, &QAction::triggered, this, [this] { setColor(kAutomaticColor); });

    auto* grid = new QWidget(Popup);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    for (int i = 0; i < kCellCount; ++i) {
        const uint32_t value = CellColors()[i];
        auto* cell = new QToolButton(grid);
        cell->setObjectName(QStringLiteral("colorCell%1").arg(i + 1));
        cell->setAutoRaise(true);
        cell->setIconSize(QSize(14, 14));
        cell->setIcon(Swatch(value, QSize(14, 14)));
        cell->setToolTip(HexText(value));
        cell->setAccessibleName(HexText(value));
        // Each cell captures its own value, sets it and closes the popup.
        connect(cell, &QToolButton::clicked, this, [this, value] {
            setColor(value);
            Popup->close();
        });
        // Without this the cells' key presses would not reach eventFilter.
        cell->installEventFilter(this);
        layout->addWidget(cell, i / kColumns, i % kColumns);
        Cells[static_cast<size_t>(i)] = cell;
    }
    // Reaching the cells with the keyboard focuses the first one.
    grid->setFocusPolicy(Qt::StrongFocus);
    grid->setFocusProxy(Cells[0]);
    auto* cellsAction = new QWidgetAction(Popup);
    cellsAction->setDefaultWidget(grid);
    Popup->addAction(cellsAction);

    Popup->addSeparator();
    MoreColors = Popup->addAction(tr("More Colors..."));
    MoreColors->setObjectName(QStringLiteral("actColorMore"));
    connect(MoreColors, &QAction::triggered, this, &TColorSelector::chooseMoreColors);
    setMenu(Popup);

    Color = ~kDefaultTintColor; // differs, so the first setColor paints the button
    setColor(kDefaultTintColor);
}

void TColorSelector::setColor(uint32_t color) {
    // The top byte is dropped, so values differing only there count as equal and emit nothing.
    color &= 0xFFFFFF;
    if (color == Color) return;
    Color = color;
    setIcon(Swatch(color, iconSize()));
    setToolTip(HexText(color));
    emit colorChanged(color);
}

QToolButton* TColorSelector::cell(int n) const {
    // Numbers outside 1 to 40 give null rather than indexing past the array.
    if (n < 1 || n > kCellCount) return nullptr;
    return Cells[static_cast<size_t>(n - 1)];
}

bool TColorSelector::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QToolButton::eventFilter(watched, event);
    const auto found = std::find(Cells.begin(), Cells.end(), watched);
    if (found == Cells.end()) return QToolButton::eventFilter(watched, event);
    const int index = static_cast<int>(found - Cells.begin());
    int target = -1;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        (*found)->click();
        return true;
    case Qt::Key_Left:
        // Left and Right stop at the row's edges instead of wrapping; Left on index 8 leaves the
        // target at -1, so the key is not consumed.
        if (index % kColumns > 0) target = index - 1;
        break;
    case Qt::Key_Right:
        if (index % kColumns < kColumns - 1) target = index + 1;
        break;
    case Qt::Key_Up:
        // Up from index 3 gives -5 and Down from index 35 gives 43, both outside the grid, so the
        // key is left to the menu.
        target = index - kColumns;
        break;
    case Qt::Key_Down:
        target = index + kColumns;
        break;
    default:
        return QToolButton::eventFilter(watched, event);
    }
    // Beyond the first or last row the menu moves on to "Automatic" or "More Colors...".
    if (target < 0 || target >= kCellCount) return false;
    Cells[static_cast<size_t>(target)]->setFocus(Qt::TabFocusReason);
    return true;
}

void TColorSelector::chooseMoreColors() {
    uint32_t chosen = Color;
    // The chooser starts from the current colour; an empty chooser set through setColorChooser
    // makes the action do nothing.
    if (Chooser && Chooser(window(), chosen)) setColor(chosen);
}

} // namespace lmd
