/*
 * Shows the effects of kSpecialEffects as a read-only, one-column table with one selectable row
 * each. Each row's tool tip comes from kSpecialEffectHints at the same index. The selected row's
 * text becomes tOtherValues for BuildOtherLines. An event filter on the table and its viewport
 * selects the first row when focus enters a list with no selection, and turns Enter or a double
 * click into applyRequested. Apply stays disabled until a row is selected.
 */
#include "PageOther.h"

#include "PageParts.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lmd {

TPageOther::TPageOther(QWidget* parent) : TEffectPage(parent) {
    setObjectName(QStringLiteral("tsOther"));
    QVBoxLayout* layout = MakePageLayout(this);

    // A one-column table rather than a plain list: it draws the grid lines between the items.
    List = new QTableWidget(static_cast<int>(kSpecialEffects.size()), 1, this);
    List->setObjectName(QStringLiteral("lvSpecial"));
    List->setAccessibleName(tr("Special effects"));
    List->horizontalHeader()->hide();
    List->verticalHeader()->hide();
    List->horizontalHeader()->setStretchLastSection(true);
    List->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 6 pixels; a 15-pixel font gives 21-pixel
    // rows.
    List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 6);
    List->setShowGrid(true);
    List->setWordWrap(false);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setTabKeyNavigation(false); // Tab leaves the list instead of walking its cells
    // The row count came from kSpecialEffects, and each row also reads kSpecialEffectHints at the
    // same index, so the hint table needs at least as many entries.
    for (int row = 0; row < List->rowCount(); ++row) {
        const std::string_view name = kSpecialEffects[static_cast<size_t>(row)];
        auto* item = new QTableWidgetItem(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        // Leaving out Qt::ItemIsEditable keeps the text fixed, together with NoEditTriggers.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        const std::string_view hint = kSpecialEffectHints[static_cast<size_t>(row)];
        item->setToolTip(QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size())));
        item->setStatusTip(item->toolTip());
        List->setItem(row, 0, item);
    }
    // The selection stays as visible as with the focus when the list loses it.
    QPalette palette = List->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    List->setPalette(palette);

    // Both are filtered because focus and key events reach the table itself, while mouse double
    // clicks reach its viewport.
    List->installEventFilter(this);
    List->viewport()->installEventFilter(this);
    layout->addWidget(List);
}

tOtherValues TPageOther::values() const {
    tOtherValues v;
    const QList<QTableWidgetItem*> selected = List->selectedItems();
    // With single selection and one column, selectedItems holds at most one item. With none
    // selected, Effect keeps the default from tOtherValues.
    if (!selected.isEmpty()) v.Effect = selected.first()->text().toStdString();
    return v;
}

void TPageOther::BuildAndRun(const tRunLine& run) {
    RunLines(BuildOtherLines(values()), run);
}

bool TPageOther::ApplyEnabled() const {
    return !List->selectedItems().isEmpty();
}

bool TPageOther::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List && event->type() == QEvent::FocusIn) {
        // Only entering the list counts, not the window becoming active again.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool entering =
            reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        // Row 0 is chosen only when nothing is selected yet, so an earlier choice survives coming
        // back to the list. The row count check covers an empty effect table.
        if (entering && List->selectedItems().isEmpty() && List->rowCount() > 0)
            List->setCurrentCell(0, 0,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (watched == List && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter asks for Apply and still passes on to the list and its parents.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) emit applyRequested();
    } else if (watched == List->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        emit applyRequested();
    }
    // Every branch falls through to the base class, so no event is consumed and the list still
    // handles Enter and double clicks itself.
    return TEffectPage::eventFilter(watched, event);
}

} // namespace lmd
