// The magnifier: a small frameless window that stays on top and shows an enlarged part of the
// screen around the mouse pointer. It has its own way to close.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <memory>

namespace lmd {

class TMagnifier : public QWidget {
    Q_OBJECT
public:
    explicit TMagnifier(QWidget* owner);
    ~TMagnifier() override;
    // Shows it beside the top-right corner of its owner (inside the screen) and starts following
    // the mouse pointer.
    void ShowAtDefaultPlace();

    // How many times the screen area is enlarged (2 ... 8; the mouse wheel changes it).
    int Zoom() const;
    void SetZoom(int zoom);
    // Takes a new picture of the area around the pointer (the timer does this while shown).
    void Refresh();
    // The enlarged picture last taken; null when the platform gives no screen picture.
    QPixmap View() const;

signals:
    // The user closed it with its own close button or Escape.
    void closedByUser();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CloseByUser();

    struct tImpl;
    std::unique_ptr<tImpl> d_;
};

} // namespace lmd
