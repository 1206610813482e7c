#include "CliSignals.h"

#include "foundation/Progress.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lmd::cli {

namespace {

// RequestCancel stores to this kind of flag and nothing else, which a signal handler may do
// only when the store needs no lock.
static_assert(std::atomic<bool>::is_always_lock_free, "the cancel request must be lock-free");

volatile std::sig_atomic_t g_signal = 0;
int g_wakeRead = -1, g_wakeWrite = -1;

extern "C" void OnCancelSignal(int signal) {
    const int savedErrno = errno;
    if (g_signal == 0) g_signal = signal;
    RequestCancel();
    if (g_wakeWrite >= 0) {
        const char byte = 1;
        // A full pipe already wakes the reader.
        [[maybe_unused]] const ssize_t n = write(g_wakeWrite, &byte, 1);
    }
    errno = savedErrno;
}

void Install(int signal, int flags) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    // Neither handler interrupts the other.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART | flags;
    sigaction(signal, &action, nullptr);
}

} // namespace

void InstallCancelHandlers() {
    if (g_wakeRead < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead = fds[0];
            g_wakeWrite = fds[1];
        }
    }
    // The handler gives SIGINT its default action back, so that a second Ctrl+C ends a run
    // that does not stop. SIGTERM keeps its handler: the batch forwards it to the photos' runs,
    // which may have had it from elsewhere already (a whole process group told to stop).
    Install(SIGINT, SA_RESETHAND);
    Install(SIGTERM, 0);
}

int CancelSignal() {
    return g_signal;
}

int CancelledExitStatus() {
    return 128 + (g_signal != 0 ? static_cast<int>(g_signal) : SIGINT);
}

int CancelWakeFd() {
    return g_wakeRead;
}

} // namespace lmd::cli
