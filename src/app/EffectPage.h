// The contract between the main window and the pages of its effect tabs. A page turns its
// controls into invocation lines and runs them through the window's apply cycle; it never
// calls an effect directly.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace lmd {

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
    // Whether Apply is possible on this tab now (the Other tab needs a selected item).
    virtual bool ApplyEnabled() const { return true; }

signals:
    // The page asks the window to run Apply (double click or Enter in a list).
    void applyRequested();
};

} // namespace lmd
