// "Save as Preset": lists the effects applied to the working image and saves them, with the
// user's comments, as a preset file in the presets folder.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace lmd {

class tWorkImage;

// One row of the history list.
struct tHistoryRow {
    QString Name;
    QString Count;      // the repeat count in decimal
    QString Parameters; // the arguments part of the line; empty without parameters
    bool operator==(const tHistoryRow&) const = default;
};
std::vector<tHistoryRow> HistoryRows(const tWorkImage& work);

// The comment lines of the comments box: an empty box gives none, and a final line break
// starts no further line. Every kind of line break separates lines, so no comment can spill
// into a line of its own in the file.
std::vector<std::string> CommentLines(const QString& text);

// A chosen file name without an extension gets ".lmx".
QString WithPresetExtension(const QString& path);

inline constexpr const char* kStockWarning = "Warning: There are images left in stock.";

// Asks for the file to save to, starting in folder; an empty text means cancelled. Tests
// replace the file dialog with their own answer; an empty function restores it.
using tPresetNameChooser = std::function<QString(QWidget* owner, const QString& folder)>;
void SetPresetNameChooser(tPresetNameChooser chooser);

class TEffectHistoryDlg : public QDialog {
    Q_OBJECT
public:
    TEffectHistoryDlg(const tWorkImage& work, QWidget* owner = nullptr);

    // Runs the save: on success the dialog closes with Accepted and SavedPath() names the file;
    // a cancelled file choice or a failed write leaves it open.
    void btnCreateFxClick();
    const QString& SavedPath() const { return savedPath_; }

private:
    const tWorkImage& work_;
    QPlainTextEdit* memoComments_ = nullptr;
    QTableWidget* itemList_ = nullptr;
    QLabel* labelWarning_ = nullptr;
    QString savedPath_;
};

} // namespace lmd
