// The working image: the document being edited, an undo snapshot taken before the current
// effect, and the history of invocations applied so far. Also the processing runner that
// executes invocation lines and presets on it.
#pragma once

#include "../image/CameraData.h"
#include "../image/ImageFile.h"
#include "../image/uBitmap.h"
#include "Preset.h"
#include "uEffect.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lmd {

// While set, the runner's status caption tells the user that Escape cancels (preset test).
void SetBatchRunning(bool running);
bool BatchRunning();

class tWorkImage {
public:
    // Replaces everything by the image read from the file, with its camera data; throws on
    // any failure. Damage the decoder worked around is listed in LoadWarnings.
    void LoadFromFile(const std::filesystem::path& fileName);
    // Writes the image with its camera data (see WriteImageFile). Throws on failure.
    void SaveToFile(const std::filesystem::path& fileName, const tSaveOptions& options) const;
    void SaveToFile(const std::filesystem::path& fileName, int jpegQuality,
                    bool pfmAllowed = false) const;
    // Starts from an image already in memory (tests, the command-line tool), without camera
    // data.
    void SetImage(std::unique_ptr<tChannelImage> image);

    // The EXIF, XMP and colour profile of the file the image came from.
    const tCameraData& CameraData() const { return camera_; }
    void SetCameraData(tCameraData camera) { camera_ = std::move(camera); }
    // One line for each problem the last LoadFromFile worked around.
    const std::vector<std::string>& LoadWarnings() const { return loadWarnings_; }

    void DrawTo(tBitmap24& bitmap) const;
    void DrawSnapshotTo(tBitmap24& bitmap) const;

    // Takes the snapshot of the image before an effect. A cancel request while it is being
    // taken (a long run's first step) throws tCancelled with nothing changed.
    void BeginEffect();
    void Revert();
    void Accept();
    void Flatten();
    bool HasSnapshot() const { return snapshot_ != nullptr; }

    bool HasImage() const { return image_ != nullptr; }
    tChannelImage* Image() { return image_.get(); }
    const tChannelImage* Image() const { return image_.get(); }
    const tChannelImage* Snapshot() const { return snapshot_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }

    bool HasHistory() const { return history_.Count() > 0; }
    int HistoryCount() const { return history_.Count(); }
    const tEffect* HistoryItem(int n) const { return history_.Get(n); }

    // Runs one parsed invocation RepeatCount times, limits every value to -100 ... 100 and
    // records it in the history (merged into an equal last entry). The caller keeps the
    // invocation.
    void Apply(const tEffect& invocation);
    // Parses and applies one line; false (and nothing run) when the line does not parse.
    bool ApplyLine(std::string_view line);
    // Runs every line of a preset; below mix 1 the result is mixed back towards the image
    // before the preset through the stock.
    void ApplyPreset(const tPresetFile& preset, float mix);

    // What a command that may be cancelled puts back: the image with its pending effect and
    // the history. Taken before the command changes anything; with rejectPending a pending
    // effect is rejected at once (as Apply does): its result is kept aside and the image
    // before it becomes the image again, neither copied.
    struct tUndoPoint {
        std::vector<std::unique_ptr<tEffect>> History;
        int SavedCount = 0;
        int32_t SavedRepeat = 0;
        bool HadSnapshot = false;
        std::unique_ptr<tChannelImage> PendingResult; // when a pending effect was rejected
    };
    std::unique_ptr<tUndoPoint> TakeUndoPoint(bool rejectPending);
    // Returns to the state of the undo point: every value, the pending state and the history.
    // Valid when the command changed the image only through one effect of its own, begun
    // with BeginEffect (whose snapshot holds the image as the command found it).
    void RestoreUndoPoint(std::unique_ptr<tUndoPoint> point);

private:
    std::unique_ptr<tChannelImage> image_;
    std::unique_ptr<tChannelImage> snapshot_;
    // Planes of an image no longer needed (a dropped snapshot or result), kept for the next
    // snapshot: writing over them costs a copy, fresh planes also the kernel's page faults.
    std::unique_ptr<tChannelImage> spare_;
    int width_ = 0;
    int height_ = 0;
    tObjList<tEffect> history_;
    int savedCount_ = 0;
    int32_t savedRepeat_ = 0;
    tCameraData camera_;
    std::vector<std::string> loadWarnings_;
};

} // namespace lmd
