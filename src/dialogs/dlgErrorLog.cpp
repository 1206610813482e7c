/*
 * Shows the program's error log in a resizable tool window. TErrorLogModel exposes each log entry
 * as a row of number, description and info built by ErrorLogCellText. A custom delegate wraps the
 * Info column, draws a line under each row and shows a tooltip only for cut texts. The model
 * caches the entry count at construction, and Refresh must be called to re-read it through a model
 * reset after the log changes. The dialog reads its size and column widths from the local settings
 * file on construction and writes them back on destruction.
 */
#include "dlgErrorLog.h"
#include "QtText.h"

#include "DisplayFont.h"

#include "foundation/uStatus.h"
#include "services/IniFile.h"
#include "services/Settings.h"
#include "services/uFolders.h"
#include "services/uHelp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>

namespace lmd {

namespace {

constexpr int kDesignWidth = 460, kDesignHeight = 360;
// Indexed by column; the array length is tied to elcCount.
constexpr int kDesignColumnWidth[elcCount] = {35, 150, 263};

const tError* EntryAt(const tErrorLog& log, int position) {
    // Log positions are 1-based; 0, negatives and positions past Count give null instead of
    // calling Get.
    return position >= 1 && position <= log.Count() ? log.Get(position) : nullptr;
}

// Indexes 0, 1 and 2 draw the three glyphs below; any other index gives a fully transparent 16×16
// pixmap.
QPixmap DrawImage(int index) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: { // white letter i on a blue disc
        p.setPen(QPen(QColor(0x10, 0x4A, 0xA0), 1));
        p.setBrush(QColor(0x2A, 0x6F, 0xD6));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6.8, 2.9, 2.4, 2.4));
        p.drawRoundedRect(QRectF(6.9, 6.3, 2.2, 7.0), 0.6, 0.6);
        break;
    }
    case 1: { // black exclamation mark on a yellow triangle
        QPainterPath triangle;
        triangle.moveTo(8, 0.8);
        triangle.lineTo(15.4, 14.8);
        triangle.lineTo(0.6, 14.8);
        triangle.closeSubpath();
        p.setPen(QPen(QColor(0x9A, 0x74, 0x00), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xFF, 0xCC, 0x1E));
        p.drawPath(triangle);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(7.0, 4.8, 2.0, 5.8), 0.6, 0.6);
        p.drawEllipse(QRectF(6.9, 11.4, 2.2, 2.2));
        break;
    }
    case 2: { // white cross on a red square
        p.setPen(QPen(QColor(0x8E, 0x10, 0x10), 1));
        p.setBrush(QColor(0xD8, 0x22, 0x22));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.6, 4.6), QPointF(11.4, 11.4));
        p.drawLine(QPointF(11.4, 4.6), QPointF(4.6, 11.4));
        break;
    }
    default:
        break;
    }
    return pixmap;
}

// The height of a text wrapped as item views wrap it: at word boundaries, and within a word
// that is wider than the line by itself (a long path).
int WrappedHeight(const QString& text, const QFont& font, int width) {
    // Each line gets the full width, and the sum of the line heights is rounded up, so a total of
    // 31.2 becomes 32 pixels.
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

// Horizontal grid lines under every row, Info texts wrapped within their column (the row as
// high as the text needs), and a tooltip only for texts cut by their column.
class TErrorLogDelegate : public QStyledItemDelegate {
public:
    explicit TErrorLogDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only Info cells are measured for wrapping; other columns keep the base size hint.
        if (index.column() != elcInfo) return size;
        // The view asks without a width; the text wraps at the column's width.
        const QString text = index.data(Qt::DisplayRole).toString();
        const int margin = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        // The text width is the column width less one margin on each side, never below 20 pixels.
        // With a margin of 3, a 263-pixel column wraps at 257.
        const int width = std::max(20, view_->columnWidth(elcInfo) - 2 * margin);
        // The row is as tall as the base hint or the wrapped height plus 4, whichever is larger.
        size.setHeight(std::max(size.height(), WrappedHeight(text, option.font, width) + 4));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem wrapped = option;
        // Info text is top-aligned so a wrapped block starts at the top of the row, level with the
        // single-line cells beside it.
        if (index.column() == elcInfo) wrapped.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        QStyledItemDelegate::paint(painter, wrapped, index);
        painter->save();
        // The grid line uses the palette's Midlight colour along the bottom edge of each cell,
        // drawn after the cell itself.
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // Only tooltip events on valid indexes are handled here; other help events go to the base
        // class.
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QSize needed = sizeHint(option, index);
        // The tooltip appears only when the hinted width exceeds the cell's width; otherwise any
        // tooltip still showing is hidden.
        if (!text.isEmpty() && needed.width() > option.rect.width())
            QToolTip::showText(event->globalPos(), text, view, option.rect);
        else
            QToolTip::hideText();
        // Both branches mark the event as handled, so the view adds no tooltip of its own.
        return true;
    }

private:
    QTreeView* view_;
};

} // namespace

QString FlattenControlChars(const QString& text) {
    QString out = text;
    // BEL, tab, LF and CR are each replaced by one space, so the length is unchanged: "a\tb\nc"
    // gives "a b c".
    for (QChar& c : out)
        if (c == u'\a' || c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return out;
}

QString ErrorLogCellText(const tErrorLog& log, int position, int column) {
    const tError* e = EntryAt(log, position);
    if (!e) return {};
    switch (column) {
    case elcNumber:
        return QString::number(position);
    case elcDescription:
        // Code -1 marks an entry that carries its own text: that text is the description and the
        // Info column stays empty. Other codes are described through ErrorText and use Text as
        // info.
        return e->Code == -1 ? FromUtf8(e->Text) : FromUtf8(ErrorText(e->Code));
    case elcInfo:
        if (e->Code == -1) return {};
        // A positive Count replaces the info with the repeat message; a count of 0 or less shows
        // the flattened entry text.
        if (e->Count > 0) return QString("Occured %1 more times.").arg(e->Count);
        return FlattenControlChars(FromUtf8(e->Text));
    default:
        return {};
    }
}

// Kinds 0 and 1 share the first glyph, 2 and 3 the second, and 4 the third; any other kind gives
// -1, meaning no glyph.
int ErrorLogImageIndex(int kind) {
    switch (kind) {
    case 0:
    case 1:
        return 0;
    case 2:
    case 3:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

QIcon ErrorLogImage(int index) {
    // The three icons are painted once, on the first call, and shared afterwards; an index outside
    // 0 to 2 gives a null icon.
    static const QIcon images[3] = {QIcon(DrawImage(0)), QIcon(DrawImage(1)), QIcon(DrawImage(2))};
    return index >= 0 && index < 3 ? images[index] : QIcon();
}

QString ErrorLogCopyText(const tErrorLog& log) {
    const QString tab = QStringLiteral("\t"), eol = QStringLiteral("\r\n");
    // A header line from the captions comes first, then one line per entry, built from the same
    // cell texts the view shows. Cells are separated by tabs and lines end with CRLF.
    QString text = QString(kErrorLogCaptions[0]) + tab + kErrorLogCaptions[1] + tab +
                   kErrorLogCaptions[2] + eol;
    for (int position = 1; position <= log.Count(); ++position)
        text += ErrorLogCellText(log, position, elcNumber) + tab +
                ErrorLogCellText(log, position, elcDescription) + tab +
                ErrorLogCellText(log, position, elcInfo) + eol;
    return text;
}

// ---- the model

TErrorLogModel::TErrorLogModel(const tErrorLog& log, QObject* parent)
    : QAbstractTableModel(parent), log_(log), rows_(log.Count()) {}

int TErrorLogModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : rows_;
}

int TErrorLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : elcCount;
}

QVariant TErrorLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Row 0 is log position 1.
    const int position = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return ErrorLogCellText(log_, position, index.column());
    case Qt::DecorationRole: {
        const tError* e = EntryAt(log_, position);
        if (index.column() != elcDescription || !e) return {};
        const int image = ErrorLogImageIndex(e->Kind);
        // Only the Description column carries an icon, and only for entries whose kind has a
        // glyph.
        return image >= 0 ? QVariant(ErrorLogImage(image)) : QVariant();
    }
    case Qt::BackgroundRole:
        // The number column is filled with the application palette's button brush, which gives it
        // the look of a row header.
        if (index.column() == elcNumber) return QApplication::palette().button();
        return {};
    default:
        return {};
    }
}

QVariant TErrorLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < elcCount)
        return QString(kErrorLogCaptions[section]);
    return {};
}

void TErrorLogModel::Refresh() {
    // rows_ changes only here, so without Refresh the view keeps the old row count even after the
    // log shrinks or grows.
    beginResetModel();
    rows_ = log_.Count();
    endResetModel();
}

// ---- the dialog

TErrorLogDlg::TErrorLogDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("ErrorLogDlg");
    setWindowTitle(" Error Log");
    // A tool window with a title and close button only.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(290, 290);
    setSizeGripEnabled(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    model_ = new TErrorLogModel(ErrorLog(), this);
    vsList_ = new QTreeView(this);
    vsList_->setObjectName("vsList");
    vsList_->setModel(model_);
    vsList_->setItemDelegate(new TErrorLogDelegate(vsList_));
    vsList_->setRootIsDecorated(false);
    vsList_->setItemsExpandable(false);
    // Long messages wrap within the Info column instead of being cut off; rows grow to fit,
    // and are laid out again when a column changes width.
    vsList_->setUniformRowHeights(false);
    vsList_->setWordWrap(true);
    vsList_->setAllColumnsShowFocus(true);
    vsList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    vsList_->setSelectionMode(QAbstractItemView::SingleSelection);
    vsList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vsList_->setTextElideMode(Qt::ElideNone);
    vsList_->setFont(DisplayQFont());
    vsList_->header()->setSectionsMovable(false);
    vsList_->header()->setStretchLastSection(true);
    vsList_->header()->setSectionResizeMode(QHeaderView::Interactive);
    // Rows are laid out again on each column resize, because the height of an Info row depends on
    // the column width that sizeHint reads.
    connect(vsList_->header(), &QHeaderView::sectionResized, vsList_,
            [this] { vsList_->doItemsLayout(); });
    column->addWidget(vsList_, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName("ButtonPanel");
    panel->setMinimumHeight(36); // more where the style's buttons need it: nothing is cut
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(6, 6, 6, 6);
    auto* btnCopy = new QPushButton("C&opy", panel);
    btnCopy->setObjectName("btnCopy");
    btnCopy->setAutoDefault(false);
    auto* btnClear = new QPushButton("Cl&ear && Close", panel);
    btnClear->setObjectName("btnClear");
    btnClear->setAutoDefault(false);
    auto* btnClose = new QPushButton("&Close", panel);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    buttons->addWidget(btnCopy);
    buttons->addStretch(1);
    buttons->addWidget(btnClear);
    buttons->addWidget(btnClose);
    column->addWidget(panel);

    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    // Enter and Escape both close without clearing.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ShowHelp("all"); });

    // Size and column widths as stored, the design values where nothing is stored.
    const tIniFile ini(LocalSettingsFile());
    const int width = ini.ReadInteger(kErrorLogSection, "Width", kDesignWidth);
    const int height = ini.ReadInteger(kErrorLogSection, "Height", kDesignHeight);
    // A stored size smaller than the minimum is raised to it, so a saved 100×100 opens at 290×290.
    resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
    const int minSection = vsList_->header()->minimumSectionSize();
    for (int c = 0; c < elcCount; ++c) {
        const std::string key = "Column" + std::to_string(c + 1) + "Width";
        const int w = ini.ReadInteger(kErrorLogSection, key, kDesignColumnWidth[c]);
        // Each stored column width is kept at least at the header's minimum section size; the keys
        // number the columns from 1.
        vsList_->setColumnWidth(c, std::max(w, minSection));
    }

    // The first entry is focused, selected and at the top.
    if (model_->rowCount() > 0) {
        const QModelIndex first = model_->index(0, 0);
        vsList_->setCurrentIndex(first);
        vsList_->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        vsList_->scrollToTop();
    }
    vsList_->setFocus();
}

TErrorLogDlg::~TErrorLogDlg() {
    // Saving from the destructor records the layout however the dialog was closed.
    SaveLayout();
}

void TErrorLogDlg::SaveLayout() {
    // A settings file that cannot be written costs only the remembered layout.
    try {
        // The local data folder is made first so the settings file can be written; any exception
        // along the way is swallowed, and the layout is then not saved.
        ForceLocalDataFolder();
        tIniFile ini(LocalSettingsFile());
        ini.WriteInteger(kErrorLogSection, "Width", width());
        ini.WriteInteger(kErrorLogSection, "Height", height());
        for (int c = 0; c < elcCount; ++c)
            ini.WriteInteger(kErrorLogSection, "Column" + std::to_string(c + 1) + "Width",
                             vsList_->columnWidth(c));
        ini.Save();
    } catch (...) {}
}

void TErrorLogDlg::btnCopyClick() {
    // A clipboard that cannot take the text is not reported; the message follows all the same.
    try {
        // A null clipboard is skipped.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(ErrorLogCopyText(ErrorLog()));
    } catch (...) {}
    // The status message shows whether or not the text reached the clipboard.
    ShowStatus("Error Log copied to clipboard", 2000);
}

void TErrorLogDlg::btnClearClick() {
    // The log is cleared before Refresh so that the model reads the new count of zero; the dialog
    // then closes as accepted.
    ClearErrorLog();
    model_->Refresh();
    accept();
}

} // namespace lmd
