#include "uImage.h"

#include "../engine/uStock.h"
#include "../foundation/uFiles.h"
#include "../foundation/uStatus.h"
#include "uCodecs.h"

#include <algorithm>
#include <cctype>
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
    const std::string bytes = ReadFileBytes(fileName);
    auto image = std::make_unique<tChannelImage>();
    if (DetectImageFormat(bytes.substr(0, 16)) == tImageFormat::Pfm) {
        ReadPfm(bytes, *image);
    } else {
        const tBitmap24 bitmap = DecodeBitmapMemory(bytes);
        image->SetSize(bitmap.Width(), bitmap.Height(), 3);
        image->LoadFromBitmap(bitmap);
    }
    SetImage(std::move(image));
}

void tWorkImage::SaveToFile(const std::filesystem::path& fileName, int jpegQuality,
                            bool pfmAllowed) const {
    if (!image_) throw std::runtime_error("No image to save");
    const tSaveFormat format = SaveFormatFor(fileName, pfmAllowed);
    tAtomicFile file(fileName);
    if (format == tSaveFormat::Pfm) {
        WritePfm(*image_, file.Stream());
    } else {
        tBitmap24 bitmap;
        DrawTo(bitmap);
        if (format == tSaveFormat::Jpeg)
            EncodeJpeg(bitmap, jpegQuality, file.Stream());
        else
            EncodeBmp(bitmap, file.Stream());
    }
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
    const int32_t n = invocation.RepeatCount;
    try {
        for (int64_t a = 1; a <= n; ++a) {
            SetProgress(static_cast<int>(a * 255 / n));
            Run(invocation, *image_);
        }
        image_->ClampAll(100);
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
        SetProgress(static_cast<int>(static_cast<int64_t>(i) * 255 / k));
        Apply(*preset.Lines.Get(i));
    }
    if (mix == 1.0f) return;
    const double rest = 1.0 - static_cast<double>(mix);
    if (!ApplyLine("BlendWithStock,x1,i1,d" + FormatReal(rest))) return;
    ApplyLine("DeleteStockImage,x1");
}

} // namespace lmd
