/*
 * Fills an icon-mode list with one tile per preset and swaps each tile's icon when its thumbnail
 * or failure arrives, finding the tile by preset path through the items_ hash. Each item keeps its
 * path and a state (waiting, thumbnail, failed) in custom data roles, which HasThumbnail and
 * IsFailed read back. SetPresets must run before SetThumbnail or SetFailed for a path; results for
 * paths it did not list are ignored.
 */
#include "PresetGallery.h"

#include "PreviewService.h"

#include <QKeyEvent>
#include <QPainter>

namespace lmd {

namespace {

constexpr int kRoleState = Qt::UserRole + 1; // 0 waiting, 1 thumbnail, 2 failed
// The preset path, read back by the click and activate handlers and by Paths.
constexpr int kRolePath = Qt::UserRole + 2;

// A tile for a preset whose thumbnail is still being computed, or that gives none (marked).
QIcon Tile(bool failed) {
    const int side = TPreviewService::kThumbnailSide;
    // Placeholder tiles are two thirds as tall as wide, with integer division: 256 by 170 at the
    // current side.
    QPixmap pm(side, side * 2 / 3);
    pm.fill(QColor(128, 128, 128, 60));
    if (failed) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(200, 40, 40), 6, Qt::SolidLine, Qt::RoundCap));
        const QPoint c = pm.rect().center();
        // Two 48-pixel diagonals crossing at the tile's centre.
        p.drawLine(c + QPoint(-24, -24), c + QPoint(24, 24));
        p.drawLine(c + QPoint(24, -24), c + QPoint(-24, 24));
    }
    return QIcon(pm);
}

} // namespace

TPresetGallery::TPresetGallery(QWidget* parent) : QListWidget(parent) {
    setObjectName("PresetGallery");
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    const int side = TPreviewService::kThumbnailSide;
    setIconSize(QSize(side, side));
    // Each grid cell leaves room for the icon plus two text lines of the current font, with 16
    // pixels to spare each way.
    setGridSize(QSize(side + 16, side + fontMetrics().height() * 2 + 16));
    setSpacing(4);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        emit presetClicked(item->data(kRolePath).toString());
    });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        emit presetActivated(item->data(kRolePath).toString());
    });
}

void TPresetGallery::SetPresets(const QStringList& paths, const QStringList& names) {
    clear();
    // clear() deletes the items, so the hash must be emptied with it or it would keep pointers to
    // deleted items.
    items_.clear();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // names.value(i) gives an empty name when names is shorter than paths.
        auto* item = new QListWidgetItem(Tile(false), names.value(i), this);
        item->setData(kRolePath, paths[i]);
        item->setData(kRoleState, 0);
        item->setToolTip(names.value(i));
        // A duplicate path overwrites its hash entry, so only the last tile with that path
        // receives results.
        items_.insert(paths[i], item);
    }
}

QListWidgetItem* TPresetGallery::ItemOf(const QString& path) const {
    return items_.value(path, nullptr);
}

void TPresetGallery::SetThumbnail(const QString& path, const QImage& image) {
    QListWidgetItem* item = ItemOf(path);
    // A result for a path not in the current set, such as one from an earlier folder, is dropped.
    if (!item) return;
    item->setIcon(QIcon(QPixmap::fromImage(image)));
    item->setData(kRoleState, 1);
}

void TPresetGallery::SetFailed(const QString& path, const QString& reason) {
    QListWidgetItem* item = ItemOf(path);
    if (!item) return;
    item->setIcon(Tile(true));
    item->setData(kRoleState, 2);
    item->setToolTip("No preview: " + reason);
}

QStringList TPresetGallery::Paths() const {
    QStringList paths;
    // List order, which is the order the paths were given to SetPresets.
    for (int i = 0; i < count(); ++i) paths << item(i)->data(kRolePath).toString();
    return paths;
}

bool TPresetGallery::HasThumbnail(const QString& path) const {
    const QListWidgetItem* item = ItemOf(path);
    return item && item->data(kRoleState).toInt() == 1;
}

bool TPresetGallery::IsFailed(const QString& path) const {
    const QListWidgetItem* item = ItemOf(path);
    return item && item->data(kRoleState).toInt() == 2;
}

void TPresetGallery::keyPressEvent(QKeyEvent* event) {
    // Escape is taken here and not passed on; every other key keeps the list's own navigation.
    if (event->key() == Qt::Key_Escape) {
        emit leaveRequested();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace lmd
