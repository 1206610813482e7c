/*
 * Runs preset previews on a private thread pool and delivers results back to the service's thread
 * through queued calls. Each request becomes a tTask holding the loaded preset, a shared reduced
 * copy of the picture, a generator state and a stop flag shared by its batch; cancelling sets the
 * current flag and swaps in a fresh one, so tasks already queued see theirs set while later ones
 * do not. Quick looks also carry a generation number, and only the newest is emitted. Computed
 * thumbnails go into a byte-bounded cache keyed by path, file size and modification time.
 */
#include "PreviewService.h"

#include "PreviewWidget.h"
#include "QtText.h"

#include "engine/Preset.h"
#include "engine/Preview.h"
#include "foundation/Parallel.h"
#include "foundation/Random.h"
#include "image/Reduce.h"
#include "image/uBitmap.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <cmath>

namespace lmd {

// Everything a pool job reads while it runs; Preset and Picture are shared, so the service may
// drop its own references without freeing them under a running job.
struct TPreviewService::tTask {
    QString Path;
    std::shared_ptr<const tPresetFile> Preset;
    std::shared_ptr<const tChannelImage> Picture;
    float Mix = 1.0f;
    uint32_t Generator = 0;
    // Shared by every task of one request batch and set once to cancel them all.
    std::shared_ptr<std::atomic<bool>> Stop;
    int Threads = 1;
    bool QuickLook = false;
    // Compared with quickGeneration_ when the result arrives.
    int Generation = 0;
};

namespace {

// Goes through a 24-bit bitmap and DisplayCopy, so the result is limited to the display copy's
// size.
QImage ToQImage(const tChannelImage& image) {
    tBitmap24 bitmap;
    image.SaveToBitmap(bitmap);
    return TPreviewWidget::DisplayCopy(bitmap);
}

// Why a preset gives no preview, in a few words.
QString LoadFailure(int result) {
    switch (result) {
    case prNotPreset:
        return QStringLiteral("not a preset file");
    case prReadFailed:
        return QStringLiteral("the file cannot be read");
    default:
        return QStringLiteral("a line of the preset does not parse");
    }
}

} // namespace

TPreviewService::TPreviewService(QObject* parent)
    : QObject(parent), cache_(kCacheBytes), pool_(new QThreadPool(this)),
      threads_(std::max(1, ParallelThreadLimit())) {
    // The pool runs one job per ideal thread, while threads_ keeps the parallel limit in force
    // when the service was made, for quick looks.
    pool_->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // Previews give way to the user's own work.
    pool_->setThreadPriority(QThread::LowPriority);
    // Both flags exist from the start, so each Cancel call always has a current flag to set.
    quickStop_ = std::make_shared<std::atomic<bool>>(false);
    thumbStop_ = std::make_shared<std::atomic<bool>>(false);
}

TPreviewService::~TPreviewService() {
    StopAll();
}

void TPreviewService::PictureChanged() {
    // Running tasks hold their own shared pointers, so releasing the copies below does not free
    // pictures still in use.
    CancelQuickLook();
    CancelThumbnails();
    quickCopy_.reset();
    thumbCopy_.reset();
    // The cache key carries nothing of the picture, so thumbnails of the old one must go.
    cache_.clear();
}

std::shared_ptr<const tChannelImage> TPreviewService::SmallCopy(QSize limit, bool quickLook) {
    const tChannelImage* picture = source_ ? source_() : nullptr;
    if (!picture) return nullptr;
    if (quickLook) {
        // The size the preview shows, at most about a megapixel.
        const double pixels = static_cast<double>(limit.width()) * limit.height();
        // Example: a 1600 by 1200 area has 1,920,000 pixels; the factor sqrt(1,048,576 /
        // 1,920,000) is about 0.739, giving 1182 by 887.
        if (pixels > kQuickLookPixels) limit *= std::sqrt(kQuickLookPixels / pixels);
        // Keeps an empty area from asking for a zero-sized copy.
        limit = limit.expandedTo(QSize(1, 1));
        // The reduced copy is reused while the limit stays the same and is rebuilt when it
        // changes.
        if (!quickCopy_ || quickCopyLimit_ != limit) {
            quickCopy_ = ReduceImage(*picture, limit.width(), limit.height());
            quickCopyLimit_ = limit;
        }
        return quickCopy_;
    }
    // The thumbnail copy is made once per picture; limit plays no part here.
    if (!thumbCopy_) thumbCopy_ = ReduceImage(*picture, kThumbnailSide, kThumbnailSide);
    return thumbCopy_;
}

QString TPreviewService::CacheKey(const QString& presetPath) {
    const QFileInfo info(presetPath);
    // Editing a preset changes its size or modification time and with it the key, so an edited
    // preset is computed again instead of served from the cache.
    return presetPath + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

void TPreviewService::Start(const std::shared_ptr<tTask>& task) {
    pool_->start([this, task] {
        // A task cancelled while still queued does no work.
        if (task->Stop->load()) return;
        // Set on this pool thread for this job; thumbnails pass 1.
        SetParallelThreadLimit(task->Threads);
        const tPreview preview = RenderPresetPreview(*task->Picture, *task->Preset, task->Mix,
                                                     task->Generator, *task->Stop);
        // The renderer watches the stop flag and may end early; either way nothing is delivered.
        if (preview.Cancelled || task->Stop->load()) return;
        QImage image = preview.Image ? ToQImage(*preview.Image) : QImage();
        const QString reason = FromUtf8(preview.Error);
        // The result is handed to this object's thread, so the cache and the signals are touched
        // only there.
        QMetaObject::invokeMethod(
            this,
            [this, task, image, reason] {
                // Checked again, since a cancel may come while the call waits in the queue.
                if (task->Stop->load()) return; // no longer wanted
                if (task->QuickLook) {
                    // A quick look older than the latest request is dropped.
                    if (task->Generation != quickGeneration_) return;
                    if (image.isNull())
                        emit quickLookFailed(task->Path, reason);
                    else
                        emit quickLookReady(task->Path, image);
                    return;
                }
                if (image.isNull()) {
                    emit thumbnailFailed(task->Path, reason);
                    return;
                }
                // The cache takes ownership, counting the image's bytes against kCacheBytes.
                cache_.insert(CacheKey(task->Path), new QImage(image),
                              static_cast<int>(image.sizeInBytes()));
                emit thumbnailReady(task->Path, image);
            },
            Qt::QueuedConnection);
    });
}

std::shared_ptr<TPreviewService::tTask> TPreviewService::NewTask(const QString& presetPath,
                                                                 QString& failure) {
    auto preset = std::make_shared<tPresetFile>();
    // The preset is read on the calling thread, so a file that does not read is reported at once.
    const int result = preset->LoadFromFile(ToUtf8(presetPath));
    if (result != prOk) {
        failure = LoadFailure(result);
        return nullptr;
    }
    auto task = std::make_shared<tTask>();
    task->Path = presetPath;
    task->Preset = std::move(preset);
    return task;
}

void TPreviewService::RequestQuickLook(const QString& presetPath, float mix, QSize area) {
    CancelQuickLook();
    QString failure;
    auto task = NewTask(presetPath, failure);
    if (!task) {
        emit quickLookFailed(presetPath, failure);
        return;
    }
    task->Picture = SmallCopy(area, true);
    // Without a picture nothing is started or emitted.
    if (!task->Picture) return;
    task->Mix = mix;
    // A snapshot of the generator's state, so the preview leaves the program's own sequence
    // untouched.
    task->Generator = RandomState();
    task->Stop = quickStop_;
    task->Threads = threads_;
    task->QuickLook = true;
    task->Generation = ++quickGeneration_;
    Start(task);
}

void TPreviewService::CancelQuickLook() {
    quickStop_->store(true);
    quickStop_ = std::make_shared<std::atomic<bool>>(false);
    ++quickGeneration_;
}

void TPreviewService::RequestThumbnails(const QStringList& presetPaths) {
    CancelThumbnails();
    for (const QString& path : presetPaths) {
        // Cached thumbnails are emitted at once, before any computed one.
        if (const QImage* cached = cache_.object(CacheKey(path))) {
            emit thumbnailReady(path, *cached);
            continue;
        }
        QString failure;
        auto task = NewTask(path, failure);
        if (!task) {
            emit thumbnailFailed(path, failure);
            continue;
        }
        task->Picture = SmallCopy({}, false);
        if (!task->Picture) return;
        task->Generator = RandomState();
        task->Stop = thumbStop_;
        task->Threads = 1; // the pool's threads share the cores
        Start(task);
    }
}

void TPreviewService::CancelThumbnails() {
    thumbStop_->store(true);
    thumbStop_ = std::make_shared<std::atomic<bool>>(false);
}

void TPreviewService::StopAll() {
    CancelQuickLook();
    CancelThumbnails();
    // The flags are set first so running renders end early; clear drops queued jobs and
    // waitForDone blocks until running ones return.
    pool_->clear();
    pool_->waitForDone();
}

} // namespace lmd
