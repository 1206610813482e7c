// The magnifier: a small frameless window that stays on top and shows an enlarged part of the
// screen around the mouse pointer. It has its own way to close.
#pragma once

#include <QWidget>

namespace lmd {

class TMagnifier : public QWidget {
    Q_OBJECT
public:
    explicit TMagnifier(QWidget* owner);
    void ShowAtDefaultPlace();

private:
    struct tImpl;
    tImpl* d_;
};

} // namespace lmd
