// " Error Log": the errors and warnings of the latest operation in a three-column list, copied
// to the clipboard as tab-separated text or cleared. The dialog keeps its size and column
// widths in the section "ErrorLogDialog" of the local settings file.
#pragma once

#include "foundation/uError.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QIcon>
#include <QString>

class QTreeView;

namespace lmd {

// Each BEL, TAB, LF and CR becomes one space.
QString FlattenControlChars(const QString& text);

enum : int { elcNumber = 0, elcDescription = 1, elcInfo = 2, elcCount = 3 };
inline constexpr const char* kErrorLogCaptions[elcCount] = {"#", "Description", "Info"};

// The text of a cell: position is the 1-based place of the entry in the log.
QString ErrorLogCellText(const tErrorLog& log, int position, int column);
// The image of the "Description" cell for an entry's kind: 0 information (kinds 0 and 1),
// 1 warning (2 and 3), 2 error (4), -1 none.
int ErrorLogImageIndex(int kind);
// The three 16 x 16 images with alpha, drawn here so that they look alike in every style.
QIcon ErrorLogImage(int index);
// The caption line and one line per entry, cells separated by TAB, every line ending in CR LF.
QString ErrorLogCopyText(const tErrorLog& log);

inline constexpr const char* kErrorLogSection = "ErrorLogDialog";

// The list's model: one row per log entry, in log order, as the log was when it was made.
class TErrorLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TErrorLogModel(const tErrorLog& log, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Takes the rows anew from the log (after it was cleared).
    void Refresh();

private:
    const tErrorLog& log_;
    int rows_;
};

class TErrorLogDlg : public QDialog {
    Q_OBJECT
public:
    explicit TErrorLogDlg(QWidget* owner = nullptr);
    // Stores the size and the column widths.
    ~TErrorLogDlg() override;

    // Copy: the list as text on the clipboard and the status message.
    void btnCopyClick();
    // Clear & Close: empties the log and closes with Accepted.
    void btnClearClick();
    QTreeView* List() const { return vsList_; }

private:
    void SaveLayout();

    TErrorLogModel* model_ = nullptr;
    QTreeView* vsList_ = nullptr;
};

} // namespace lmd
