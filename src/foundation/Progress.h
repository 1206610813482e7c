// How far a long run has come, and the request to stop it.
//
// A run is divided into parts that nest: the lines of a preset divide the run, the repeats of
// a line divide that line's part, and a routine reports the fraction of its own part (its
// passes, its rows). Every report is turned into the fraction of the whole run, so the
// progress bar moves evenly from start to end however the work is nested.
//
// A cancel request (Escape in the window, Ctrl+C in the command-line tool) is a flag that
// long work looks at between pieces; the runner then ends the run with tCancelled, and the
// caller puts back what the run had changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

namespace lmd {

// ---- cancelling

// Only stores to a lock-free atomic flag, so a signal handler may call it (Ctrl+C).
void RequestCancel();
void ClearCancelRequest();

// True when a cancel request is pending for the program's run, or for the calling thread's
// own run (see tOwnCancel). Long scans ask between groups of rows, not inside their loops.
bool CancelRequested();

// For the lifetime of the object, `flag` also cancels the calling thread's work (background
// work that is stopped on its own, without touching the program's request).
class tOwnCancel {
public:
    explicit tOwnCancel(const std::atomic<bool>& flag);
    ~tOwnCancel();
    tOwnCancel(const tOwnCancel&) = delete;
    tOwnCancel& operator=(const tOwnCancel&) = delete;

private:
    const std::atomic<bool>* previous_;
};

class tCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
};
// Throws tCancelled when a cancel request is pending. Never called inside a parallel region.
void ThrowIfCancelled();

// ---- progress

// Narrows the current part to its index-th of count equal parts (index 0 ... count - 1) for
// the lifetime of the object. Parts are opened and closed by the thread that runs the work.
class tProgressPart {
public:
    tProgressPart(int64_t index, int64_t count);
    ~tProgressPart();
    tProgressPart(const tProgressPart&) = delete;
    tProgressPart& operator=(const tProgressPart&) = delete;

private:
    double savedBegin_, savedEnd_;
};

// Reports that `fraction` (0 ... 1) of the current part is done: the innermost process of the
// status service shows the fraction of the whole run. Any thread of the run may report.
void ReportProgress(double fraction);
// `done` of `total` equal steps of the current part.
void ReportProgress(int64_t done, int64_t total);

} // namespace lmd
