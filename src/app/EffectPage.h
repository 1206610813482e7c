// The contract between the main window and the pages of its effect tabs. A page turns its
// controls into invocation lines and runs them through the window's apply cycle; it never
// calls an effect directly.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace lmd {

class tWorkImage;

// The image work of one Apply: prepared from the controls on the interface thread, run on a
// worker thread against the working image (it never touches a widget).
struct tApplyJob {
    std::function<void(tWorkImage& work)> Run; // empty: nothing to run
    // The lines may delete or swap stock entries: a cancelled Apply then needs copies of the
    // stock to put it back.
    bool ChangesStockEntries = false;
};

// Runs one line on the working image; false when the line does not parse (nothing ran).
using tRunLine = std::function<bool(const std::string& line)>;

// Runs lines in order and stops at the first that does not parse.
inline void RunLines(const std::vector<std::string>& lines, const tRunLine& run) {
    for (const std::string& line : lines)
        if (!run(line)) return;
}

class TEffectPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Builds this tab's lines from its controls and runs them (Apply on this tab).
    virtual void BuildAndRun(const tRunLine& run) = 0;
    // The work of Apply on this tab: by default the lines BuildAndRun gives, up to the first
    // that does not parse, run in order, each its share of the progress.
    virtual tApplyJob PrepareApply();
    // After Apply's work has finished (or failed), back on the interface thread.
    virtual void ApplyFinished() {}
    // Whether Apply is possible on this tab now (the Other tab needs a selected item).
    virtual bool ApplyEnabled() const { return true; }

signals:
    // The page asks the window to run Apply (double click or Enter in a list).
    void applyRequested();
};

} // namespace lmd
