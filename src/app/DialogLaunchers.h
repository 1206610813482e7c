// The dialogs of the main window: saving the effects as a preset, preferences, the error log
// and the About box. Each is modal, centred over its owner and destroyed when it closes.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace lmd {

class TMainWnd;
class tWorkImage;

// Lists the history and saves it as a preset in the presets folder; returns the saved file's
// path, or an empty text when nothing was saved.
QString ShowEffectHistoryDialog(TMainWnd* wnd, const tWorkImage& work);
// Every control writes through at once (font, quality, skins, Presets only, confirmations).
void ShowPreferencesDialog(TMainWnd* wnd);
// The logged errors and warnings; Copy puts them on the clipboard, Clear & Close empties the log.
void ShowErrorLogDialogFor(QWidget* owner);
void ShowAboutDialog(QWidget* owner, int runMode);

// Centres a dialog over its owner; a negative left or top becomes 0.
void CenterOverOwner(QWidget* owner, QWidget* dialog);
// The place CenterOverOwner gives a dialog of this outer size over an owner with this outer
// rectangle: the halves of the size differences, truncated toward zero.
QPoint CenteredPosition(const QRect& owner, const QSize& dialog);

} // namespace lmd
