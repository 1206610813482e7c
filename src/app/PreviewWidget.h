// The preview: shows the picture inside a sunken border, fitted to its area by default (never
// enlarged past 100 %) and centred; zoomed about the pointer with the wheel up to 800 %,
// drawn from the full-size picture at 100 % and above, and panned with the middle button or
// Space and a drag. In split view the picture before the pending effect shows left of a
// divider that follows a drag, the result right of it. A quick look can stand in for the
// picture. A left drag that starts on the picture is reported so the window can drag the
// result out as a file.
#pragma once

#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <functional>

namespace lmd {

class tBitmap24;
class tChannelImage;

class TPreviewWidget : public QFrame {
    Q_OBJECT
public:
    explicit TPreviewWidget(QWidget* parent = nullptr);
    // The longest side kept for display; larger images are reduced once when set.
    static constexpr int kMaxDisplaySide = 2560;
    static constexpr double kMaxZoom = 8.0;
    // The display copy of channels as a bitmap (reduced in parallel first when larger than
    // kMaxDisplaySide, so only that much becomes bytes); the size of the picture it stands for.
    static QSize DisplayBitmap(const tChannelImage& image, tBitmap24& bitmap);
    // A bitmap as the screen draws it, reduced to kMaxDisplaySide when larger.
    static QImage DisplayCopy(const tBitmap24& bitmap);

    // The picture, and the picture before the pending effect (for split view; empty: none).
    // `sourceSize` is the size of the picture the bitmap stands for when it is a reduced copy
    // already (empty: the bitmap's own size).
    void SetBitmap(const tBitmap24& bitmap, QSize sourceSize = {});
    void SetBeforeBitmap(const tBitmap24* bitmap);
    void Clear();
    // The full-size pixels of a rectangle of the picture (or of the picture before), for zoom
    // at and above the display copy's own scale. Without a source the display copy is used.
    using tRegionSource = std::function<QImage(const QRect& source, bool before)>;
    void SetRegionSource(tRegionSource source) { regionSource_ = std::move(source); }

    // The picture shown (reduced when the image is larger than kMaxDisplaySide).
    const QImage& Image() const { return image_; }
    QSize SourceSize() const { return sourceSize_; }
    // The rectangle the whole picture covers at the current zoom, in widget coordinates.
    QRect ImageRect() const;

    // ---- zoom: the factor is screen pixels per picture pixel
    double Zoom() const;
    bool Fitted() const { return fitted_; }
    double FitZoom() const;
    void FitToWindow();
    // Zooms about `anchor` (widget coordinates; the centre when null) to `zoom`, limited to
    // the fitted size (or 100 % when that is larger) and 800 %.
    void SetZoom(double zoom, QPointF anchor = QPointF(-1, -1));
    void ZoomIn(QPointF anchor = QPointF(-1, -1));
    void ZoomOut(QPointF anchor = QPointF(-1, -1));

    // ---- split view
    void SetSplit(bool on);
    bool Split() const { return split_; }
    // The divider's place as a fraction of the picture area's width.
    double SplitPosition() const { return splitPosition_; }
    void SetSplitPosition(double fraction);
    int DividerX() const;

    // ---- a quick look in place of the picture, fitted like it
    void SetOverride(const QImage& image);
    void ClearOverride();
    bool HasOverride() const { return !override_.isNull(); }
    const QImage& Override() const { return override_; }

signals:
    void dragStarted();
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    enum class tDrag { None, Out, Pan, Divider };
    void PaintPicture(QPainter& painter, const QImage& display, bool before, const QRect& clip);
    void ClampPan();

    QImage image_, before_, override_;
    QSize sourceSize_;
    tRegionSource regionSource_;
    bool fitted_ = true;
    double zoom_ = 1.0;
    QPointF origin_; // widget position of the picture's top-left corner when zoomed
    bool split_ = false;
    double splitPosition_ = 0.5;
    tDrag drag_ = tDrag::None;
    QPoint pressPos_;
    QPointF pressOrigin_;
    bool spaceHeld_ = false;
};

} // namespace lmd
