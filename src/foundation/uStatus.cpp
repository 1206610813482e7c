/*
 * Drives the status line, progress bar and busy cursor from a stack of running processes kept in
 * one shared state. BeginProcess and EndProcess push and pop, and SetProgress changes the top
 * entry. Each ends in StatusTick, which decides what the callbacks show and holds back changes
 * that come too soon. With no process running, it shows the timed message until it expires, then
 * the idle text.
 */
#include "uStatus.h"

#include "uError.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace lmd {

namespace {

struct tProcessData {
    std::string caption;
    uint32_t startTick = 0; // time of its last display, initially when it was pushed
    uint8_t progress = 0;
};

struct tStatusState {
    std::vector<tProcessData> stack;
    std::string lastShownText = "Ready.";
    int lastProgress = 0;
    uint32_t lastChangeTick = 0;
    bool busy = false;
    std::string idleText;
    std::string tempText;
    uint32_t tempExpiry = 0;
    tStatusCallbacks cb;
    tTickSource tick;
};

tStatusState& State() {
    static tStatusState state;
    return state;
}

// A run on a worker thread reports progress while the interface thread's timer ends timed
// messages: every operation holds this lock (callbacks run under it, so they must not wait for
// the other thread).
std::recursive_mutex& Lock() {
    // Recursive because operations call each other under it, as BeginProcess calls StatusNow and
    // StatusTick.
    static std::recursive_mutex lock;
    return lock;
}
using tGuard = std::lock_guard<std::recursive_mutex>;

uint32_t RealTicks() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t MoveBack(uint32_t tick) {
    // Moves a tick a million milliseconds back so that waits measured from it count as over. Below
    // that it becomes 0 instead of wrapping, so 400000 gives 0.
    return tick > 1000000u ? tick - 1000000u : 0u;
}

// Lets the next refresh show a new text at once.
void ForceRefresh() {
    tStatusState& s = State();
    s.lastChangeTick = MoveBack(s.lastChangeTick);
    s.tempExpiry = MoveBack(s.tempExpiry);
}

} // namespace

void StatusInit(tStatusCallbacks callbacks) {
    const tGuard guard(Lock());
    tStatusState& s = State();
    // The tick source survives the reset so that a test clock stays installed.
    tTickSource tick = std::move(s.tick);
    s = tStatusState();
    s.cb = std::move(callbacks);
    s.tick = std::move(tick);
}

void StatusDone() {
    const tGuard guard(Lock());
    while (!State().stack.empty()) EndProcess();
}

void SetStatusTickSource(tTickSource source) {
    const tGuard guard(Lock());
    State().tick = std::move(source);
}

uint32_t StatusNow() {
    const tGuard guard(Lock());
    const tStatusState& s = State();
    return s.tick ? s.tick() : RealTicks();
}

int ProcessDepth() {
    const tGuard guard(Lock());
    return static_cast<int>(State().stack.size());
}

void BeginProcess(const std::string& caption) {
    const tGuard guard(Lock());
    ForceRefresh();
    // Only the outermost process clears the error log, so nested processes add to the log of the
    // whole operation.
    if (State().stack.empty()) ClearErrorLog();
    State().stack.push_back({caption, StatusNow(), 0});
    StatusTick();
}

void EndProcess() {
    const tGuard guard(Lock());
    tStatusState& s = State();
    if (s.stack.empty()) return;
    s.stack.pop_back();
    StatusTick();
    if (s.stack.empty() && s.cb.AllDone) s.cb.AllDone();
}

void SetProgress(int value) {
    const tGuard guard(Lock());
    tStatusState& s = State();
    if (s.stack.empty()) return;
    // Clamps to 0 ... 255, so 300 is stored as 255, which lets StatusTick skip the first-display
    // wait.
    s.stack.back().progress = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    StatusTick();
}

void SetStatus(const std::string& text, uint32_t duration) {
    const tGuard guard(Lock());
    tStatusState& s = State();
    if (duration == 0) {
        s.idleText = text;
    } else {
        s.tempText = text;
        s.tempExpiry = StatusNow() + duration;
    }
    StatusTick();
}

void ShowStatus(const std::string& text, uint32_t duration) {
    const tGuard guard(Lock());
    ForceRefresh();
    SetStatus(text, duration);
}

void StatusTick() {
    const tGuard guard(Lock());
    tStatusState& s = State();
    const uint32_t now = StatusNow();
    if (!s.stack.empty()) {
        tProcessData& p = s.stack.back();
        const uint32_t delay = s.busy ? 250u : 750u;
        // A process waits 750 ms after being pushed (250 ms while already busy) unless its
        // progress is 255. One pushed at 1000 while idle is held back until 1751.
        if (!(now > p.startTick + delay || p.progress == 255)) return;
        const bool newCaption = p.caption != s.lastShownText;
        if (newCaption) {
            // A new caption waits 500 ms after the last change; progress under the same caption
            // waits 250 ms.
            if (!(now >= s.lastChangeTick + 500u)) return;
        } else if (!(now >= s.lastChangeTick + 250u || p.progress == 255)) {
            return;
        }
        p.startTick = now;
        s.lastChangeTick = now;
        if (!s.busy) {
            if (s.cb.BusyBegin) s.cb.BusyBegin();
            s.busy = true;
        }
        if (newCaption) {
            if (s.cb.ShowText) s.cb.ShowText(p.caption);
            s.lastShownText = p.caption;
        }
        if (p.progress != s.lastProgress) {
            if (s.cb.ShowProgress) s.cb.ShowProgress(p.progress);
            s.lastProgress = p.progress;
        }
        return;
    }
    // With no process running, the text is refreshed at most every 500 ms; an empty last text
    // forces a refresh.
    if (now > s.lastChangeTick + 500u || s.lastShownText.empty()) {
        s.lastChangeTick = now;
        const std::string& text = now > s.tempExpiry ? s.idleText : s.tempText;
        if (text != s.lastShownText) {
            if (s.cb.ShowText) s.cb.ShowText(text);
            s.lastShownText = text;
        }
        if (s.lastProgress != 0) {
            if (s.cb.ShowProgress) s.cb.ShowProgress(0);
            s.lastProgress = 0;
        }
    }
    // The busy state ends on every tick without a process, even when the text above was held back.
    if (s.busy) {
        if (s.cb.BusyEnd) s.cb.BusyEnd();
    }
    s.busy = false;
}

} // namespace lmd
