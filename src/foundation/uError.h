// The error log: errors and warnings of the current top-level operation, with repeats of one
// code folded into a summary entry, and the abort marker that ends an operation once an error
// has been logged.
#pragma once

#include "uBase.h"
#include "uObjList.h"

#include <exception>
#include <functional>
#include <string>

namespace lmd {

enum : int { ekInfo = 0, ekWarning = 2, ekError = 4 };

// Application errors and warnings; 100 marks an unexpected failure while saving.
constexpr int ecApplication = 1000;
constexpr int ecSaveFailure = 100;
constexpr int ecGeneric = 0;

struct tError : tBase {
    int Kind = ekError;
    int Code = ecGeneric; // -1: Text is itself the description
    std::string Text;     // UTF-8
    int Count = 0;        // 0 for an ordinary entry; folded repeats for a summary entry
};

// The abort marker: raised by LogError after the entry is recorded. Handlers recognise it by
// its message and pass it on without showing or logging it again.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "x"; }
};

bool IsAbort(const std::exception& e) noexcept;

using tErrorLog = tObjList<tError>;
using tErrorClearFn = std::function<void()>;
using tErrorNotifyFn = std::function<void(const tErrorLog&)>;
using tErrorTextSource = std::function<std::string(int code)>;

// Discards any previous log and stores the callbacks; both flags are reset.
void ErrorLogInit(tErrorClearFn onClear, tErrorNotifyFn onNotify);
[[noreturn]] void LogError(int code, const std::string& text);
void LogWarning(int code, const std::string& text);
void ClearErrorLog();
void ErrorLogNotify();
void AddErrorTextSource(tErrorTextSource source);
std::string ErrorText(int code);

bool ErrorOccurred();
bool WarningOccurred();
const tErrorLog& ErrorLog();

} // namespace lmd
