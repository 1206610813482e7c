/*
 * Implements the Save as Preset dialog. The constructor lists each history entry of the work image
 * as name, repeat count and parameters, and Save writes the comments and that same history to a
 * preset file. A save first makes sure the presets folder exists. It then asks for a name through
 * a replaceable chooser (the file dialog when none is set), adds ".lmx" when no extension is
 * given, and calls WritePresetFile. The chooser lives in a function-local static shared by every
 * dialog, and the dialog keeps a reference to the work image, which must outlive it.
 */
#include "dlgEffectHistory.h"
#include "QtText.h"
#include "engine/Invocation.h"

#include "DisplayFont.h"

#include "engine/Preset.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "services/uFolders.h"
#include "services/uHelp.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace lmd {

namespace {

tPresetNameChooser& Chooser() {
    // Created on first use and empty until SetPresetNameChooser assigns a chooser.
    static tPresetNameChooser chooser;
    return chooser;
}

QString ChooseWithFileDialog(QWidget* owner, const QString& folder) {
    QFileDialog dialog(owner, "Save as Preset", folder);
    // Qt's own dialog is used instead of the platform's; with AcceptSave and AnyFile it accepts a
    // name that does not exist yet.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({"Lumenade Preset Fx Files (*.lmx)", "All Files (*)"});
    // The dialog adds this suffix to a typed name that has none; WithPresetExtension applies the
    // same rule to names returned by a replaced chooser.
    dialog.setDefaultSuffix("lmx");
    dialog.setSizeGripEnabled(true);
    // Cancel or an empty selection gives an empty text, which is the cancelled answer of
    // tPresetNameChooser.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable, cells cannot be edited even if the table's edit triggers were
    // changed.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

std::vector<tHistoryRow> HistoryRows(const tWorkImage& work) {
    std::vector<tHistoryRow> rows;
    // History positions run from 1 to HistoryCount inclusive, so a count of 0 gives no rows.
    for (int n = 1; n <= work.HistoryCount(); ++n) {
        const tEffect& e = *work.HistoryItem(n);
        rows.push_back({FromUtf8(e.Name), QString::number(e.RepeatCount), FromUtf8(ParamsText(e))});
    }
    return rows;
}

std::vector<std::string> CommentLines(const QString& text) {
    std::vector<std::string> lines;
    if (text.isEmpty()) return lines;
    // CRLF is matched as one break before a single CR, LF, U+2028 or U+2029, so "a\r\nb" gives two
    // lines and no empty one between them.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    QStringList parts = text.split(breaks);
    // Only one trailing empty part is dropped: "a\n" gives {"a"}, "a\n\n" gives {"a", ""}, and
    // "\n" alone gives {""}.
    if (parts.size() > 1 && parts.constLast().isEmpty()) parts.removeLast();
    for (const QString& part : parts) lines.push_back(part.toUtf8().toStdString());
    return lines;
}

QString WithPresetExtension(const QString& path) {
    // Only a missing suffix counts: "x" becomes "x.lmx", "x.txt" keeps its own extension, and
    // "x.lmx" is left as it is.
    return QFileInfo(path).suffix().isEmpty() ? path + ".lmx" : path;
}

void SetPresetNameChooser(tPresetNameChooser chooser) {
    // Assigning an empty function restores the file dialog, because the save tests the chooser
    // before calling it.
    Chooser() = std::move(chooser);
}

TEffectHistoryDlg::TEffectHistoryDlg(const tWorkImage& work, QWidget* owner)
    : QDialog(owner), work_(work) {
    setObjectName("EffectHistoryDlg");
    setWindowTitle("Save as Preset");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 6);
    column->setSpacing(4);

    auto* commentsLabel = new QLabel("Preset c&omments:", this);
    memoComments_ = new QPlainTextEdit(this);
    memoComments_->setObjectName("memoComments");
    memoComments_->setFixedHeight(80);
    // The scroll bar is always shown, and Tab moves focus instead of inserting a tab, so a tab
    // character cannot reach a comment line.
    memoComments_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoComments_->setTabChangesFocus(true);
    memoComments_->setFont(DisplayQFont());
    commentsLabel->setBuddy(memoComments_);
    column->addWidget(commentsLabel);
    column->addWidget(memoComments_);

    // Save and Close beside each other under the comments they act on.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* btnCreateFx = new QPushButton("&Save", this);
    btnCreateFx->setObjectName("btnCreateFx");
    // Neither button is auto-default, so focusing a button does not make it the dialog's default
    // for Enter.
    btnCreateFx->setAutoDefault(false);
    auto* btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnCreateFx);
    buttons->addWidget(btnClose);
    column->addLayout(buttons);

    auto* dataLabel = new QLabel("Internal preset data:", this);
    column->addSpacing(2);
    column->addWidget(dataLabel);

    itemList_ = new QTableWidget(0, 3, this);
    itemList_->setObjectName("ItemList");
    itemList_->setHorizontalHeaderLabels({"Name", "Count", "Parameters"});
    itemList_->verticalHeader()->hide();
    // Row height is the font height plus 4 pixels, which fits single-line cells since word wrap is
    // off.
    itemList_->verticalHeader()->setDefaultSectionSize(itemList_->fontMetrics().height() + 4);
    itemList_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    itemList_->horizontalHeader()->setStretchLastSection(true);
    itemList_->setColumnWidth(0, 130);
    itemList_->setColumnWidth(1, 40);
    itemList_->setColumnWidth(2, 120);
    itemList_->setShowGrid(true);
    itemList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemList_->setSelectionMode(QAbstractItemView::SingleSelection);
    itemList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table never takes focus, so Tab moves only between the comments box and the buttons.
    itemList_->setFocusPolicy(Qt::NoFocus);
    itemList_->setWordWrap(false);
    column->addWidget(itemList_, 1);

    // Skins may colour the warning through its name; without one it is dark red.
    labelWarning_ = new QLabel(this);
    labelWarning_->setObjectName("labelWarning");
    QPalette warn = labelWarning_->palette();
    warn.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    labelWarning_->setPalette(warn);
    column->addWidget(labelWarning_);

    connect(btnCreateFx, &QPushButton::clicked, this, [this] { btnCreateFxClick(); });
    // Close and Escape both cancel.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ShowHelp("all"); });

    // The list is filled once; each row stands for its invocation, oldest first.
    const std::vector<tHistoryRow> rows = HistoryRows(work_);
    // Rows come from HistoryRows, and the constructor fills the list only once.
    itemList_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const tHistoryRow& row = rows[static_cast<size_t>(r)];
        itemList_->setItem(r, 0, Cell(row.Name));
        itemList_->setItem(r, 1, Cell(row.Count));
        itemList_->setItem(r, 2, Cell(row.Parameters));
    }
    // The warning shows only while StockCount is above zero; otherwise the label holds an empty
    // text.
    labelWarning_->setText(StockCount() > 0 ? kStockWarning : "");

    // The designed size, grown where the fonts need more room for a caption.
    setFixedSize(QSize(327, 325).expandedTo(minimumSizeHint()));
    // Focus is set after the size is fixed, so typing starts in the comments box.
    memoComments_->setFocus();
}

void TEffectHistoryDlg::btnCreateFxClick() {
    const QString folder = FromUtf8(PresetsFolder());
    // A folder that cannot be made is not reported: the file dialog then starts elsewhere.
    std::error_code ec;
    // The error-code overload does not throw, and a folder that already exists is not an error.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec);

    const tPresetNameChooser& chooser = Chooser();
    // A chooser that has been set replaces the file dialog entirely.
    QString chosen = chooser ? chooser(this, folder) : ChooseWithFileDialog(this, folder);
    if (chosen.isEmpty()) return; // cancelled: nothing is written and the dialog stays
    chosen = WithPresetExtension(chosen);

    std::vector<const tEffect*> history;
    // The history is collected again from work_ at save time, in the same 1-based order as the
    // rows shown.
    for (int n = 1; n <= work_.HistoryCount(); ++n) history.push_back(work_.HistoryItem(n));
    try {
        // The chosen path is converted with the local file-name encoding, as the folder was above.
        WritePresetFile(QFile::encodeName(chosen).toStdString(),
                        CommentLines(memoComments_->toPlainText()), history);
    } catch (const std::exception& e) {
        // The dialog stays open; the failure shows as any uncaught error does.
        if (!IsAbort(e)) ShowStatus(e.what(), 15000);
        return;
    }
    // savedPath_ is set only after a successful write, so SavedPath stays empty for a dialog
    // closed without saving.
    savedPath_ = chosen;
    accept();
}

} // namespace lmd
