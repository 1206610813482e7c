// The main window: layout, menus and actions, the status bar, start-up and shut-down, the
// file commands and the apply / accept / reject cycle around the effect tabs.
#pragma once

#include "PageHost.h"

#include "engine/uImage.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QStackedWidget;
class QMenu;
class QFileDialog;

namespace lmd {

struct tWindowSettings;
class TEffectPage;
class TPreviewWidget;
class TPreviewService;
class TPresetGallery;
class TPageStock;
class TPagePresets;
class TMagnifier;
class TTabRows;

// Positions of the effect tabs: Apply dispatches on them.
enum tTabPosition : int {
    tpAdjust = 0,
    tpSoften,
    tpBlur,
    tpBloom,
    tpFrame,
    tpGlitter,
    tpSketch,
    tpOther,
    tpStock,
    tpPresets,
    tpCount
};

class TMainWnd : public QMainWindow, public tPageHost {
    Q_OBJECT
public:
    explicit TMainWnd(QWidget* parent = nullptr);
    ~TMainWnd() override;

    // ---- image files
    // Opens path as the working image; false when it could not be opened (already logged).
    bool OpenImageFile(const QString& path);
    void SaveImageFile(const QString& path, bool acceptFirst);
    void CloseImage(bool confirm);
    void RevertImage();
    bool ConfirmExit();
    void ProcessParam(const QString& path);
    // The name of the copy dragged out of the preview ("beach.jpg" gives "beach_fx.jpg").
    static QString DragOutName(const QString& fileName);
    // Writes that copy into the temporary folder; its path, or empty when it failed.
    QString WriteDragOutCopy();
    // Files dropped on the window: the first existing file opens, the rest are ignored.
    void OpenDroppedFiles(const QList<QUrl>& urls);
    void UpdateFileActions();
    // The folder the open or save dialog starts in: the one the user last chose, else the
    // user's pictures folder, else the home folder.
    static QString DialogFolder(const QString& stored);
    bool HasImage() const override { return work_ != nullptr; }
    tWorkImage* WorkImage() override { return work_.get(); }
    const QString& CurrentFileName() const { return currentFileName_; }

    // ---- action handlers of the menus
    void actFileOpenExecute();
    void actFileSaveAsExecute();
    void actFileCloseExecute();
    void actFileExitExecute();
    void actEditPreferencesExecute();
    void actEffectHistoryExecute();
    void actEffectTestAllExecute();
    void actOpenPresetsFolderExecute();
    void actHelpContentsExecute();
    void actHelpAboutExecute();
    void actCheckForUpdatesExecute();
    void actErrorLogExecute();

    // ---- the apply cycle
    void actEffectApplyExecute();
    void actEffectAcceptExecute();
    void actEffectUndoExecute();
    void actEffectCompareExecute();
    bool ConfirmDiscardEffect() override;
    void ShowCurrentImage() override;
    void ShowUndoImage();
    // Shows channels in the preview, reduced first when larger than its display copy.
    void ShowChannels(const tChannelImage& image) override;
    void ShowDisplayCopy(const tBitmap24& bitmap, QSize pictureSize) override;
    void RepaintNow() override;
    void UpdateEffectActions();
    // Parses and runs one line on the working image; false when it does not parse.
    bool RunLine(const std::string& line) override;

    // ---- pieces the tab pages and dialogs use
    QTabWidget* PageControl() const { return pageControl_; }
    TEffectPage* Page(int position) const { return pages_[static_cast<size_t>(position)]; }
    // The window's commands. Action finds one by its object name ("actFileOpen"), for tests.
    const tMainActions& Actions() const override { return acts_; }
    QAction* Action(const char* name) const;
    void SetShowOnlyPresetsTab(bool on);
    void ApplyDisplayFont();
    bool EscapePressed() const override { return escapePressed_; }
    void SetEscapePressed(bool v) { escapePressed_ = v; }
    // While suspended no action runs, whatever triggers it (the preset test).
    void SuspendActions(bool suspended) { actionsSuspended_ = suspended; }
    bool ActionsSuspended() const override { return actionsSuspended_; }
    // Every command runs through here: skipped while suspended, errors reported on the status
    // line, then the actions brought up to date.
    void Command(const std::function<void()>& fn) override;
    void Guard(const std::function<void()>& fn) override;
    // Runs fn as a command: errors end in the uncaught-error handler, never escape.
    template <class Fn>
    void Guarded(Fn&& fn);
    void HandleUncaught(const std::exception* e);

    // ---- status bar
    void ShowStatusText(const std::string& text);
    void ShowProgress(int value);
    void ShowWarningIcon(bool flag);
    bool WarningIconShown() const;
    QString StatusText() const;
    void ShowErrorLogDialog();
    // The skin settings the Preferences dialog edits.
    void SetSkinsEnabled(bool on);
    bool SkinsEnabled() const { return useSkins_; }
    const std::string& SkinName() const { return skinName_; }
    void SetSkinName(const std::string& name);

    // Schedules the idle update of the actions (coalesced).
    void ScheduleUpdate() override;

    // ---- previews (quick look, gallery, split view, zoom)
    // Shows the preset's quick look in the preview once it is computed (in the background).
    void RequestQuickLook(const QString& presetPath, float mix) override;
    // Back to the picture itself.
    void ClearQuickLook() override;
    bool QuickLookShown() const;
    TPreviewService* Previews() const { return previews_; }
    TPresetGallery* Gallery() const { return gallery_; }
    bool GalleryShown() const override;
    void ShowGallery(bool on);
    // Shows the presets of the folder selected in the tree (or of the selected preset's
    // folder) in the gallery, when it is shown.
    void RefreshGallery() override;
    void SetSplitView(bool on);
    bool SplitView() const { return splitView_; }

    // Runs image work on a worker thread and returns when it is done, the window responsive
    // meanwhile; rethrows what the work threw (tCancelled when a cancellable job was asked to
    // stop with Escape or by closing the window). Actions are suspended while it runs, and
    // only one job runs at a time.
    void RunJob(const std::function<void()>& work, bool cancellable) override;
    bool JobRunning() const { return jobRunning_; }
    // Where the last Apply's time went, in milliseconds: on the worker, the undo point, the
    // snapshot and the effect; on the interface thread, the display copy of the result
    // (reduced and made bytes), its conversion for the screen, and the painting.
    struct tApplyTimes {
        double UndoPoint = 0, Snapshot = 0, Effect = 0, DisplayCopy = 0, Convert = 0, Paint = 0;
    };
    const tApplyTimes& LastApplyTimes() const { return applyTimes_; }
    // Runs fn on the interface thread: now when called there, else queued to it.
    void OnInterfaceThread(std::function<void()> fn);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Start-up, in this order.
    void StartServices();
    void CreateActions();
    void CreateLayout();
    void CreateEffectPanel(QWidget* central);
    void CreateImagePanel(QWidget* central);
    void CreateMenus();
    void CreateStatusBar();
    void ConnectServices();
    void RestoreWindowSettings();
    void PrepareUserFilesAndPresets();
    void StartTimers();
    void InstallCallbacks();
    void UpdateCaption();
    void UpdateRecentFilesMenu();
    void StartDragOut();
    void WMStartup();
    void MainActionListUpdate();
    void MainPageControlChange(int index);
    // Asks to accept (Yes) or reject (No) the pending effect; false when cancelled.
    bool AcceptOrRejectPending(const char* question);
    void CompareDown();
    void CompareUp();
    void ToggleMagnifier();
    void CreateViewActions();
    void NoteUpdatedPicture();
    void UpdateZoomLabel();
    QImage PictureRegion(const QRect& source, bool before) const;
    void SaveSettingsOnExit();
    void RestorePlacement(const tWindowSettings& ws);
    QAction* MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                        void (TMainWnd::*handler)());
    QAction* MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                        std::function<void(TMainWnd&)> handler);
    void ConnectPreviews();

    tMainActions acts_;
    std::unique_ptr<tWorkImage> work_;
    QString currentFileName_;
    int effectPage_ = -1;   // tab of the latest Apply that changed the image
    int previousPage_ = -1; // the tab active before the latest change
    int activePage_ = -1;
    bool compareHeld_ = false;
    bool compareByKey_ = false; // the Compare button was pressed from the keyboard
    bool escapePressed_ = false;
    bool actionsSuspended_ = false;
    bool updateScheduled_ = false;
    bool changingTab_ = false;
    bool started_ = false;
    bool closing_ = false;
    bool busyCursor_ = false;
    bool jobRunning_ = false;
    tApplyTimes applyTimes_;

    QTabWidget* pageControl_ = nullptr;
    TTabRows* tabRows_ = nullptr;
    std::array<TEffectPage*, tpCount> pages_{};
    QWidget* effectPanel_ = nullptr;
    QWidget* imagePanel_ = nullptr;
    QLabel* previewHeader_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QStackedWidget* viewStack_ = nullptr;
    TPresetGallery* gallery_ = nullptr;
    TPreviewService* previews_ = nullptr;
    QPushButton* btnSplit_ = nullptr;
    bool splitView_ = false;
    QString quickLookPath_;
    // What the previews were computed from: they are dropped when it changes.
    struct tPictureKey {
        const void* image = nullptr;
        int width = 0, height = 0, history = 0, lastRepeat = 0;
        bool pending = false;
        bool operator==(const tPictureKey&) const = default;
    } pictureKey_;
    QLabel* emptyHint_ = nullptr;
    TPreviewWidget* preview_ = nullptr;
    QPushButton* btnApply_ = nullptr;
    QPushButton* btnAccept_ = nullptr;
    QPushButton* btnCompare_ = nullptr;
    QPushButton* btnUndo_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* warningIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QTimer* mainTimer_ = nullptr;
    std::array<QAction*, 8> recentItems_{};
    QPointer<TMagnifier> magnifier_;
    QString openFolder_, saveFolder_;
    std::string skinName_;
    bool useSkins_ = true;
};

template <class Fn>
void TMainWnd::Guarded(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        HandleUncaught(&e);
    } catch (...) {
        HandleUncaught(nullptr);
    }
}

} // namespace lmd
