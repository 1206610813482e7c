/*
 * Ask sends every question through the installed override when one is set, and otherwise through a
 * modal Yes/No or Yes/No/Cancel warning box; SetAskFunction swaps the override.
 */
#include "Ask.h"

#include <QMessageBox>

namespace lmd {

namespace {

tAskFunction& Override() {
    static tAskFunction fn;
    return fn;
}

tAnswer AskWithBox(QWidget* owner, const QString& text, bool withCancel) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumenade"), text, buttons, owner);
    // Escape and the close button report the escape button, so they map to Cancel with three
    // buttons and to No with two.
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return tAnswer::Yes;
    case QMessageBox::No:
        return tAnswer::No;
    // Any other result code is treated like closing the box.
    default:
        return withCancel ? tAnswer::Cancel : tAnswer::No;
    }
}

} // namespace

tAnswer Ask(QWidget* owner, const QString& text, bool withCancel) {
    if (Override()) return Override()(owner, text, withCancel);
    return AskWithBox(owner, text, withCancel);
}

void SetAskFunction(tAskFunction fn) {
    Override() = std::move(fn);
}

} // namespace lmd
