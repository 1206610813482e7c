// The percentage line of --progress for a single photo's run, fed by the status service: a
// line "lumenade-cli: NAME: 42%" on stderr whenever the whole percent grows, and "100%" once
// the output is written. On a terminal the line is redrawn in place; elsewhere (a log, a pipe)
// every step is a line of its own.
#pragma once

#include <mutex>
#include <string>

namespace lmd::cli {

class tProgressLine {
public:
    // Disabled, it prints nothing and leaves the status service alone.
    tProgressLine(bool enabled, std::string name);
    // Ends a line left open on the terminal (a failed or cancelled run), so that the message
    // that follows starts a line of its own.
    ~tProgressLine();
    tProgressLine(const tProgressLine&) = delete;
    tProgressLine& operator=(const tProgressLine&) = delete;

    // The work is done and its output written: the last line, at 100%.
    void Done();
    // Before another message on stderr: ends a line left open on the terminal.
    void Break();

private:
    void Show(int value);
    void Print(int percent, bool last);

    bool enabled_;
    bool terminal_;
    std::string name_;
    std::mutex lock_; // the status service may call from any thread of the run
    int shown_ = -1;  // the percentage last printed
    bool open_ = false;
};

} // namespace lmd::cli
