#include "Progress.h"

#include "uStatus.h"

#include <atomic>
#include <cmath>

namespace lmd {

namespace {

std::atomic<bool> g_cancelRequest{false};
thread_local const std::atomic<bool>* g_ownCancel = nullptr;

// The current part as a range of the whole run. Changed only by the thread running the work
// while no other thread of the run reports. Background work on other threads has parts of
// its own.
double g_begin = 0.0;
double g_end = 1.0;

} // namespace

void RequestCancel() {
    g_cancelRequest.store(true, std::memory_order_relaxed);
}
void ClearCancelRequest() {
    g_cancelRequest.store(false, std::memory_order_relaxed);
}
tOwnCancel::tOwnCancel(const std::atomic<bool>& flag) : previous_(g_ownCancel) {
    g_ownCancel = &flag;
}
tOwnCancel::~tOwnCancel() {
    g_ownCancel = previous_;
}

bool CancelRequested() {
    return g_cancelRequest.load(std::memory_order_relaxed) ||
           (g_ownCancel && g_ownCancel->load(std::memory_order_relaxed));
}

void ThrowIfCancelled() {
    if (CancelRequested()) throw tCancelled();
}

tProgressPart::tProgressPart(int64_t index, int64_t count) : savedBegin_(0.0), savedEnd_(1.0) {
    if (StatusQuiet()) return; // background work shows no progress
    savedBegin_ = g_begin;
    savedEnd_ = g_end;
    if (count < 1) count = 1;
    if (index < 0) index = 0;
    if (index >= count) index = count - 1;
    const double width = (savedEnd_ - savedBegin_) / static_cast<double>(count);
    g_begin = savedBegin_ + width * static_cast<double>(index);
    g_end = g_begin + width;
}

tProgressPart::~tProgressPart() {
    if (StatusQuiet()) return;
    g_begin = savedBegin_;
    g_end = savedEnd_;
}

void ReportProgress(double fraction) {
    if (StatusQuiet()) return;
    if (!(fraction > 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    const double whole = g_begin + (g_end - g_begin) * fraction;
    SetProgress(static_cast<int>(std::floor(whole * 255.0 + 1e-9)));
}

void ReportProgress(int64_t done, int64_t total) {
    ReportProgress(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
}

} // namespace lmd
