#include "PreviewWidget.h"

#include "image/uBitmap.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace lmd {

TPreviewWidget::TPreviewWidget(QWidget* parent) : QFrame(parent) {
    setObjectName("MainImage");
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMinimumSize(16, 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TPreviewWidget::SetBitmap(const tBitmap24& bitmap) {
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) {
        Clear();
        return;
    }
    const QImage full(bitmap.Data(), bitmap.Width(), bitmap.Height(),
                      static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
    // Big photos are reduced once to about the screen's size, so resizing and repainting
    // rescale a small picture instead of the whole photo.
    const QSize limit(kMaxDisplaySide, kMaxDisplaySide);
    if (full.width() > limit.width() || full.height() > limit.height())
        image_ = full.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    else
        image_ = full.convertToFormat(QImage::Format_RGB32);
    sourceSize_ = full.size();
    scaled_ = QPixmap();
    update();
}

void TPreviewWidget::Clear() {
    image_ = QImage();
    scaled_ = QPixmap();
    update();
}

QRect TPreviewWidget::ImageRect() const {
    if (image_.isNull()) return {};
    const QRect area = contentsRect();
    QSize size = sourceSize_;
    if (size.width() > area.width() || size.height() > area.height())
        size = size.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
}

void TPreviewWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (image_.isNull()) return;
    const QRect target = ImageRect();
    if (target.isEmpty()) return;
    if (scaled_.size() != target.size())
        scaled_ = QPixmap::fromImage(
            image_.size() == target.size()
                ? image_
                : image_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), scaled_);
}

void TPreviewWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    scaled_ = QPixmap();
}

void TPreviewWidget::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->buttons() & (Qt::LeftButton | Qt::RightButton);
    pressPos_ = event->position().toPoint();
}

void TPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    if ((event->position().toPoint() - pressPos_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    pressed_ = false;
    emit dragStarted();
}

void TPreviewWidget::mouseReleaseEvent(QMouseEvent*) {
    pressed_ = false;
}

} // namespace lmd
