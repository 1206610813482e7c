#include "uImage.h"

#include "../engine/uStock.h"
#include "../foundation/uFiles.h"
#include "../foundation/uParallel.h"
#include "../foundation/uProgress.h"
#include "../foundation/uStatus.h"
#include "uCodecs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace lmd {

namespace {
bool g_batchRunning = false;

std::string LowerExtension(const std::filesystem::path& fileName) {
    std::string ext = fileName.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}
// A whole file in one buffer that is not cleared first (the read fills it), sized from the
// file's length so that the usual image file is read with a single call.
struct tFileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

tFileBytes ReadImageFile(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(FileErrorText("Cannot open", path, errno));
    struct stat st {};
    // One byte more than the length, so that the end of the file is seen without growing.
    size_t capacity = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                          ? static_cast<size_t>(st.st_size) + 1
                          : size_t(1) << 16;
    tFileBytes f;
    try {
        f.data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        for (;;) {
            if (f.size == capacity) {
                auto bigger = std::make_unique_for_overwrite<uint8_t[]>(capacity * 2);
                std::memcpy(bigger.get(), f.data.get(), f.size);
                f.data = std::move(bigger);
                capacity *= 2;
            }
            const ssize_t n = read(fd, f.data.get() + f.size, capacity - f.size);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error(FileErrorText("Cannot read", path, errno));
            }
            f.size += static_cast<size_t>(n);
        }
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
    return f;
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

} // namespace

void SetBatchRunning(bool running) {
    g_batchRunning = running;
}
bool BatchRunning() {
    return g_batchRunning;
}

tSaveFormat SaveFormatFor(const std::filesystem::path& fileName, bool pfmAllowed) {
    const std::string ext = LowerExtension(fileName);
    if (ext == ".jpg") return tSaveFormat::Jpeg;
    if (pfmAllowed && ext == ".pfm") return tSaveFormat::Pfm;
    return tSaveFormat::Bmp;
}

void tWorkImage::SetImage(std::unique_ptr<tChannelImage> image) {
    snapshot_.reset();
    history_.Clear();
    savedCount_ = 0;
    savedRepeat_ = 0;
    image_ = std::move(image);
    width_ = image_ ? image_->Width() : 0;
    height_ = image_ ? image_->Height() : 0;
}

void tWorkImage::LoadFromFile(const std::filesystem::path& fileName) {
    SetImage(nullptr);
    const tFileBytes file = ReadImageFile(fileName);
    const char* bytes = reinterpret_cast<const char*>(file.data.get());
    auto image = std::make_unique<tChannelImage>();
    if (DetectImageFormat(std::string(bytes, std::min<size_t>(file.size, 16))) == tImageFormat::Pfm)
        ReadPfm(std::string(bytes, file.size), *image);
    else
        DecodeImageMemory(file.data.get(), file.size, *image);
    SetImage(std::move(image));
}

void tWorkImage::SaveToFile(const std::filesystem::path& fileName, int jpegQuality,
                            bool pfmAllowed) const {
    if (!image_) throw std::runtime_error("No image to save");
    const tSaveFormat format = SaveFormatFor(fileName, pfmAllowed);
    tAtomicFile file(fileName);
    if (format == tSaveFormat::Pfm) {
        WritePfm(*image_, file.Stream());
    } else if (format == tSaveFormat::Jpeg) {
        // Straight from the planes, a strip of rows at a time.
        EncodeJpeg(*image_, jpegQuality, file.Stream());
    } else {
        tBitmap24 bitmap;
        DrawTo(bitmap);
        EncodeBmp(bitmap, file.Stream());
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
    snapshot_ = std::make_unique<tChannelImage>(width_, height_, image_->ChannelCount());
    snapshot_->CopyFrom(*image_);
    savedCount_ = history_.Count();
    if (history_.Count() > 0) savedRepeat_ = history_.Last()->RepeatCount;
}

void tWorkImage::Revert() {
    if (!snapshot_) return;
    image_->CopyFrom(*snapshot_);
    snapshot_.reset();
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
        const tPerPixelSetup setup = n == 1 ? PerPixelSetup(invocation.Routine) : nullptr;
        ThrowIfCancelled();
        if (n == 1 && IsPerPixel(invocation.Routine)) {
            RunPartsLimited([&](tChannelImage& part) { Run(invocation, part); }, *image_, 100);
        } else if (setup) {
            RunPartsLimited(setup(*image_, invocation.Params), *image_, 100);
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
        point->Image = std::move(image_);
        point->Snapshot = std::move(snapshot_);
        image_ = std::make_unique<tChannelImage>(width_, height_, point->Snapshot->ChannelCount());
        image_->CopyFrom(*point->Snapshot);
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
