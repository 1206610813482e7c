// The gallery: every preset of a folder as a thumbnail of the picture with the preset applied,
// its name below, in tree order. Thumbnails arrive as they are ready; a preset that gives none
// shows a marked tile. A click picks the preset, a double click applies it, Escape leaves.
#pragma once

#include <QHash>
#include <QListWidget>
#include <QStringList>

namespace lmd {

class TPresetGallery : public QListWidget {
    Q_OBJECT
public:
    explicit TPresetGallery(QWidget* parent = nullptr);

    // Replaces the tiles by one per preset, waiting for its thumbnail.
    void SetPresets(const QStringList& paths, const QStringList& names);
    void SetThumbnail(const QString& path, const QImage& image);
    void SetFailed(const QString& path, const QString& reason);
    QStringList Paths() const;
    // Whether the preset's tile shows its thumbnail yet.
    bool HasThumbnail(const QString& path) const;
    bool IsFailed(const QString& path) const;

signals:
    void presetClicked(const QString& path);
    void presetActivated(const QString& path);
    void leaveRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QListWidgetItem* ItemOf(const QString& path) const;
    QHash<QString, QListWidgetItem*> items_;
};

} // namespace lmd
