// The entry points of the dialogs: each creates its dialog over the main window, centres it,
// lets waiting events run, shows it modally and destroys it.
#include "DialogLaunchers.h"

#include "dlgAbout.h"
#include "dlgEffectHistory.h"
#include "dlgErrorLog.h"
#include "dlgPreferences.h"
#include "wndMain.h"

#include "foundation/uError.h"

#include <QCoreApplication>
#include <QPointer>

namespace lmd {

QPoint CenteredPosition(const QRect& owner, const QSize& dialog) {
    // Integer division truncates toward zero, also for a dialog wider than its owner.
    const int left = owner.x() + (owner.width() - dialog.width()) / 2;
    const int top = owner.y() + (owner.height() - dialog.height()) / 2;
    return {left < 0 ? 0 : left, top < 0 ? 0 : top};
}

void CenterOverOwner(QWidget* owner, QWidget* dialog) {
    if (!owner || !dialog) return;
    const QWidget* window = owner->window();
    const QRect outer = window->frameGeometry();
    // A dialog not shown yet has no frame; it will get one like its owner's.
    const QSize size = dialog->isVisible()
                           ? dialog->frameGeometry().size()
                           : dialog->size() + (outer.size() - window->geometry().size());
    dialog->move(CenteredPosition(outer, size));
}

namespace {

// Runs a dialog created on the heap and destroys it afterwards; `after` reads what it needs
// from the dialog before that. A dialog destroyed meanwhile (with its owner) counts as cancelled.
template <class Dlg, class After>
int RunModal(QWidget* owner, Dlg* dialog, After&& after) {
    QPointer<Dlg> guard(dialog);
    CenterOverOwner(owner, dialog);
    QCoreApplication::processEvents();
    int result = guard ? guard->exec() : QDialog::Rejected;
    if (guard)
        after(*guard);
    else
        result = QDialog::Rejected;
    delete guard.data();
    return result;
}

template <class Dlg>
int RunModal(QWidget* owner, Dlg* dialog) {
    return RunModal(owner, dialog, [](Dlg&) {});
}

tPreferencesHost HostFor(TMainWnd* wnd) {
    tPreferencesHost host;
    host.SetShowOnlyPresetsTab = [wnd](bool on) { wnd->SetShowOnlyPresetsTab(on); };
    host.ApplyDisplayFont = [wnd] { wnd->ApplyDisplayFont(); };
    host.SkinsEnabled = [wnd] { return wnd->SkinsEnabled(); };
    host.SetSkinsEnabled = [wnd](bool on) { wnd->SetSkinsEnabled(on); };
    host.SkinName = [wnd] { return wnd->SkinName(); };
    host.SetSkinName = [wnd](const std::string& name) { wnd->SetSkinName(name); };
    return host;
}

} // namespace

QString ShowEffectHistoryDialog(TMainWnd* wnd, const tWorkImage& work) {
    QString saved;
    RunModal(wnd, new TEffectHistoryDlg(work, wnd),
             [&](TEffectHistoryDlg& dlg) { saved = dlg.SavedPath(); });
    return saved;
}

void ShowPreferencesDialog(TMainWnd* wnd) {
    RunModal(wnd, new TPreferencesDlg(HostFor(wnd), wnd));
}

void ShowErrorLogDialogFor(QWidget* owner) {
    // One error log window at a time: an error while it is open shows in the open one.
    static bool open = false;
    if (open) return;
    open = true;
    try {
        RunModal(owner, new TErrorLogDlg(owner));
    } catch (...) {
        open = false;
        throw;
    }
    open = false;
}

void ShowAboutDialog(QWidget* owner, int runMode) {
    RunModal(owner, new TAboutDlg(runMode, owner));
}

} // namespace lmd
