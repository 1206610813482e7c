// Background previews of presets: the quick look of the selected preset and the gallery's
// thumbnails, computed on small copies of the picture by a pool of low-priority threads.
// Nothing of the program is touched (see engine/Preview.h): each preview draws from a copy of
// the generator's state as it stands when asked. Results come back on the interface thread as
// signals; a result that is no longer wanted (another preset, another picture) is dropped.
#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

namespace lmd {

class tChannelImage;

class TPreviewService : public QObject {
    Q_OBJECT
public:
    explicit TPreviewService(QObject* parent = nullptr);
    ~TPreviewService() override;

    // Thumbnails fit into a square of this side.
    static constexpr int kThumbnailSide = 256;
    // The quick look is at most about this many pixels.
    static constexpr int kQuickLookPixels = 1 << 20;
    // The thumbnail cache holds at most this many bytes.
    static constexpr int kCacheBytes = 64 << 20;

    // Where the picture comes from when a small copy is made (on the interface thread, while
    // no command changes it); null while there is none.
    void SetPictureSource(std::function<const tChannelImage*()> source) {
        source_ = std::move(source);
    }
    // The picture changed: every small copy, cached thumbnail and running preview of the old
    // one is dropped.
    void PictureChanged();

    // Computes the quick look of a preset file with the effect percent `mix` (0 ... 1) at the
    // size of `area`; replaces any quick look asked for before.
    void RequestQuickLook(const QString& presetPath, float mix, QSize area);
    void CancelQuickLook();

    // Thumbnails of these preset files, each reported as it is ready (in order of request
    // when they are computed; at once when cached).
    void RequestThumbnails(const QStringList& presetPaths);
    void CancelThumbnails();

    // Stops every preview now and waits for the threads to let go (before work that changes the
    // picture runs, and at shut-down).
    void StopAll();

    int CachedThumbnails() const { return cache_.count(); }

signals:
    void quickLookReady(const QString& presetPath, const QImage& image);
    // No quick look: the preset does not parse, or fails on this picture.
    void quickLookFailed(const QString& presetPath, const QString& reason);
    void thumbnailReady(const QString& presetPath, const QImage& image);
    void thumbnailFailed(const QString& presetPath, const QString& reason);

private:
    struct tTask;
    std::shared_ptr<const tChannelImage> SmallCopy(QSize limit, bool quickLook);
    static QString CacheKey(const QString& presetPath);
    void Start(const std::shared_ptr<tTask>& task);
    // A task for the preset file with the preset read; null (and why) when it does not read.
    std::shared_ptr<tTask> NewTask(const QString& presetPath, QString& failure);

    std::function<const tChannelImage*()> source_;
    std::shared_ptr<const tChannelImage> quickCopy_, thumbCopy_;
    QSize quickCopyLimit_;
    std::shared_ptr<std::atomic<bool>> quickStop_, thumbStop_;
    int quickGeneration_ = 0;
    QCache<QString, QImage> cache_;
    QThreadPool* pool_;
    int threads_;
};

} // namespace lmd
