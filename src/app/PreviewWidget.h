// The preview: shows one bitmap inside a sunken border, reduced to fit with its aspect ratio
// kept (never enlarged past 100 %) and centred in its area. A drag that starts on it is
// reported so the window can drag the result out as a file.
#pragma once

#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPoint>

namespace lmd {

class tBitmap24;

class TPreviewWidget : public QFrame {
    Q_OBJECT
public:
    explicit TPreviewWidget(QWidget* parent = nullptr);
    // The longest side kept for display; larger images are reduced once when set.
    static constexpr int kMaxDisplaySide = 2560;

    void SetBitmap(const tBitmap24& bitmap);
    void Clear();
    // The picture shown (reduced when the image is larger than kMaxDisplaySide).
    const QImage& Image() const { return image_; }
    QSize SourceSize() const { return sourceSize_; }
    // The rectangle the image is drawn into, in widget coordinates.
    QRect ImageRect() const;

signals:
    void dragStarted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
    QSize sourceSize_;
    QPixmap scaled_; // cached for the current size
    QPoint pressPos_;
    bool pressed_ = false;
};

} // namespace lmd
