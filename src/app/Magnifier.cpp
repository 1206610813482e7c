/*
 * Shows a frameless, always-on-top tool window that enlarges the screen area around the pointer.
 * While it is visible a timer calls Refresh every 40 ms; Refresh grabs a small screen rectangle
 * centred on the pointer, scales it up by the zoom into the pixmap kept in tImpl, records where
 * the pointer falls in it and asks for a repaint. paintEvent draws a strip with the zoom, then the
 * enlarged picture with a red cross at the pointer. Keys and the wheel change the zoom, dragging
 * moves the window, and Escape or the close button hides it and emits closedByUser.
 */
#include "Magnifier.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace lmd {

namespace {

// The view is 240 by 180 pixels below a 20-pixel strip, so at zoom 3 the grab is 80 by 60 screen
// pixels.
constexpr int kWidth = 240, kStrip = 20, kViewHeight = 180;
// SetZoom clamps every zoom into 2 ... 8.
constexpr int kMinZoom = 2, kMaxZoom = 8, kDefaultZoom = 3;
constexpr int kIntervalMs = 40;

} // namespace

struct TMagnifier::tImpl {
    QTimer* timer = nullptr;
    QToolButton* closeButton = nullptr;
    QPixmap view;
    QPoint pointerInView{-1, -1}; // where the pointer lies in the view
    int zoom = kDefaultZoom;
    bool dragging = false;
    QPoint dragOffset;
};

TMagnifier::TMagnifier(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      d_(std::make_unique<tImpl>()) {
    setObjectName("Magnifier");
    setWindowTitle("Magnifier");
    setFixedSize(kWidth, kStrip + kViewHeight);
    // Showing it must not take the keyboard from the main window; a click on it does.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::ClickFocus);

    d_->closeButton = new QToolButton(this);
    d_->closeButton->setObjectName("btnMagnifierClose");
    d_->closeButton->setText(QStringLiteral("\u2715"));
    d_->closeButton->setToolTip("Close the magnifier (Esc)");
    d_->closeButton->setAutoRaise(true);
    d_->closeButton->setFocusPolicy(Qt::NoFocus);
    // The close button fills the right end of the strip, inside the one-pixel border drawn by
    // paintEvent.
    d_->closeButton->setGeometry(kWidth - kStrip, 1, kStrip - 2, kStrip - 2);
    connect(d_->closeButton, &QToolButton::clicked, this, [this] { CloseByUser(); });

    d_->timer = new QTimer(this);
    d_->timer->setInterval(kIntervalMs);
    // The timer runs only while the window is shown: showEvent starts it and hideEvent stops it.
    connect(d_->timer, &QTimer::timeout, this, [this] { Refresh(); });
}

TMagnifier::~TMagnifier() = default;

void TMagnifier::ShowAtDefaultPlace() {
    QRect area;
    QScreen* screen = nullptr;
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->frameGeometry();
        area = frame;
        screen = owner->window()->screen();
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (area.isEmpty()) area = available;
    // Near the owner's top-right corner, below its menu, kept inside the screen.
    QPoint place(area.right() - width() - 24, area.top() + 64);
    // The max keeps the clamp range valid on a screen narrower than the window; the window then
    // sits at the left edge.
    place.setX(std::clamp(place.x(), available.left(),
                          std::max(available.left(), available.right() - width())));
    place.setY(std::clamp(place.y(), available.top(),
                          std::max(available.top(), available.bottom() - height())));
    move(place);
    show();
    raise();
    // Refresh at once, since the timer's first tick comes only 40 ms after showing.
    Refresh();
}

int TMagnifier::Zoom() const {
    return d_->zoom;
}

void TMagnifier::SetZoom(int zoom) {
    d_->zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    Refresh();
}

QPixmap TMagnifier::View() const {
    return d_->view;
}

void TMagnifier::Refresh() {
    const QPoint pointer = QCursor::pos();
    // Over its own window the picture would show itself; the last one stays.
    if (isVisible() && frameGeometry().contains(pointer) && !d_->view.isNull()) return;
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        d_->view = QPixmap();
        update();
        return;
    }
    // At zoom 7 the grab is 240/7 = 34 by 180/7 = 25 pixels, so the view is 238 by 175 and
    // paintEvent's black fill shows at the edges.
    const int w = std::max(1, kWidth / d_->zoom);
    const int h = std::max(1, kViewHeight / d_->zoom);
    const QRect bounds = screen->geometry();
    // The area is centred on the pointer but kept on the screen.
    QPoint topLeft = pointer - QPoint(w / 2, h / 2);
    // bounds.right() is the last pixel column, hence the + 1: the area's last column may reach it
    // but not pass it.
    topLeft.setX(
        std::clamp(topLeft.x(), bounds.left(), std::max(bounds.left(), bounds.right() - w + 1)));
    topLeft.setY(
        std::clamp(topLeft.y(), bounds.top(), std::max(bounds.top(), bounds.bottom() - h + 1)));
    // grabWindow with window 0 takes coordinates relative to the screen, so the global corner is
    // made local.
    const QPoint local = topLeft - bounds.topLeft();
    const QPixmap grabbed = screen->grabWindow(0, local.x(), local.y(), w, h);
    // A failed grab leaves a null view, which paintEvent shows as the message.
    if (grabbed.isNull() || grabbed.width() <= 0 || grabbed.height() <= 0) {
        d_->view = QPixmap();
    } else {
        // Whole screen pixels become blocks, as a magnifier shows them.
        d_->view = grabbed.scaled(w * d_->zoom, h * d_->zoom, Qt::IgnoreAspectRatio,
                                  Qt::FastTransformation);
        // A ratio of 1 makes drawPixmap draw the view at its pixel size on high-density screens.
        d_->view.setDevicePixelRatio(1.0);
    }
    // Example: a pointer 10 pixels right of the area's left edge at zoom 3 gives 10 * 3 + 1 = 31,
    // the middle of that pixel's 3-pixel block.
    d_->pointerInView = (pointer - topLeft) * d_->zoom + QPoint(d_->zoom / 2, d_->zoom / 2);
    update();
}

void TMagnifier::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect strip(0, 0, width(), kStrip);
    const QRect viewRect(0, kStrip, width(), height() - kStrip);
    p.fillRect(strip, palette().color(QPalette::Window).darker(115));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(strip.adjusted(6, 0, -kStrip, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QString("Magnifier %1\u00D7").arg(d_->zoom));

    if (d_->view.isNull()) {
        p.fillRect(viewRect, QColor(0x30, 0x30, 0x30));
        p.setPen(QColor(0xC8, 0xC8, 0xC8));
        p.drawText(viewRect, Qt::AlignCenter, "No screen picture available");
    } else {
        p.fillRect(viewRect, Qt::black);
        p.drawPixmap(viewRect.topLeft(), d_->view);
        // A small cross marks the pointer's place.
        const QPoint c = viewRect.topLeft() + d_->pointerInView;
        p.setPen(QPen(QColor(255, 0, 0, 200), 1));
        // The four strokes leave a 3-pixel gap at the centre so the marked pixel stays visible.
        p.drawLine(c.x() - 6, c.y(), c.x() - 2, c.y());
        p.drawLine(c.x() + 2, c.y(), c.x() + 6, c.y());
        p.drawLine(c.x(), c.y() - 6, c.x(), c.y() - 2);
        p.drawLine(c.x(), c.y() + 2, c.x(), c.y() + 6);
    }
    p.setPen(palette().color(QPalette::Shadow));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TMagnifier::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        CloseByUser();
        return;
    }
    if (event->key() == Qt::Key_Plus) {
        SetZoom(d_->zoom + 1);
        return;
    }
    if (event->key() == Qt::Key_Minus) {
        SetZoom(d_->zoom - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMagnifier::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120; smaller deltas truncate to 0 steps and change nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) SetZoom(d_->zoom + steps);
    event->accept();
}

// The window has no frame, so it is moved by dragging it anywhere.
void TMagnifier::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        d_->dragging = true;
        // The offset is kept so the window follows the pointer without jumping to it.
        d_->dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void TMagnifier::mouseMoveEvent(QMouseEvent* event) {
    if (d_->dragging) move(event->globalPosition().toPoint() - d_->dragOffset);
    QWidget::mouseMoveEvent(event);
}

void TMagnifier::mouseReleaseEvent(QMouseEvent* event) {
    d_->dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TMagnifier::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    d_->timer->start();
}

void TMagnifier::hideEvent(QHideEvent* event) {
    // Clearing dragging means a release missed while hidden cannot leave a drag running after the
    // next show.
    d_->timer->stop();
    d_->dragging = false;
    QWidget::hideEvent(event);
}

void TMagnifier::CloseByUser() {
    // Only a close by the user emits closedByUser; a plain hide() does not.
    hide();
    emit closedByUser();
}

} // namespace lmd
