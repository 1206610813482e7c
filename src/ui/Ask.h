// Questions to the user: modal message boxes titled "Lumenade" with the warning icon. All
// questions go through one replaceable function so that tests can answer them.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lmd {

enum class tAnswer { Yes, No, Cancel };

using tAskFunction = std::function<tAnswer(QWidget* owner, const QString& text, bool withCancel)>;

// Yes/No (or Yes/No/Cancel) question; closing the box counts as No (or Cancel).
tAnswer Ask(QWidget* owner, const QString& text, bool withCancel = false);
// Replaces the question box (an empty function restores the real one).
void SetAskFunction(tAskFunction fn);

} // namespace lmd
