// The file commands of the main window: open, save as, close, revert, exit, and the command
// line, drop and recent-file entry point.
#include "QtText.h"
#include "wndMain.h"

#include "Ask.h"
#include "DialogLaunchers.h"
#include "FileDialogs.h"
#include "PreviewWidget.h"
#include "Skins.h"
#include "pages/PagePresets.h"

#include "engine/Stock.h"
#include "foundation/Progress.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "services/Product.h"
#include "services/Settings.h"
#include "services/uFolders.h"
#include "services/uHelp.h"
#include "services/uMRU.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTabWidget>

namespace lmd {

namespace {

// Shared by open and close, both asked only for a modified image.
const QString kLostText =
    QStringLiteral("Modifications to the image will be lost. Do you want to continue?");

} // namespace

void TMainWnd::UpdateCaption() {
    if (!work_) {
        setWindowTitle("Lumenade");
        return;
    }
    // For example "Lumenade - beach.jpg (640x480)", with the file name only and no folder.
    setWindowTitle(QString("Lumenade - %1 (%2x%3)")
                       .arg(QFileInfo(currentFileName_).fileName())
                       .arg(work_->Width())
                       .arg(work_->Height()));
}

bool TMainWnd::OpenImageFile(const QString& path) {
    // Asked only when the preference is on and the image is modified.
    if (MainSettings().ConfirmIfModified && work_ && work_->HasHistory()) {
        if (Ask(this, kLostText) != tAnswer::Yes) return false;
        repaint();
    }
    bool opened = false;
    BeginProcess("Loading file...");
    try {
        try {
            // Cleared first, so the log holds only this load's warnings and errors.
            ClearErrorLog();
            // The file is decoded beside the open image, which it replaces only once it has
            // loaded: a file that fails leaves the image, its edits and the stock as they were.
            auto loaded = std::make_unique<tWorkImage>();
            try {
                // Decoded on a worker thread; Escape stops it and keeps the open image.
                RunJob(
                    [&] {
                        loaded->LoadFromFile(path.toStdString());
                        // Checked again after loading, so a stop asked for during the last step
                        // still counts as a cancel.
                        ThrowIfCancelled();
                    },
                    true);
                // Damage the decoder worked around, named with the file.
                for (const std::string& w : loaded->LoadWarnings())
                    LogWarning(ecApplication, ToUtf8(path) + ": " + w);
            } catch (const tCancelled&) {
                // Passed on untouched, so the outer handler shows "Cancelled" instead of an error.
                throw;
            } catch (const std::exception& e) {
                if (IsAbort(e)) throw;
                // The decoder's reason first, then the error the user is shown.
                LogWarning(ecApplication, e.what());
                LogError(ecApplication, "Error loading file " + ToUtf8(path));
            }
            // Images under 4 pixels on either side are reported, e.g. 3x100.
            if (loaded->Width() < 4 || loaded->Height() < 4)
                LogError(ecApplication, "Image too small");
            // No confirmation here, since the question was already asked above; this also clears
            // the stock and the preview.
            CloseImage(false);
            work_ = std::move(loaded);
            currentFileName_ = path;
            UpdateCaption();
            opened = true;
        } catch (const tCancelled&) {
            ShowStatus("Cancelled", 1000);
        } catch (const std::exception& e) {
            // A logged failure ends here: the log reports it when the process ends.
            if (!IsAbort(e)) LogError(ecApplication, e.what());
        }
        // The status and display are updated outside the try, only after the new image is in
        // place.
        if (opened) {
            ShowStatus("Loaded " + ToUtf8(QFileInfo(path).fileName()) + " (" +
                           std::to_string(work_->Width()) + "x" + std::to_string(work_->Height()) +
                           ")",
                       5000);
            ShowCurrentImage();
        }
    } catch (...) {
        // Keeps EndProcess and the file actions paired with BeginProcess when something passes
        // through.
        EndProcess();
        UpdateFileActions();
        throw;
    }
    EndProcess();
    UpdateFileActions();
    return opened;
}

void TMainWnd::ProcessParam(const QString& path) {
    // Paths that are not existing files are ignored without a message.
    if (!QFileInfo(path).isFile()) return;
    if (OpenImageFile(path)) {
        // The recent-files list is changed only after a successful open, and a failure there does
        // not undo the open.
        try {
            MRUAdd(QFileInfo(path).absoluteFilePath().toStdString());
        } catch (...) {}
    }
}

void TMainWnd::SaveImageFile(const QString& path, bool acceptFirst) {
    if (!work_) return;
    // Only a Save As accepts and flattens; the drag-out copy saves the image as it stands, pending
    // effect included.
    if (acceptFirst) {
        if (work_->HasSnapshot()) {
            if (Ask(this, "Current effect will be accepted. Do you want to continue?") !=
                tAnswer::Yes)
                return;
            repaint();
        }
        // Checked again, since with no pending effect the question above was skipped.
        if (work_->HasSnapshot()) work_->Accept();
        work_->Flatten();
        ClearStock();
    }
    BeginProcess("Saving image...");
    try {
        ClearErrorLog();
        try {
            // Encoded on a worker thread; a cancelled save writes nothing. The drag-out copy is
            // not cancelled half-way (the drag is waiting for it).
            const tWorkImage& work = *work_;
            std::vector<std::string> notes;
            tSaveOptions options;
            options.Quality = MainSettings().JpegQuality;
            options.KeepExifXmp = MainSettings().KeepCameraData;
            options.Warnings = &notes;
            // Cancellable only for Save As (acceptFirst).
            RunJob([&] { work.SaveToFile(path.toStdString(), options); }, acceptFirst);
            for (const std::string& note : notes)
                LogWarning(ecApplication, ToUtf8(path) + ": " + note);
        } catch (const tCancelled&) {
            // Returns after its own EndProcess, so the one at the end is not reached twice.
            EndProcess();
            ShowStatus("Cancelled", 1000);
            return;
        } catch (const std::exception& e) {
            // Abort exceptions go to the outer handler, which ends the process without logging.
            if (IsAbort(e)) throw;
            LogWarning(ecApplication, e.what());
            LogError(ecApplication, "Error saving file " + ToUtf8(path));
        }
        ShowStatus("Saved " + ToUtf8(QFileInfo(path).fileName()), 5000);
    } catch (const std::exception& e) {
        EndProcess();
        if (IsAbort(e)) return;
        LogError(ecSaveFailure, e.what());
    }
    EndProcess();
    // Only Save As renames the open image; a drag-out copy leaves the caption alone.
    if (acceptFirst) {
        currentFileName_ = path;
        UpdateCaption();
    }
}

void TMainWnd::CloseImage(bool confirm) {
    // With confirm false (as when opening a new file) the image closes without asking.
    if (confirm && MainSettings().ConfirmIfModified && work_ && work_->HasHistory()) {
        if (Ask(this, kLostText) != tAnswer::Yes) return;
        repaint();
    }
    work_.reset();
    currentFileName_.clear();
    UpdateCaption();
    NoteUpdatedPicture();
    if (preview_) preview_->Clear();
    ClearStock();
    ShowStatus("", 1);
}

void TMainWnd::RevertImage() {
    if (currentFileName_.isEmpty()) return;
    // Copied first, because reopening closes the image and clears currentFileName_.
    const QString path = currentFileName_;
    if (OpenImageFile(path)) ShowStatus("Reverted to " + ToUtf8(QFileInfo(path).fileName()), 5000);
}

bool TMainWnd::ConfirmExit() {
    // Exit is allowed straight away unless the preference is on and the image has history.
    if (!(MainSettings().ConfirmIfModified && work_ && work_->HasHistory())) return true;
    const bool yes =
        Ask(this, "Modifications to the image will be lost. Are you sure you want to exit?") ==
        tAnswer::Yes;
    if (yes) repaint();
    return yes;
}

void TMainWnd::UpdateFileActions() {
    const bool open = work_ != nullptr;
    const bool modified = open && work_->HasHistory();
    auto set = [](QAction* a, bool enabled) {
        if (a->isEnabled() != enabled) a->setEnabled(enabled);
    };
    set(acts_.FileClose, open);
    set(acts_.FileSaveAs, open);
    if (pageControl_->isEnabled() != open) pageControl_->setEnabled(open);
    // Measured before the visibility changes below, so focus moves to the Presets page only when
    // the panel first appears.
    const bool becameVisible = open && effectPanel_->isHidden();
    // isHidden equal to open means the panel's visibility disagrees with whether an image is open.
    if (effectPanel_->isHidden() == open) effectPanel_->setVisible(open);
    if (imagePanel_->isHidden() == open) imagePanel_->setVisible(open);
    if (emptyHint_->isHidden() != open) emptyHint_->setVisible(!open);
    if (becameVisible && pageControl_->currentIndex() == tpPresets)
        pages_[tpPresets]->setFocus(Qt::OtherFocusReason);
    set(acts_.FileRevert, modified);
    set(acts_.EffectHistory, modified);
}

QString TMainWnd::DialogFolder(const QString& stored) {
    // Until the user has chosen a folder (the settings hold the program's own folder then):
    // the user's pictures, never beside the installed sample image, where one Enter would
    // offer to overwrite it.
    const auto same = [](const QString& a, const QString& b) {
        // cleanPath makes "C:/App/" and "C:/App" compare equal.
        return QDir::cleanPath(a) == QDir::cleanPath(b);
    };
    if (!stored.isEmpty() && !same(stored, FromUtf8(AppFolder()))) return stored;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

void TMainWnd::actFileOpenExecute() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, "Open", DialogFolder(openFolder_), OpenDialogFilter(),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) return;
    repaint();
    // Remembered for the next Open dialog, even if the open itself fails.
    openFolder_ = QFileInfo(chosen).absolutePath();
    ProcessParam(chosen);
}

void TMainWnd::actFileSaveAsExecute() {
    QFileDialog dialog(this, "Save As", DialogFolder(saveFolder_));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    SetUpSaveDialog(dialog);
    // Offers the base name only, e.g. "beach" for "beach.jpg"; the save-dialog setup handles the
    // type.
    dialog.selectFile(QFileInfo(currentFileName_).completeBaseName());
    // A cancelled dialog, or one with no selection, saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = dialog.selectedFiles().first();
    repaint();
    saveFolder_ = QFileInfo(chosen).absolutePath();
    SaveImageFile(chosen, true);
}

void TMainWnd::actFileCloseExecute() {
    CloseImage(true);
    ClearErrorLog();
}

void TMainWnd::actFileExitExecute() {
    close();
}

void TMainWnd::actHelpContentsExecute() {
    ShowHelp("all");
}

void TMainWnd::actCheckForUpdatesExecute() {
    OpenUrl(VersionCheckURL);
}

void TMainWnd::actErrorLogExecute() {
    // With an empty log, the command does nothing.
    if (ErrorLog().Count() > 0) ShowErrorLogDialog();
}

void TMainWnd::actEditPreferencesExecute() {
    ShowPreferencesDialog(this);
}

void TMainWnd::actHelpAboutExecute() {
    ShowAboutDialog(this, RunMode());
}

void TMainWnd::actEffectHistoryExecute() {
    if (!work_) return;
    // Empty when no preset was saved from the dialog.
    const QString saved = ShowEffectHistoryDialog(this, *work_);
    if (saved.isEmpty()) return;
    // Show the new preset in the tree straight away.
    auto* presets = static_cast<TPagePresets*>(pages_[tpPresets]);
    // The tree is rebuilt first, so the new preset's path exists when it is selected.
    presets->ShapeTree(true);
    presets->SelectPath(saved);
}

void TMainWnd::actEffectTestAllExecute() {
    static_cast<TPagePresets*>(pages_[tpPresets])->actEffectTestAllExecute();
}

void TMainWnd::actOpenPresetsFolderExecute() {
    static_cast<TPagePresets*>(pages_[tpPresets])->OpenPresetsFolder();
}

void TMainWnd::SetSkinsEnabled(bool on) {
    useSkins_ = on;
    // Both skin settings are reapplied together, so either change takes effect at once.
    ApplySkin(skinName_, useSkins_);
}

void TMainWnd::SetSkinName(const std::string& name) {
    skinName_ = name;
    ApplySkin(skinName_, useSkins_);
}

} // namespace lmd
