#include "uImage.h"

#include "../engine/uStock.h"
#include "../foundation/uFiles.h"
#include "../foundation/uParallel.h"
#include "../foundation/uProgress.h"
#include "../foundation/uStatus.h"
#include "uCodecs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace lmd {

namespace {
bool g_batchRunning = false;

std::string LowerExtension(const std::filesystem::path& fileName) {
    std::string ext = fileName.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}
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
// most of the cost). A cancel request stops it: tCancelled, and nothing was changed.
std::unique_ptr<tChannelImage> CopyImage(const tChannelImage& source) {
    auto copy =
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

tSaveFormat SaveFormatFor(const std::filesystem::path& fileName, bool pfmAllowed) {
    const std::string ext = LowerExtension(fileName);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif")
        return tSaveFormat::Jpeg;
    if (ext == ".png") return tSaveFormat::Png;
    if (ext == ".tif" || ext == ".tiff") return tSaveFormat::Tiff;
    if (ext == ".webp") return tSaveFormat::Webp;
    if (pfmAllowed && ext == ".pfm") return tSaveFormat::Pfm;
    return tSaveFormat::Bmp;
}

bool CarriesCameraData(tSaveFormat format) {
    return format == tSaveFormat::Jpeg || format == tSaveFormat::Png ||
           format == tSaveFormat::Tiff || format == tSaveFormat::Webp;
}

void tWorkImage::SetImage(std::unique_ptr<tChannelImage> image) {
    snapshot_.reset();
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
    const tFileBytes file = ReadRegularFile(fileName, kMaxImageFileBytes);
    const char* bytes = reinterpret_cast<const char*>(file.Data.get());
    auto image = std::make_unique<tChannelImage>();
    tDecodeInfo info;
    if (DetectImageFormat(std::string(bytes, std::min<size_t>(file.Size, 16))) == tImageFormat::Pfm)
        ReadPfm(std::string(bytes, file.Size), *image);
    else
        DecodeImageMemory(file.Data.get(), file.Size, *image, &info);
    SetImage(std::move(image));
    camera_ = std::move(info.Camera);
    loadWarnings_ = std::move(info.Warnings);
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
    const tSaveFormat format = SaveFormatFor(fileName, options.AllowPfm);
    tCameraData camera;
    if (CarriesCameraData(format) && !camera_.Empty())
        camera =
            CameraDataForWriting(camera_, width_, height_, options.KeepExifXmp, options.Warnings);
    if (format == tSaveFormat::Jpeg) {
        // A JPEG marker segment holds at most 65533 bytes, signatures included.
        const auto dropIfLonger = [&](std::string& block, size_t limit, const char* what) {
            if (block.size() <= limit) return;
            block.clear();
            if (options.Warnings)
                options.Warnings->push_back(std::string(what) +
                                            " too large for a JPEG file: dropped");
        };
        dropIfLonger(camera.Exif, 65533 - 6, "EXIF data");
        dropIfLonger(camera.Xmp, 65533 - 29, "XMP data");
    }
    const tCameraData* embed = camera.Empty() ? nullptr : &camera;
    tAtomicFile file(fileName);
    switch (format) {
    case tSaveFormat::Pfm:
        WritePfm(*image_, file.Stream());
        break;
    case tSaveFormat::Jpeg:
        // Straight from the planes, a strip of rows at a time.
        EncodeJpeg(*image_, options.Quality, file.Stream(), embed);
        break;
    default: {
        tBitmap24 bitmap;
        DrawTo(bitmap);
        if (format == tSaveFormat::Png)
            EncodePng(bitmap, file.Stream(), embed);
        else if (format == tSaveFormat::Tiff)
            EncodeTiff(bitmap, file.Stream(), embed);
        else if (format == tSaveFormat::Webp)
            EncodeWebp(bitmap, options.Quality, file.Stream(), embed);
        else
            EncodeBmp(bitmap, file.Stream());
        break;
    }
    }
    // A save cancelled while it was being written leaves the target as it was.
    ThrowIfCancelled();
    file.Commit();
}

void tWorkImage::DrawTo(tBitmap24& bitmap) const {
    if (image_) image_->SaveToBitmap(bitmap);
}

void tWorkImage::DrawSnapshotTo(tBitmap24& bitmap) const {
    if (snapshot_) snapshot_->SaveToBitmap(bitmap);
}

void tWorkImage::BeginEffect() {
    snapshot_.reset();
    if (!image_) return;
    snapshot_ = CopyImage(*image_);
    savedCount_ = history_.Count();
    if (history_.Count() > 0) savedRepeat_ = history_.Last()->RepeatCount;
}

void tWorkImage::Revert() {
    if (!snapshot_) return;
    // The snapshot is dropped anyway: it becomes the image instead of being copied into it.
    image_ = std::move(snapshot_);
    history_.SetCount(savedCount_);
    if (history_.Count() > 0) history_.Last()->RepeatCount = savedRepeat_;
}

void tWorkImage::Accept() {
    snapshot_.reset();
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
        // The pending result is kept aside, not copied; the image returns to the state
        // before the effect as Revert would return it.
        auto copy = CopyImage(*snapshot_);
        point->Image = std::move(image_);
        point->Snapshot = std::move(snapshot_);
        image_ = std::move(copy);
        history_.SetCount(savedCount_);
        if (history_.Count() > 0) history_.Last()->RepeatCount = savedRepeat_;
        savedCount_ = 0;
        savedRepeat_ = 0;
    }
    return point;
}

void tWorkImage::RestoreUndoPoint(std::unique_ptr<tUndoPoint> point) {
    if (!point) return;
    if (point->Image) {
        image_ = std::move(point->Image);
        snapshot_ = std::move(point->Snapshot);
    } else {
        // The command began its own effect (or ran lines) on the image as it was: the
        // snapshot taken then, or the image itself when no effect was begun, is put back.
        if (snapshot_ && !point->HadSnapshot) image_ = std::move(snapshot_);
    }
    history_.Clear();
    for (auto& entry : point->History) history_.Add(std::move(entry));
    savedCount_ = point->SavedCount;
    savedRepeat_ = point->SavedRepeat;
    width_ = image_ ? image_->Width() : 0;
    height_ = image_ ? image_->Height() : 0;
}

} // namespace lmd
