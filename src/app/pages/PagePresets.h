// The Presets tab: the presets folder as a tree, the selected preset's comments, the effect
// percent, refresh, open folder and the preset test with its HTML report.
#pragma once

#include "EffectPage.h"

#include <memory>

#include <QFont>

namespace lmd {

class tPageHost;

class TPagePresets : public TEffectPage {
    Q_OBJECT
public:
    TPagePresets(tPageHost& host, QWidget* parent = nullptr);
    ~TPagePresets() override;

    // Applies the selected preset file as one pending effect (warnings for files that are
    // not presets, cannot be read or do not parse).
    void BuildAndRun(const tRunLine& run) override;
    // Reads the selected preset now (its warnings logged here); the job applies it with the
    // effect percent.
    tApplyJob PrepareApply() override;
    // While a plain file is selected.
    bool ApplyEnabled() const override;

    // Reads the presets folder afresh. At start-up and on Refresh the presets folder is
    // selected and open, everything below it closed; with keepView (after a preset was saved)
    // the open folders and the selection stay as they were where they still exist.
    void ShapeTree(bool keepView = false);
    void SetDisplayFont(const QFont& font);
    bool FolderSelected() const;
    // The selected item's path ("" when nothing is selected), and the presets folder.
    QString SelectedPresetPath() const;
    QString PresetsRoot() const;
    void SetTestEnabled(bool enabled);
    // The preset test of the selected folder (the test button and its action).
    void actEffectTestAllExecute();
    void OpenPresetsFolder();

    // The selection changed: the effect percent returns to 100 and the comments box shows the
    // "//" lines of a selected file (or nothing for a folder).
    void PresetTreeChange();
    // Applies every preset of the selected folder and its subfolders in turn, saves each result
    // and the report "test.html" into folder and opens the report.
    void RunPresetTest(const QString& folder, float mix);
    // Selects the tree item of a path below the presets folder; false when it is not shown.
    bool SelectPath(const QString& path);
    // The item's image in the page's image list (0 file, 1 folder, 2 preset) is also
    // available from the tree's model under this role.
    static constexpr int ImageIndexRole = Qt::UserRole + 100;

signals:
    // One preset of a running test has been applied and saved; the preview shows its result.
    void presetTested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct tImpl;
    std::unique_ptr<tImpl> d_;
};

} // namespace lmd
