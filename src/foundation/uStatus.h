// The status service: a stack of running processes with captions and progress that drives the
// status line, the progress bar and the busy cursor through callbacks. Refreshes are throttled
// so that short operations cause no flicker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lmd {

struct tStatusCallbacks {
    std::function<void()> AllDone;
    std::function<void(const std::string&)> ShowText;
    std::function<void(int)> ShowProgress; // 0 ... 255
    std::function<void()> BusyBegin;
    std::function<void()> BusyEnd;
};

// Millisecond ticks, compared as unsigned 32-bit values.
using tTickSource = std::function<uint32_t()>;

// Creates an empty process stack, installs the callbacks and resets the display state.
void StatusInit(tStatusCallbacks callbacks);
// Ends every process that is still running (shut-down).
void StatusDone();
// Replaces the clock (tests use a fake one); an empty function restores the real clock.
void SetStatusTickSource(tTickSource source);
uint32_t StatusNow();

void BeginProcess(const std::string& caption);
void EndProcess();
void SetProgress(int value);
void SetStatus(const std::string& text, uint32_t duration);
void ShowStatus(const std::string& text, uint32_t duration);
void StatusTick();
int ProcessDepth();

// For the lifetime of the object, the calling thread's processes, progress and messages are
// not shown: background work (a preview) leaves the status line to the user's commands.
class tQuietStatus {
public:
    tQuietStatus();
    ~tQuietStatus();
    tQuietStatus(const tQuietStatus&) = delete;
    tQuietStatus& operator=(const tQuietStatus&) = delete;

private:
    bool previous_;
};
bool StatusQuiet();

// Runs a process for the lifetime of the object, so that it ends when an exception passes.
class tProcessScope {
public:
    explicit tProcessScope(const std::string& caption) { BeginProcess(caption); }
    ~tProcessScope() { EndProcess(); }
    tProcessScope(const tProcessScope&) = delete;
    tProcessScope& operator=(const tProcessScope&) = delete;
};

} // namespace lmd
