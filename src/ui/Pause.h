// A short pause that keeps the window painting but takes no input, for the brief looks at
// another image (the image before the effect, a stored copy).
#pragma once

#include <QEventLoop>
#include <QTimer>

namespace lmd {

inline void PauseWithoutInput(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace lmd
