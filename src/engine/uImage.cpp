#include "uImage.h"
#include "Invocation.h"

#include "../foundation/Parallel.h"
#include "../foundation/Progress.h"
#include "../foundation/uStatus.h"
#include "Stock.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace lmd {

namespace {
bool g_batchRunning = false;

// Runs a per-pixel step a part of the image at a time and limits each part right after it,
// while the part is still in the cache: one pass over memory instead of two. Every value goes
// through the same steps as with the whole image.
void RunPartsLimited(const tPartStep& step, tChannelImage& image, float limit) {
    constexpr size_t kPart = size_t(1) << 14; // pixels: 64 KB of each channel
    const size_t n = image.PixelCount();
    std::exception_ptr failure;
    std::mutex failureLock;
    ParallelChunks(n, kPart, static_cast<size_t>(image.ChannelCount()), [&](size_t i0, size_t i1) {
        try {
            tChannelImage view;
            view.ViewPixels(image, i0, i1 - i0);
            step(view);
            view.ClampAll(limit);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

// A copy of every value, made by all threads in pieces (the fresh planes' page faults are
// most of the cost, so planes of the same shape that are no longer needed are written over
// instead when given). A cancel request stops it: tCancelled, and nothing was changed.
std::unique_ptr<tChannelImage> CopyImage(const tChannelImage& source,
                                         std::unique_ptr<tChannelImage> reuse = nullptr) {
    std::unique_ptr<tChannelImage> copy = std::move(reuse);
    if (!copy || copy->Width() != source.Width() || copy->Height() != source.Height() ||
        copy->ChannelCount() != source.ChannelCount())
        copy =
            std::make_unique<tChannelImage>(source.Width(), source.Height(), source.ChannelCount());
    constexpr size_t kPiece = size_t(1) << 18;
    const size_t n = source.PixelCount();
    const size_t pieces = (n + kPiece - 1) / kPiece;
    const auto channels = static_cast<size_t>(source.ChannelCount());
    ParallelChunks(pieces * channels, 1, kPiece, [&](size_t k0, size_t k1) {
        for (size_t k = k0; k < k1; ++k) {
            const int c = static_cast<int>(k / pieces) + 1;
            const size_t first = (k % pieces) * kPiece;
            const size_t count = std::min(kPiece, n - first);
            std::memcpy(copy->Channel(c) + first, source.Channel(c) + first, count * sizeof(float));
        }
    });
    ThrowIfCancelled();
    return copy;
}

} // namespace

void SetBatchRunning(bool running) {
    g_batchRunning = running;
}
bool BatchRunning() {
    return g_batchRunning;
}

void tWorkImage::SetImage(std::unique_ptr<tChannelImage> image) {
    snapshot_.reset();
    spare_.reset();
    history_.Clear();
    savedCount_ = 0;
    savedRepeat_ = 0;
    image_ = std::move(image);
    width_ = image_ ? image_->Width() : 0;
    height_ = image_ ? image_->Height() : 0;
    camera_ = {};
    loadWarnings_.clear();
}

void tWorkImage::LoadFromFile(const std::filesystem::path& fileName) {
    SetImage(nullptr);
    tLoadedImage loaded = ReadImageFile(fileName);
    SetImage(std::move(loaded.Image));
    camera_ = std::move(loaded.Camera);
    loadWarnings_ = std::move(loaded.Warnings);
}

void tWorkImage::SaveToFile(const std::filesystem::path& fileName, int jpegQuality,
                            bool pfmAllowed) const {
    tSaveOptions options;
    options.Quality = jpegQuality;
    options.AllowPfm = pfmAllowed;
    SaveToFile(fileName, options);
}

void tWorkImage::SaveToFile(const std::filesystem::path& fileName,
                            const tSaveOptions& options) const {
    if (!image_) throw std::runtime_error("No image to save");
    WriteImageFile(*image_, camera_, fileName, options);
}

void tWorkImage::DrawTo(tBitmap24& bitmap) const {
    if (image_) image_->SaveToBitmap(bitmap);
}

void tWorkImage::DrawSnapshotTo(tBitmap24& bitmap) const {
    if (snapshot_) snapshot_->SaveToBitmap(bitmap);
}

void tWorkImage::BeginEffect() {
    std::unique_ptr<tChannelImage> reuse = snapshot_ ? std::move(snapshot_) : std::move(spare_);
    if (!image_) return;
    snapshot_ = CopyImage(*image_, std::move(reuse));
    savedCount_ = history_.Count();
    if (history_.Count() > 0) savedRepeat_ = history_.Last()->RepeatCount;
}

void tWorkImage::Revert() {
    if (!snapshot_) return;
    // The snapshot is dropped anyway: it becomes the image instead of being copied into it.
    spare_ = std::move(image_);
    image_ = std::move(snapshot_);
    history_.SetCount(savedCount_);
    if (history_.Count() > 0) history_.Last()->RepeatCount = savedRepeat_;
}

void tWorkImage::Accept() {
    if (snapshot_) spare_ = std::move(snapshot_);
    savedCount_ = 0;
    savedRepeat_ = 0;
}

void tWorkImage::Flatten() {
    if (snapshot_) Accept();
    history_.Clear();
}

void tWorkImage::Apply(const tEffect& invocation) {
    if (!image_) return;
    std::string caption = "Processing...";
    if (BatchRunning()) caption += " (Press ESCape to cancel)";
    BeginProcess(caption);
    // Within a longer run (a preset, a tab's lines) the bar goes on from where it stands.
    ReportProgress(0.0);
    const int32_t n = invocation.RepeatCount;
    try {
        const tTouch touch =
            n == 1 && invocation.Entry ? invocation.Entry->Touch : tTouch::WholeImage;
        ThrowIfCancelled();
        if (touch == tTouch::PerPixel) {
            RunPartsLimited([&](tChannelImage& part) { Run(invocation, part); }, *image_, 100);
        } else if (touch == tTouch::MeasureThenPerPixel) {
            RunPartsLimited(MeasureStep(invocation, *image_), *image_, 100);
        } else {
            // Each repeat is its part of the progress; a cancel request is looked at
            // between repeats (and by long routines within them).
            for (int64_t a = 1; a <= n; ++a) {
                const tProgressPart part(a - 1, n);
                Run(invocation, *image_);
                ThrowIfCancelled();
                ReportProgress(1.0);
            }
            image_->ClampAll(100);
        }
        ThrowIfCancelled();
        ReportProgress(1.0);
    } catch (...) {
        EndProcess();
        throw;
    }
    EndProcess();
    tEffect* last = history_.Last();
    if (last && SameInvocation(invocation, *last)) {
        // Wraps instead of overflowing for absurd hand-written repeat counts.
        last->RepeatCount = static_cast<int32_t>(static_cast<uint32_t>(last->RepeatCount) +
                                                 static_cast<uint32_t>(n));
    } else {
        auto copy = CopyInvocation(invocation);
        copy->RepeatCount = n;
        history_.Add(std::move(copy));
    }
}

bool tWorkImage::ApplyLine(std::string_view line) {
    auto invocation = ParseInvocation(line);
    if (!invocation) return false;
    Apply(*invocation);
    return true;
}

void tWorkImage::ApplyPreset(const tPresetFile& preset, float mix) {
    if (!(mix > 0.0f)) return; // 0 (and NaN) apply nothing
    if (mix > 1.0f) mix = 1.0f;
    if (mix < 1.0f && !ApplyLine("SaveToStock,x1")) return;
    const int k = preset.Lines.Count();
    for (int i = 1; i <= k; ++i) {
        const tProgressPart part(i - 1, k);
        Apply(*preset.Lines.Get(i));
    }
    if (mix == 1.0f) return;
    const double rest = 1.0 - static_cast<double>(mix);
    if (!ApplyLine("BlendWithStock,x1,i1,d" + FormatReal(rest))) return;
    ApplyLine("DeleteStockImage,x1");
}

std::unique_ptr<tWorkImage::tUndoPoint> tWorkImage::TakeUndoPoint(bool rejectPending) {
    auto point = std::make_unique<tUndoPoint>();
    for (int n = 1; n <= history_.Count(); ++n) {
        auto copy = CopyInvocation(*history_.Get(n));
        copy->RepeatCount = history_.Get(n)->RepeatCount;
        point->History.push_back(std::move(copy));
    }
    point->SavedCount = savedCount_;
    point->SavedRepeat = savedRepeat_;
    point->HadSnapshot = snapshot_ != nullptr;
    if (rejectPending && snapshot_) {
        // As Revert, but the pending result is kept aside for a restore.
        point->PendingResult = std::move(image_);
        image_ = std::move(snapshot_);
        history_.SetCount(savedCount_);
        if (history_.Count() > 0) history_.Last()->RepeatCount = savedRepeat_;
        savedCount_ = 0;
        savedRepeat_ = 0;
    }
    return point;
}

void tWorkImage::RestoreUndoPoint(std::unique_ptr<tUndoPoint> point) {
    if (!point) return;
    // The image as the command found it: the snapshot of its effect, or the image itself when
    // no effect was begun.
    if (snapshot_ && !(point->HadSnapshot && !point->PendingResult)) {
        spare_ = std::move(image_);
        image_ = std::move(snapshot_);
    }
    if (point->PendingResult) {
        snapshot_ = std::move(image_);
        image_ = std::move(point->PendingResult);
    }
    history_.Clear();
    for (auto& entry : point->History) history_.Add(std::move(entry));
    savedCount_ = point->SavedCount;
    savedRepeat_ = point->SavedRepeat;
    width_ = image_ ? image_->Width() : 0;
    height_ = image_ ? image_->Height() : 0;
}

} // namespace lmd
