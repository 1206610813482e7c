// Image work off the interface thread: a command hands its work to a worker thread and waits
// in an event loop of its own, so the window repaints, resizes and shows progress while the
// work runs; the only input taken meanwhile is Escape, which asks the work to stop.
#include "wndMain.h"

#include "PreviewService.h"

#include "foundation/Progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace lmd {

namespace {

// While a job runs every key, click, drop and shortcut is held back, so nothing can change the
// image under the job; Escape asks a cancellable job to stop, and closing the window cancels
// the job and closes once it has stopped.
class tJobInputGuard : public QObject {
public:
    tJobInputGuard(TMainWnd& wnd, bool cancellable) : wnd_(wnd), cancellable_(cancellable) {
        qApp->installEventFilter(this);
    }
    ~tJobInputGuard() override { qApp->removeEventFilter(this); }
    bool CloseAsked() const { return closeAsked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                wnd_.SetEscapePressed(true);
                if (cancellable_) RequestCancel();
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            if (watched == &wnd_) {
                closeAsked_ = true;
                if (cancellable_) RequestCancel();
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    TMainWnd& wnd_;
    bool cancellable_;
    bool closeAsked_ = false;
};

} // namespace

void TMainWnd::RunJob(const std::function<void()>& work, bool cancellable) {
    if (jobRunning_) throw std::logic_error("Another command is still running");
    // Previews give way at once: their threads let go before the picture may change.
    if (previews_) previews_->StopAll();
    jobRunning_ = true;
    ClearCancelRequest();
    escapePressed_ = false;
    const bool wasSuspended = actionsSuspended_;
    actionsSuspended_ = true;
    const bool wasBatch = BatchRunning();
    if (cancellable) SetBatchRunning(true); // the status caption says Escape cancels
    std::exception_ptr failure;
    bool closeAsked = false;
    {
        tJobInputGuard guard(*this, cancellable);
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run([&work, &failure] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        if (!watcher.isFinished()) loop.exec();
        watcher.waitForFinished();
        closeAsked = guard.CloseAsked();
    }
    ClearCancelRequest(); // the request was for this job alone
    SetBatchRunning(wasBatch);
    actionsSuspended_ = wasSuspended;
    jobRunning_ = false;
    // The window was closed while the job ran: it closes now, with the usual questions.
    if (closeAsked) QTimer::singleShot(0, this, [this] { close(); });
    if (failure) std::rethrow_exception(failure);
}

void TMainWnd::OnInterfaceThread(std::function<void()> fn) {
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

} // namespace lmd
