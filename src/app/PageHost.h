// What the tab pages may ask of the window that holds them: the working image, lines and jobs
// run on it, pictures shown in the preview, and the window's commands. The main window is the
// host; a page sees nothing else of it.
#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <string>

class QAction;

namespace lmd {

class tBitmap24;
class tChannelImage;
class tWorkImage;

// The window's commands, each made once at start-up and kept here.
struct tMainActions {
    QAction* FileOpen = nullptr;
    QAction* FileSaveAs = nullptr;
    QAction* FileRevert = nullptr;
    QAction* FileClose = nullptr;
    QAction* FileExit = nullptr;
    QAction* EditPreferences = nullptr;
    QAction* EffectApply = nullptr;
    QAction* EffectAccept = nullptr;
    QAction* EffectCompare = nullptr;
    QAction* EffectUndo = nullptr;
    QAction* EffectHistory = nullptr;
    QAction* EffectTestAll = nullptr;
    QAction* OpenPresetsFolder = nullptr;
    QAction* HelpContents = nullptr;
    QAction* HelpAbout = nullptr;
    QAction* CheckForUpdates = nullptr;
    QAction* ErrorLog = nullptr;
    QAction* Magnifier = nullptr;
    QAction* ViewGallery = nullptr;
    QAction* ViewSplit = nullptr;
    QAction* ViewFit = nullptr;
    QAction* View100 = nullptr;
    QAction* ViewZoomIn = nullptr;
    QAction* ViewZoomOut = nullptr;
};

class tPageHost {
public:
    // ---- the working image
    virtual bool HasImage() const = 0;
    virtual tWorkImage* WorkImage() = 0;
    // Asks to accept or reject a pending effect; false when the user cancelled.
    virtual bool ConfirmDiscardEffect() = 0;
    // Parses and runs one line on the working image; false when it does not parse.
    virtual bool RunLine(const std::string& line) = 0;
    // Image work on a worker thread, the window responsive meanwhile (see TMainWnd::RunJob).
    virtual void RunJob(const std::function<void()>& work, bool cancellable) = 0;
    virtual bool EscapePressed() const = 0;

    // ---- commands
    // While suspended (a job or the preset test runs) no command runs.
    virtual bool ActionsSuspended() const = 0;
    // A command of a page's own control: skipped while actions are suspended, its errors
    // reported on the status line, then the window's actions brought up to date.
    virtual void Command(const std::function<void()>& fn) = 0;
    // Runs fn with its errors reported on the status line, never thrown on.
    virtual void Guard(const std::function<void()>& fn) = 0;
    // Brings the window's actions up to date once the current event is handled.
    virtual void ScheduleUpdate() = 0;
    virtual const tMainActions& Actions() const = 0;

    // ---- the preview
    virtual void ShowCurrentImage() = 0;
    virtual void ShowChannels(const tChannelImage& image) = 0;
    // Shows a display copy standing for a picture of the given size, painted at once.
    virtual void ShowDisplayCopy(const tBitmap24& bitmap, QSize pictureSize) = 0;
    // Paints the whole window now (before work that keeps the event loop from it).
    virtual void RepaintNow() = 0;
    virtual void RequestQuickLook(const QString& presetPath, float mix) = 0;
    virtual void ClearQuickLook() = 0;
    virtual bool GalleryShown() const = 0;
    virtual void RefreshGallery() = 0;

protected:
    ~tPageHost() = default;
};

} // namespace lmd
