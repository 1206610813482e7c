// The apply cycle: Apply, Accept, Reject, Compare, the guard on changing tabs and the enabling
// of the effect commands.
#include "wndMain.h"

#include "Ask.h"
#include "EffectPage.h"
#include "Magnifier.h"
#include "Pause.h"
#include "PreviewWidget.h"
#include "Skins.h"
#include "pages/PagePresets.h"
#include "pages/PageStock.h"

#include "engine/Stock.h"
#include "foundation/Progress.h"
#include "foundation/Random.h"
#include "foundation/uStatus.h"
#include "services/Settings.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <optional>

namespace lmd {

namespace {
// Milliseconds since the last lap (or the start), for the timing points of Apply.
struct tLaps {
    QElapsedTimer timer;
    qint64 last = 0;
    tLaps() { timer.start(); }
    // nsecsElapsed is in nanoseconds, so dividing by 1e6 gives milliseconds: a lap of 2,500,000 ns
    // returns 2.5. Storing now in last makes the next lap count from this point, not from the
    // start.
    double Lap() {
        const qint64 now = timer.nsecsElapsed();
        const double ms = static_cast<double>(now - last) / 1e6;
        last = now;
        return ms;
    }
};
} // namespace

namespace {

// Apply asks this when an effect from another tab is still pending. It offers only Yes and No as
// the way on.
const char* kAcceptOrReject =
    "Changes must be accepted or rejected at this time.\n\r\n\rPress No to undo (reject) "
    "changes,\n\rPress Yes to keep (accept) changes,\n\r";
// Asked when the Stock tab is entered with an effect pending; Cancel keeps the previous tab.
const char* kAcceptOrRejectBlend =
    "Changes must be accepted or rejected before selecting Blend effect.\n\r\n\rPress No to undo "
    "(reject) changes,\n\rPress Yes to keep (accept) changes,\n\rPress Cancel to continue "
    "working with current effect.\n\r";

} // namespace

// With no image, false without running anything. The job is not cancellable, so ran holds
// ApplyLine's own result.
bool TMainWnd::RunLine(const std::string& line) {
    if (!work_) return false;
    // Stock commands: quick, and not cancelled half-way.
    bool ran = false;
    RunJob([&] { ran = work_->ApplyLine(line); }, false);
    return ran;
}

void TMainWnd::ShowDisplayCopy(const tBitmap24& bitmap, QSize pictureSize) {
    preview_->SetBitmap(bitmap, pictureSize);
    preview_->repaint();
}

// The three timing points of an Apply's display are measured here: reduction to a bitmap, handing
// it to the preview, and the forced repaint.
void TMainWnd::ShowChannels(const tChannelImage& image) {
    tLaps laps;
    tBitmap24 bitmap;
    const QSize size = TPreviewWidget::DisplayBitmap(image, bitmap);
    applyTimes_.DisplayCopy = laps.Lap();
    preview_->SetBitmap(bitmap, size);
    applyTimes_.Convert = laps.Lap();
    preview_->repaint();
    applyTimes_.Paint = laps.Lap();
}

void TMainWnd::ShowCurrentImage() {
    // Noted before the image check, so closing an image also drops previews computed from the old
    // picture.
    NoteUpdatedPicture();
    if (!work_) return;
    // The before half of the split view comes from the snapshot. Otherwise it is cleared so an
    // earlier effect's before image does not linger.
    if (splitView_ && work_->HasSnapshot()) {
        tBitmap24 before;
        TPreviewWidget::DisplayBitmap(*work_->Snapshot(), before);
        preview_->SetBeforeBitmap(&before);
    } else {
        preview_->SetBeforeBitmap(nullptr);
    }
    ShowChannels(*work_->Image());
    UpdateZoomLabel();
}

void TMainWnd::ShowUndoImage() {
    // Without a pending effect there is no earlier picture, so the preview stays as it is.
    if (!work_ || !work_->HasSnapshot()) return;
    ShowChannels(*work_->Snapshot());
}

bool TMainWnd::AcceptOrRejectPending(const char* question) {
    // Yes keeps the pending effect; No reverts it and redraws. Only Cancel returns false, and
    // callers then abort what they were doing.
    switch (Ask(this, question, true)) {
    case tAnswer::Yes:
        work_->Accept();
        ShowStatus("Effects accepted.", 1000);
        return true;
    case tAnswer::No:
        work_->Revert();
        ShowCurrentImage();
        ShowStatus("Effects undone.", 1000);
        return true;
    case tAnswer::Cancel:
        break;
    }
    return false;
}

void TMainWnd::actEffectApplyExecute() {
    if (!work_) return;
    ClearQuickLook(); // the preview shows Apply's own result
    const int active = pageControl_->currentIndex();
    // Asked only when confirmation is on, an effect is pending and it came from another tab. For
    // example, a pending Blur (tab 2) and Apply on Frame (tab 4) asks. A second Apply on the same
    // tab replaces the pending effect without asking.
    if (MainSettings().ConfirmApply && work_->HasSnapshot() && effectPage_ >= 0 &&
        effectPage_ != active) {
        if (!AcceptOrRejectPending(kAcceptOrReject)) return;
    }
    TEffectPage* page = pages_[static_cast<size_t>(active)];
    // A tab without a page gives an empty job, whose Run is empty, so the effect step below is
    // skipped.
    const tApplyJob job = page ? page->PrepareApply() : tApplyJob{};

    // Everything a cancelled Apply puts back: the image with its pending effect, the history,
    // the stock and the generator. A pending effect is rejected for the new one, its result
    // kept aside. The copies this takes are made on the worker thread too.
    std::unique_ptr<tWorkImage::tUndoPoint> undo;
    std::optional<tStockUndo> stock;
    // Read on the interface thread before the job starts, so a cancel can put the generator back
    // exactly.
    const uint32_t generator = RandomState();
    bool begun = false;
    int historyBefore = 0;
    // -1 stands for "no history item" when the history was empty before.
    int32_t repeatBefore = -1;

    // Whatever happens while the lines run, the preview and the pending state are settled.
    auto finish = [&] {
        if (page) page->ApplyFinished();
        // If the job failed before BeginEffect, nothing was snapshotted and there is no result to
        // show.
        if (!work_ || !begun) return;
        const int count = work_->HistoryCount();
        // A change is a new history item, or the same count with a different RepeatCount on the
        // last item. For example, count 3 with RepeatCount 1 before and count 3 with RepeatCount 2
        // after counts as changed.
        const bool changed = count != historyBefore ||
                             (count >= 1 && work_->HistoryItem(count)->RepeatCount != repeatBefore);
        if (changed) {
            effectPage_ = active;
            ShowCurrentImage();
            ShowStatus("Effect applied.", 1000);
        } else {
            // An Apply that changed nothing accepts the snapshot BeginEffect took, so no empty
            // pending effect stays behind.
            if (work_->HasSnapshot()) work_->Accept();
            ShowCurrentImage();
            ShowStatus("No effect was applied.", 1000);
        }
    };
    try {
        tWorkImage& work = *work_;
        // Reset first, so the times of an Apply that stops early read zero for the steps it never
        // reached.
        applyTimes_ = {};
        RunJob(
            [&] {
                tLaps laps;
                // The undo point is taken before BeginEffect, so a cancel restores the state from
                // before any snapshot or rejection.
                undo = work.TakeUndoPoint(true);
                stock.emplace(job.ChangesStockEntries);
                applyTimes_.UndoPoint = laps.Lap();
                work.BeginEffect();
                applyTimes_.Snapshot = laps.Lap();
                historyBefore = work.HistoryCount();
                repeatBefore =
                    historyBefore > 0 ? work.HistoryItem(historyBefore)->RepeatCount : -1;
                begun = true;
                // An empty job still counts as begun, so finish reports "No effect was applied."
                if (!job.Run) return;
                tProcessScope process("Applying effect...");
                job.Run(work);
                applyTimes_.Effect = laps.Lap();
            },
            true);
    } catch (const tCancelled&) {
        // A cancel skips finish, so effectPage_ keeps the tab of the previous change and no
        // "applied" status is shown.
        work_->RestoreUndoPoint(std::move(undo));
        if (stock) stock->Restore();
        SetRandomState(generator);
        if (page) page->ApplyFinished();
        // The preview never showed the cancelled work: it shows the restored image already.
        NoteUpdatedPicture();
        ShowStatus("Cancelled", 1000);
        return;
    } catch (...) {
        // Any other failure still settles the preview and pending state, then passes on to the
        // caller's handler.
        finish();
        throw;
    }
    finish();
}

void TMainWnd::actEffectAcceptExecute() {
    if (!work_) return;
    // Accept is run only with an effect pending; the picture and status update either way.
    if (work_->HasSnapshot()) work_->Accept();
    ShowCurrentImage();
    ShowStatus("Effect accepted.", 1000);
}

void TMainWnd::actEffectUndoExecute() {
    if (!work_) return;
    if (work_->HasSnapshot()) work_->Revert();
    ShowCurrentImage();
    ShowStatus("Effect undone.", 1000);
}

void TMainWnd::CompareDown() {
    // Held by the mouse: the earlier picture stays until CompareUp.
    ShowUndoImage();
    compareHeld_ = true;
}

void TMainWnd::CompareUp() {
    // Without a snapshot the preview never changed, so no redraw is needed.
    if (work_ && work_->HasSnapshot()) ShowCurrentImage();
    compareHeld_ = false;
}

void TMainWnd::actEffectCompareExecute() {
    // While the button is held by the mouse, the keyboard Compare would fight over the preview, so
    // it is skipped.
    if (compareHeld_) return;
    btnCompare_->setDown(true);
    ShowUndoImage();
    repaint();
    // The earlier picture stays visible for this pause before the current one returns.
    PauseWithoutInput(300);
    if (work_ && work_->HasSnapshot()) ShowCurrentImage();
    ShowStatus("", 10);
    btnCompare_->setDown(false);
    compareHeld_ = false;
}

void TMainWnd::MainPageControlChange(int index) {
    // Set while the tab is being put back below, so the change signal that setCurrentIndex raises
    // is ignored.
    if (changingTab_) return;
    previousPage_ = activePage_;
    activePage_ = index;
    if (!work_) return;
    // Entering the Stock tab with an effect pending forces a choice; Cancel moves the tabs back to
    // where they were.
    if (index == tpStock && work_->HasSnapshot()) {
        if (!AcceptOrRejectPending(kAcceptOrRejectBlend)) {
            changingTab_ = true;
            pageControl_->setCurrentIndex(previousPage_);
            changingTab_ = false;
            activePage_ = previousPage_;
            return;
        }
    }
    // Checked on the live index, since an accept or reject may have run in between.
    if (pageControl_->currentIndex() == tpStock)
        static_cast<TPageStock*>(pages_[tpStock])->UpdateStockSpin();
}

bool TMainWnd::ConfirmDiscardEffect() {
    // Nothing pending means nothing to lose, so callers may go on.
    if (!work_ || !work_->HasSnapshot()) return true;
    if (Ask(this, "Current effect will be lost. Do you want to continue?") != tAnswer::Yes)
        return false;
    repaint();
    work_->Revert();
    ShowCurrentImage();
    repaint();
    return true;
}

void TMainWnd::UpdateEffectActions() {
    // The magnifier can be closed by its own button, also while no image is open.
    QAction* magnifier = acts_.Magnifier;
    // Synced before the image check, since the magnifier can be closed while no image is open.
    const bool magnifierShown = magnifier_ && magnifier_->isVisible();
    if (magnifier->isChecked() != magnifierShown) magnifier->setChecked(magnifierShown);
    if (!work_) return;
    // Only real changes are made, so actions that are already right are left untouched.
    auto set = [](QAction* a, bool enabled) {
        if (a->isEnabled() != enabled) a->setEnabled(enabled);
    };
    const bool pending = work_->HasSnapshot();
    set(acts_.EffectCompare, pending);
    set(acts_.EffectUndo, pending);
    set(acts_.EffectAccept, pending);
    btnCompare_->setEnabled(pending);
    btnUndo_->setEnabled(pending);
    btnAccept_->setEnabled(pending);
    SetPendingLook(previewHeader_, pending);

    const int active = pageControl_->currentIndex();
    auto* presets = static_cast<TPagePresets*>(pages_[tpPresets]);
    // Testing all presets needs both the Presets tab and a folder selected in its tree.
    const bool testable = active == tpPresets && presets->FolderSelected();
    set(acts_.EffectTestAll, testable);
    presets->SetTestEnabled(testable);

    // The index is -1 while the tab widget has no current tab.
    TEffectPage* page = active >= 0 ? pages_[static_cast<size_t>(active)] : nullptr;
    const bool canApply = page && page->ApplyEnabled();
    set(acts_.EffectApply, canApply);
    btnApply_->setEnabled(canApply);

    static_cast<TPageStock*>(pages_[tpStock])->UpdateVisibility();
}

} // namespace lmd
