/*
 * Keeps one shared error log, its two flags and its callbacks in a function-local state. LogError
 * records an entry and then throws EAbort, while LogWarning only records; both fold repeats of a
 * code through AddEntry. ClearErrorLog and ErrorLogNotify hand the log to the callbacks set by
 * ErrorLogInit. Recording and callbacks are skipped while the status is quiet. ErrorText asks its
 * text sources in the order they were added.
 */
#include "uError.h"

#include "uStatus.h"

#include <cstring>
#include <vector>

namespace lmd {

namespace {

struct tErrorLogState {
    tErrorLog log;
    bool errorOccurred = false;
    bool warningOccurred = false;
    tErrorClearFn onClear;
    tErrorNotifyFn onNotify;
    // Starts with one source that answers only ecGeneric. For any other code it gives an empty
    // text, which ErrorText treats as no answer.
    std::vector<tErrorTextSource> sources{[](int code) {
        return code == ecGeneric ? std::string("Generic error/warning.") : std::string();
    }};
};

tErrorLogState& State() {
    static tErrorLogState state;
    return state;
}

// The first four entries of one code are kept in full; the fifth becomes a summary entry and
// every later one only raises its count.
void AddEntry(int kind, int code, const std::string& text) {
    tErrorLog& log = State().log;
    int ordinary = 0;
    // Scans from the newest entry back, so a summary of the code is met before that code's
    // ordinary entries. With four ordinary entries and a summary already present, a sixth report
    // raises Count from 1 to 2.
    for (int n = log.Count(); n >= 1; --n) {
        tError* e = log.Get(n);
        if (e->Code != code) continue;
        if (e->Count != 0) {
            ++e->Count;
            return;
        }
        if (++ordinary == 4) {
            auto summary = std::make_unique<tError>();
            summary->Kind = kind;
            summary->Code = code;
            summary->Count = 1;
            log.Add(std::move(summary));
            return;
        }
    }
    auto entry = std::make_unique<tError>();
    entry->Kind = kind;
    entry->Code = code;
    entry->Text = text;
    log.Add(std::move(entry));
}

} // namespace

bool IsAbort(const std::exception& e) noexcept {
    // Matches any exception whose message is exactly the one EAbort gives.
    return std::strcmp(e.what(), "x") == 0;
}

void ErrorLogInit(tErrorClearFn onClear, tErrorNotifyFn onNotify) {
    tErrorLogState& s = State();
    s.log.Clear();
    s.onClear = std::move(onClear);
    s.onNotify = std::move(onNotify);
    s.errorOccurred = false;
    s.warningOccurred = false;
}

// Background work (a preview, with the status quiet) records nothing: its errors only end it.
void LogError(int code, const std::string& text) {
    if (StatusQuiet()) throw EAbort();
    State().errorOccurred = true;
    AddEntry(ekError, code, text);
    throw EAbort();
}

void LogWarning(int code, const std::string& text) {
    if (StatusQuiet()) return;
    State().warningOccurred = true;
    AddEntry(ekWarning, code, text);
}

void ClearErrorLog() {
    if (StatusQuiet()) return;
    tErrorLogState& s = State();
    if (s.onClear) s.onClear();
    // The flags are reset only together with a non-empty log; onClear runs either way.
    if (s.log.Count() > 0) {
        s.errorOccurred = false;
        s.warningOccurred = false;
        s.log.Clear();
    }
}

void ErrorLogNotify() {
    if (StatusQuiet()) return;
    tErrorLogState& s = State();
    if (s.log.Count() > 0 && s.onNotify) s.onNotify(s.log);
}

void AddErrorTextSource(tErrorTextSource source) {
    State().sources.push_back(std::move(source));
}

std::string ErrorText(int code) {
    for (const tErrorTextSource& source : State().sources) {
        std::string text = source(code);
        if (!text.empty()) return text;
    }
    return "Error " + std::to_string(code) + ".";
}

bool ErrorOccurred() {
    return State().errorOccurred;
}
bool WarningOccurred() {
    return State().warningOccurred;
}
const tErrorLog& ErrorLog() {
    return State().log;
}

} // namespace lmd
