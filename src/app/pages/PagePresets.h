// The Presets tab: the presets folder as a tree, the selected preset's comments, the effect
// percent, refresh, open folder and the preset test with its HTML report.
#pragma once

#include "EffectPage.h"

#include <QFont>

namespace lmd {

class TMainWnd;

class TPagePresets : public TEffectPage {
    Q_OBJECT
public:
    TPagePresets(TMainWnd& wnd, QWidget* parent = nullptr);

    // Applies the selected preset file as one pending effect (warnings for files that are
    // not presets, cannot be read or do not parse).
    void BuildAndRun(const tRunLine& run) override;
    // While a plain file is selected.
    bool ApplyEnabled() const override;

    // Roots the tree at the presets folder and shapes it (start-up and Refresh).
    void ShapeTree();
    void SetDisplayFont(const QFont& font);
    bool FolderSelected() const;
    void SetTestEnabled(bool enabled);
    // The preset test of the selected folder (the test button and its action).
    void actEffectTestAllExecute();
    void OpenPresetsFolder();

private:
    struct tImpl;
    tImpl* d_;
};

} // namespace lmd
