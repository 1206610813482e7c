/*
 * Shows the working picture in a frame, either fitted to the window or at a chosen zoom with a pan
 * origin, and optionally split into before and after halves at a draggable divider. Pictures are
 * held as display copies no larger than kMaxDisplaySide, while sourceSize_ records the full size;
 * ImageRect, zoom and pan are all in full-size pixels. When zoomed finer than the display copy,
 * painting asks regionSource_ for the full-size pixels of the visible part. An override image,
 * while set, replaces everything. A mouse press picks one of pan, divider or outward drag, which
 * mouseMoveEvent then carries out.
 */
#include "PreviewWidget.h"

#include "image/Reduce.h"
#include "image/uBitmap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lmd {

// Reduces into bitmap and returns the full size, for SetBitmap's sourceSize.
QSize TPreviewWidget::DisplayBitmap(const tChannelImage& image, tBitmap24& bitmap) {
    constexpr int limit = kMaxDisplaySide;
    ReduceToBitmap(image, limit, limit, bitmap);
    return QSize(image.Width(), image.Height());
}

namespace {

// Each zoom step multiplies or divides by this.
constexpr double kZoomStep = 1.25;
constexpr int kDividerGrip = 6; // pixels either side of the divider that take a drag

} // namespace

TPreviewWidget::TPreviewWidget(QWidget* parent) : QFrame(parent) {
    setObjectName("MainImage");
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMinimumSize(16, 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus); // Space and a drag pan once the picture has been clicked
}

QImage TPreviewWidget::DisplayCopy(const tBitmap24& bitmap) {
    // Wraps the bitmap's memory without copying; scaled and convertToFormat both return new
    // images, so the result does not depend on bitmap living on.
    const QImage full(bitmap.Data(), bitmap.Width(), bitmap.Height(),
                      static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
    // Big photos are reduced once to about the screen's size, so resizing and repainting
    // rescale a small picture instead of the whole photo.
    const QSize limit(kMaxDisplaySide, kMaxDisplaySide);
    if (full.width() > limit.width() || full.height() > limit.height())
        return full.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    return full.convertToFormat(QImage::Format_RGB32);
}

void TPreviewWidget::SetBitmap(const tBitmap24& bitmap, QSize sourceSize) {
    // An empty bitmap clears the view.
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) {
        Clear();
        return;
    }
    // An empty sourceSize means the bitmap is already full size.
    const QSize size = sourceSize.isEmpty() ? QSize(bitmap.Width(), bitmap.Height()) : sourceSize;
    // A picture of another size is fitted anew; one of the same size, as after an effect, keeps
    // zoom and pan.
    const bool newPicture = size != sourceSize_;
    image_ = DisplayCopy(bitmap);
    sourceSize_ = size;
    if (newPicture) FitToWindow();
    update();
}

void TPreviewWidget::SetBeforeBitmap(const tBitmap24* bitmap) {
    // The before copy is only shown in split view.
    before_ = bitmap && bitmap->Width() > 0 ? DisplayCopy(*bitmap) : QImage();
    update();
}

void TPreviewWidget::Clear() {
    image_ = QImage();
    before_ = QImage();
    override_ = QImage();
    sourceSize_ = QSize();
    // Clearing always returns to fitted mode and reports a zoom change.
    fitted_ = true;
    update();
    emit zoomChanged();
}

double TPreviewWidget::FitZoom() const {
    if (sourceSize_.isEmpty()) return 1.0;
    const QRect area = contentsRect();
    // Never above 1, so small pictures show at 100 %: a 4000 by 3000 picture in an 800 by 600 area
    // gives 0.2, a 400 by 300 one gives 1.
    return std::min({1.0, static_cast<double>(area.width()) / sourceSize_.width(),
                     static_cast<double>(area.height()) / sourceSize_.height()});
}

double TPreviewWidget::Zoom() const {
    return fitted_ ? FitZoom() : zoom_;
}

QRect TPreviewWidget::ImageRect() const {
    if (image_.isNull() || sourceSize_.isEmpty()) return {};
    const QRect area = contentsRect();
    if (fitted_) {
        QSize size = sourceSize_;
        // Fitted mode shrinks to fit but never enlarges, and centres the picture.
        if (size.width() > area.width() || size.height() > area.height())
            size = size.scaled(area.size(), Qt::KeepAspectRatio);
        return QRect(area.x() + (area.width() - size.width()) / 2,
                     area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
    }
    // Zoomed mode places the scaled full size at origin_, in widget coordinates.
    const QSizeF size = QSizeF(sourceSize_) * zoom_;
    return QRectF(origin_, size).toAlignedRect();
}

void TPreviewWidget::FitToWindow() {
    const bool changed = !fitted_;
    fitted_ = true;
    update();
    if (changed) emit zoomChanged();
}

void TPreviewWidget::SetZoom(double zoom, QPointF anchor) {
    if (sourceSize_.isEmpty()) return;
    // Below the fit zoom the view snaps back to fitted mode.
    const double smallest = std::min(FitZoom(), 1.0);
    zoom = std::clamp(zoom, smallest, kMaxZoom);
    // The small tolerance lets a zoom equal to the fit zoom up to rounding return to fitted mode,
    // where resizing re-fits.
    if (zoom <= FitZoom() * (1.0 + 1e-9)) {
        FitToWindow();
        return;
    }
    const QRect area = contentsRect();
    // A negative x means no anchor: the centre of the area is used.
    if (anchor.x() < 0) anchor = QRectF(area).center();
    // The picture point under the anchor stays under it.
    const QRect now = ImageRect();
    const double old = Zoom();
    // Example: at zoom 0.5 with the picture at x 100, an anchor at x 300 lies on picture point
    // 400; at zoom 1 the origin becomes 300 − 400 = −100.
    const QPointF point = (anchor - QPointF(now.topLeft())) / old;
    zoom_ = zoom;
    origin_ = anchor - point * zoom;
    fitted_ = false;
    // Near the edges the clamp may move the picture, so the anchor point then shifts.
    ClampPan();
    update();
    emit zoomChanged();
}

void TPreviewWidget::ZoomIn(QPointF anchor) {
    const double z = Zoom();
    // Steps pass through 100 % on their way.
    SetZoom(z < 1.0 && z * kZoomStep > 1.0 ? 1.0 : z * kZoomStep, anchor);
}

void TPreviewWidget::ZoomOut(QPointF anchor) {
    const double z = Zoom();
    // Example: 1.1 / 1.25 = 0.88 lands on 1.0 instead.
    SetZoom(z > 1.0 && z / kZoomStep < 1.0 ? 1.0 : z / kZoomStep, anchor);
}

void TPreviewWidget::ClampPan() {
    const QRectF area = contentsRect();
    const QSizeF size = QSizeF(sourceSize_) * zoom_;
    auto clamp = [](double origin, double extent, double start, double length) {
        // Otherwise the origin stays where no gap shows: a 2000-wide picture in an 800-wide area
        // starting at 0 keeps its origin between −1200 and 0.
        if (extent <= length) return start + (length - extent) / 2; // centred
        return std::clamp(origin, start + length - extent, start);
    };
    origin_.setX(clamp(origin_.x(), size.width(), area.x(), area.width()));
    origin_.setY(clamp(origin_.y(), size.height(), area.y(), area.height()));
}

void TPreviewWidget::SetSplit(bool on) {
    split_ = on;
    update();
}

void TPreviewWidget::SetSplitPosition(double fraction) {
    splitPosition_ = std::clamp(fraction, 0.0, 1.0);
    update();
}

int TPreviewWidget::DividerX() const {
    const QRect area = contentsRect();
    // The split fraction turned into a widget x, rounded.
    return area.x() + static_cast<int>(std::lround(splitPosition_ * area.width()));
}

void TPreviewWidget::SetOverride(const QImage& image) {
    // Converted so every picture this widget draws has the same format.
    override_ = image.convertToFormat(QImage::Format_RGB32);
    update();
}

void TPreviewWidget::ClearOverride() {
    if (override_.isNull()) return;
    override_ = QImage();
    update();
}

void TPreviewWidget::PaintPicture(QPainter& painter, const QImage& display, bool before,
                                  const QRect& clip) {
    const QRect r = ImageRect();
    const QRect visible = r.intersected(clip);
    if (visible.isEmpty()) return;
    painter.save();
    painter.setClipRect(clip);
    const double z = Zoom();
    // The display copy's width over the full width, for example 0.25 for a 2000-wide copy of an
    // 8000-wide photo.
    const double displayScale = static_cast<double>(display.width()) / sourceSize_.width();
    // Three cases: exact 100 % with a full-size copy draws directly; zoom at or above 100 %, or
    // finer than the display copy, fetches full-size pixels when regionSource_ is set; anything
    // else scales the display copy.
    if (z == 1.0 && displayScale == 1.0) {
        painter.drawImage(r.topLeft(), display); // at 100 % pixel for pixel
    } else if (regionSource_ && (z >= 1.0 || z > displayScale)) {
        // Finer than the display copy: the full-size pixels of what is visible.
        const QRect src = QRectF((visible.x() - r.x()) / z, (visible.y() - r.y()) / z,
                                 visible.width() / z, visible.height() / z)
                              .toAlignedRect()
                              .intersected(QRect(QPoint(0, 0), sourceSize_));
        // The full-size rectangle under the visible part, clipped to the picture; before picks
        // which picture the source gives.
        const QImage pixels = regionSource_(src, before);
        // The source rectangle is widened to whole pixels, so the target may reach past the clip,
        // which cuts it.
        const QRectF target(r.x() + src.x() * z, r.y() + src.y() * z, src.width() * z,
                            src.height() * z);
        // Smoothing only when reducing; at or above 100 % pixels show as blocks.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, z < 1.0);
        painter.drawImage(target, pixels);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(r), display);
    }
    painter.restore();
}

void TPreviewWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setClipRect(area);
    if (!override_.isNull()) {
        // The override is centred and shrunk to fit, never enlarged; returning early leaves out
        // the picture and the split.
        QSize size = override_.size();
        if (size.width() > area.width() || size.height() > area.height())
            size = size.scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.x() + (area.width() - size.width()) / 2,
                           area.y() + (area.height() - size.height()) / 2, size.width(),
                           size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, override_);
        return;
    }
    if (image_.isNull()) return;
    // Split view needs a before picture; without one the after picture fills the area.
    if (!split_ || before_.isNull()) {
        PaintPicture(painter, image_, false, area);
        return;
    }
    const int x = DividerX();
    // Before on the left of the divider, after on the right, each clipped so they meet at x.
    PaintPicture(painter, before_, true,
                 QRect(area.left(), area.top(), x - area.left(), area.height()));
    // QRect::right() is one less than left plus width, hence the +1.
    PaintPicture(painter, image_, false, QRect(x, area.top(), area.right() + 1 - x, area.height()));
    // The divider: a light line with a dark edge either side, and a grip in the middle.
    painter.setPen(QPen(QColor(0, 0, 0, 140), 3));
    painter.drawLine(x, area.top(), x, area.bottom());
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.drawLine(x, area.top(), x, area.bottom());
    // An 11 by 28 grip centred on the divider at mid-height.
    const QRect grip(x - 5, area.center().y() - 14, 11, 28);
    painter.setBrush(QColor(255, 255, 255));
    painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
    painter.drawRoundedRect(grip, 3, 3);
}

void TPreviewWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // A zoomed picture keeps its zoom but is clamped again; a fitted one's zoom follows the size,
    // so it is reported.
    if (!fitted_) ClampPan();
    if (fitted_) emit zoomChanged();
}

void TPreviewWidget::mousePressEvent(QMouseEvent* event) {
    pressPos_ = event->position().toPoint();
    pressOrigin_ = origin_;
    drag_ = tDrag::None;
    // Pan is checked first, so a middle press or Space with a left press pans even on the divider.
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceHeld_)) {
        drag_ = tDrag::Pan;
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton && split_ && !before_.isNull() &&
               override_.isNull() && std::abs(pressPos_.x() - DividerX()) <= kDividerGrip) {
        drag_ = tDrag::Divider;
    } else if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // Any other left or right press may turn into an outward drag.
        drag_ = tDrag::Out;
    }
}

void TPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    switch (drag_) {
    case tDrag::Divider: {
        const QRect area = contentsRect();
        // max(1, …) avoids a division by zero; SetSplitPosition clamps the fraction to 0 … 1.
        SetSplitPosition(static_cast<double>(pos.x() - area.x()) / std::max(1, area.width()));
        break;
    }
    case tDrag::Pan:
        if (!fitted_) {
            // Offset from the origin at the press, not added move by move, so rounding does not
            // build up.
            origin_ = pressOrigin_ + QPointF(pos - pressPos_);
            ClampPan();
            update();
        }
        break;
    case tDrag::Out:
        // Once the move passes the drag distance, drag_ is reset, so dragStarted is emitted only
        // once per press.
        if ((pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) break;
        drag_ = tDrag::None;
        emit dragStarted();
        break;
    case tDrag::None:
        break;
    }
}

void TPreviewWidget::mouseReleaseEvent(QMouseEvent*) {
    // After a pan the cursor shows whether Space is still held.
    if (drag_ == tDrag::Pan) setCursor(spaceHeld_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
    drag_ = tDrag::None;
}

void TPreviewWidget::wheelEvent(QWheelEvent* event) {
    if (image_.isNull() || !override_.isNull()) return;
    // Each wheel event is one zoom step, however large its delta.
    const int steps = event->angleDelta().y();
    if (steps > 0)
        ZoomIn(event->position());
    else if (steps < 0)
        ZoomOut(event->position());
    // Accepted so the event does not go on to the parent.
    event->accept();
}

void TPreviewWidget::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so holding Space sets the hand cursor once.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceHeld_ = true;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QFrame::keyPressEvent(event);
}

void TPreviewWidget::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceHeld_ = false;
        // During a pan the cursor is left for mouseReleaseEvent to set.
        if (drag_ != tDrag::Pan) setCursor(Qt::ArrowCursor);
        return;
    }
    QFrame::keyReleaseEvent(event);
}

} // namespace lmd
