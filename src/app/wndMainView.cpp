// What the preview shows: the quick look of the selected preset, the gallery, the split view
// and the zoom, with their commands in the View menu.
#include "wndMain.h"

#include "EffectPage.h"
#include "PresetGallery.h"
#include "PreviewService.h"
#include "PreviewWidget.h"
#include "QtText.h"
#include "pages/PagePresets.h"

#include "engine/PresetReport.h"
#include "image/uBitmap.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

namespace lmd {

namespace {

// Shown as the tooltip of the preview header while a quick look is up, and of the gallery, since
// both are computed on a reduced copy of the picture rather than on the picture itself.
const char* kReducedCopyNote =
    "Computed on a reduced copy of the photo: effects measured in pixels (blur radius, star "
    "size, frame width) look stronger here than on the full image.";

} // namespace

// Gallery and Split view work as toggles: each press reads the current state and asks for its
// opposite, and ShowGallery and SetSplitView then set the check marks to match. The other actions
// act on the preview widget directly.
void TMainWnd::CreateViewActions() {
    acts_.ViewGallery = MakeAction("actViewGallery", "&Gallery", QKeySequence("Ctrl+G"),
                                   [](TMainWnd& w) { w.ShowGallery(!w.GalleryShown()); });
    acts_.ViewGallery->setCheckable(true);
    acts_.ViewGallery->setStatusTip("Show every preset of the folder as a thumbnail of the photo.");
    acts_.ViewSplit = MakeAction("actViewSplit", "&Split view", QKeySequence("Ctrl+D"),
                                 [](TMainWnd& w) { w.SetSplitView(!w.SplitView()); });
    acts_.ViewSplit->setCheckable(true);
    acts_.ViewSplit->setStatusTip(
        "Show the image before the effect left of a divider, the result right.");
    acts_.ViewFit = MakeAction("actViewFit", "&Fit", QKeySequence("Ctrl+0"),
                               [](TMainWnd& w) { w.preview_->FitToWindow(); });
    acts_.View100 = MakeAction("actView100", "&100 %", QKeySequence("Ctrl+1"),
                               [](TMainWnd& w) { w.preview_->SetZoom(1.0); });
    acts_.ViewZoomIn = MakeAction("actViewZoomIn", "Zoom &in", QKeySequence("Ctrl++"),
                                  [](TMainWnd& w) { w.preview_->ZoomIn(); });
    // setShortcuts replaces the whole list, so Ctrl++ is given again here; Ctrl+= lets zoom in
    // work without Shift on keyboards where + shares the = key.
    acts_.ViewZoomIn->setShortcuts({QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")});
    acts_.ViewZoomOut = MakeAction("actViewZoomOut", "Zoom &out", QKeySequence("Ctrl+-"),
                                   [](TMainWnd& w) { w.preview_->ZoomOut(); });
}

// Converts a rectangle of the work picture to RGB32 for the preview widget, which asks for it
// through the region source set in ConnectPreviews. When before is true it reads the snapshot,
// which gives the split view its left side. It returns a null image when there is no document,
// while a job runs, when fewer than three channels exist, or when the rectangle lies wholly
// outside the picture.
QImage TMainWnd::PictureRegion(const QRect& source, bool before) const {
    // The picture may be changing on the worker thread: the display copy serves meanwhile.
    if (!work_ || jobRunning_) return {};
    const tChannelImage* image = before ? work_->Snapshot() : work_->Image();
    if (!image || image->ChannelCount() < 3) return {};
    const QRect r = source.intersected(QRect(0, 0, image->Width(), image->Height()));
    if (r.isEmpty()) return {};
    QImage out(r.size(), QImage::Format_RGB32);
    // Channel indices 1 to 3 are read as red, green and blue.
    const float* red = image->Channel(1);
    const float* green = image->Channel(2);
    const float* blue = image->Channel(3);
    for (int y = 0; y < r.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Each plane is stored row by row with a stride of Width(). For example, with r at (10, 5)
        // in a picture 100 wide, the first row starts at 5 * 100 + 10 = 510. The cast to size_t
        // comes before the multiply, so large pictures do not overflow int.
        const size_t row = static_cast<size_t>(r.y() + y) * image->Width() + r.x();
        for (int x = 0; x < r.width(); ++x)
            line[x] = qRgb(ChannelToByte(red[row + x]), ChannelToByte(green[row + x]),
                           ChannelToByte(blue[row + x]));
    }
    return out;
}

// Builds a key from the picture's pointer, size, history and snapshot state, and compares it with
// the key seen last. Only a change drops the quick look, tells the preview service and refreshes a
// visible gallery, so calling this after every command costs little. Without a document the key
// stays default, so closing a document counts as one change.
void TMainWnd::NoteUpdatedPicture() {
    tPictureKey key;
    if (work_) {
        key.image = work_->Image();
        key.width = work_->Width();
        key.height = work_->Height();
        key.history = work_->HistoryCount();
        // History items are numbered from 1, so the last one sits at the count. Its repeat count
        // catches a change to that item even when the number of items stays the same.
        key.lastRepeat = key.history > 0 ? work_->HistoryItem(key.history)->RepeatCount : 0;
        key.pending = work_->HasSnapshot();
    }
    if (key == pictureKey_) return;
    pictureKey_ = key;
    // Any change of the picture drops what was computed from the old one.
    ClearQuickLook();
    previews_->PictureChanged();
    if (GalleryShown()) RefreshGallery();
}

// Remembers the path so that results for any other preset, which arrive later, can be told apart
// and dropped in ConnectPreviews. The request is sized to the preview's content area.
void TMainWnd::RequestQuickLook(const QString& presetPath, float mix) {
    if (!work_ || GalleryShown()) return;
    quickLookPath_ = presetPath;
    previews_->RequestQuickLook(presetPath, mix, preview_->contentsRect().size());
}

void TMainWnd::ClearQuickLook() {
    // The state is read before clearing. The header is reset only when a quick look was shown or
    // was still being computed.
    const bool shown = QuickLookShown() || !quickLookPath_.isEmpty();
    quickLookPath_.clear();
    previews_->CancelQuickLook();
    preview_->ClearOverride();
    if (shown) {
        previewHeader_->setText("Preview:");
        previewHeader_->setToolTip(QString());
    }
}

bool TMainWnd::QuickLookShown() const {
    return preview_->HasOverride();
}

bool TMainWnd::GalleryShown() const {
    return viewStack_->currentWidget() == gallery_;
}

// The check marks are set before the early return, so the menu action and the toolbar button agree
// whichever one was pressed. Showing the gallery drops the quick look; hiding it cancels
// thumbnails still pending.
void TMainWnd::ShowGallery(bool on) {
    acts_.ViewGallery->setChecked(on);
    if (auto* button = findChild<QToolButton*>("sButtonGallery")) button->setChecked(on);
    if (on == GalleryShown()) return;
    if (on) {
        ClearQuickLook();
        viewStack_->setCurrentWidget(gallery_);
        RefreshGallery();
        gallery_->setFocus(Qt::OtherFocusReason);
    } else {
        previews_->CancelThumbnails();
        viewStack_->setCurrentWidget(preview_);
    }
    ScheduleUpdate();
}

// Picks the folder to show: the selection itself if it is a folder, otherwise its parent. For
// example, "warm/a.preset" gives "warm". An empty selection makes path() return ".", which falls
// back to the presets root. Without a document the lists stay empty and the gallery is emptied.
void TMainWnd::RefreshGallery() {
    if (!GalleryShown()) return;
    auto* presets = static_cast<TPagePresets*>(pages_[tpPresets]);
    QString folder = presets->SelectedPresetPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QFileInfo(folder).path();
    if (folder.isEmpty() || folder == ".") folder = presets->PresetsRoot();
    QStringList paths, names;
    if (work_)
        WalkPresetTree(ToUtf8(folder), nullptr, [&](const std::filesystem::path& file) {
            paths << FromUtf8(file.string());
            names << FromUtf8(PresetDisplayName(file));
        });
    // When the list of paths matches what is shown, the tiles and their thumbnails are kept, and
    // no new thumbnail request is made.
    if (paths == gallery_->Paths()) return; // the same folder: the tiles stay
    gallery_->SetPresets(paths, names);
    previews_->RequestThumbnails(paths);
}

void TMainWnd::SetSplitView(bool on) {
    splitView_ = on;
    acts_.ViewSplit->setChecked(on);
    if (btnSplit_->isChecked() != on) btnSplit_->setChecked(on);
    preview_->SetSplit(on);
    ShowCurrentImage();
}

void TMainWnd::UpdateZoomLabel() {
    if (!work_) {
        zoomLabel_->clear();
        return;
    }
    // For example, a zoom of 1.234 rounds to 123 and shows "123 %", or "Fit (123 %)" when the
    // preview is fitted to the window.
    const int percent = static_cast<int>(std::lround(preview_->Zoom() * 100.0));
    zoomLabel_->setText(preview_->Fitted() ? QString("Fit (%1 %)").arg(percent)
                                           : QString("%1 %").arg(percent));
}

void TMainWnd::ConnectPreviews() {
    connect(previews_, &TPreviewService::quickLookReady, this,
            [this](const QString& path, const QImage& image) {
                // A result for a preset other than the one last requested is stale and ignored. So
                // is any result that arrives while the gallery covers the preview.
                if (path != quickLookPath_ || GalleryShown()) return;
                preview_->SetOverride(image);
                previewHeader_->setText("Preview: " + FromUtf8(PresetDisplayName(ToUtf8(path))) +
                                        " \u2014 quick look");
                previewHeader_->setToolTip(kReducedCopyNote);
            });
    connect(previews_, &TPreviewService::quickLookFailed, this,
            [this](const QString& path, const QString& reason) {
                if (path != quickLookPath_) return;
                preview_->ClearOverride();
                previewHeader_->setText("No preview: " + reason);
                previewHeader_->setToolTip(QString());
            });
    connect(previews_, &TPreviewService::thumbnailReady, gallery_, &TPresetGallery::SetThumbnail);
    connect(previews_, &TPreviewService::thumbnailFailed, gallery_, &TPresetGallery::SetFailed);
    auto* presets = static_cast<TPagePresets*>(pages_[tpPresets]);
    connect(gallery_, &TPresetGallery::presetClicked, this,
            [presets](const QString& path) { presets->SelectPath(path); });
    connect(gallery_, &TPresetGallery::presetActivated, this, [this, presets](const QString& path) {
        // Ignored while a job runs or when the path cannot be selected. Otherwise it switches to
        // the presets page, leaves the gallery and applies the preset if Apply is enabled after
        // the update.
        if (actionsSuspended_ || !presets->SelectPath(path)) return;
        pageControl_->setCurrentIndex(tpPresets);
        ShowGallery(false);
        UpdateEffectActions();
        if (acts_.EffectApply->isEnabled()) acts_.EffectApply->trigger();
    });
    connect(gallery_, &TPresetGallery::leaveRequested, this, [this] { ShowGallery(false); });
    gallery_->setToolTip(kReducedCopyNote);
    connect(preview_, &TPreviewWidget::zoomChanged, this, [this] { UpdateZoomLabel(); });
    // Gives the preview threads no picture while a job may be changing it on the worker thread.
    previews_->SetPictureSource([this]() -> const tChannelImage* {
        return work_ && !jobRunning_ ? work_->Image() : nullptr;
    });
    preview_->SetRegionSource(
        [this](const QRect& source, bool before) { return PictureRegion(source, before); });
}

} // namespace lmd
