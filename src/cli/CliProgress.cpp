#include "CliProgress.h"

#include "foundation/uStatus.h"

#include <cstdio>
#include <unistd.h>

namespace lmd::cli {

tProgressLine::tProgressLine(bool enabled, std::string name)
    : enabled_(enabled), terminal_(enabled && isatty(STDERR_FILENO) == 1), name_(std::move(name)) {
    if (!enabled_) return;
    tStatusCallbacks callbacks;
    callbacks.ShowProgress = [this](int value) { Show(value); };
    StatusInit(std::move(callbacks));
}

tProgressLine::~tProgressLine() {
    if (!enabled_) return;
    StatusInit({});
    Break();
}

void tProgressLine::Show(int value) {
    // The service shows 0 ... 255 of the whole run, and 0 again between the processes of a
    // run: only growth is printed. 100% waits for the output to be written.
    const int percent = value * 100 / 255;
    const std::lock_guard<std::mutex> guard(lock_);
    if (percent <= shown_ || percent >= 100) return;
    Print(percent, false);
}

void tProgressLine::Done() {
    if (!enabled_) return;
    const std::lock_guard<std::mutex> guard(lock_);
    Print(100, true);
}

void tProgressLine::Break() {
    if (!enabled_) return;
    const std::lock_guard<std::mutex> guard(lock_);
    if (open_) std::fputc('\n', stderr);
    open_ = false;
}

void tProgressLine::Print(int percent, bool last) {
    shown_ = percent;
    const std::string text = "lumenade-cli: " + name_ + ": " + std::to_string(percent) + "%";
    if (terminal_) {
        // The percentage only grows, so each line covers the one before it entirely.
        std::fprintf(stderr, "\r%s%s", text.c_str(), last ? "\n" : "");
        open_ = !last;
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

} // namespace lmd::cli
