// The main window: creation and destruction, layout, menus, status bar, keys, drops and the
// drag-out of the result.
#include "wndMain.h"
#include "QtText.h"

#include "DialogLaunchers.h"
#include "DisplayFont.h"
#include "EffectPage.h"
#include "Magnifier.h"
#include "PresetGallery.h"
#include "PreviewService.h"
#include "PreviewWidget.h"
#include "ShortenPath.h"
#include "Skins.h"
#include "TabRows.h"
#include "pages/PageAdjust.h"
#include "pages/PageBloom.h"
#include "pages/PageBlur.h"
#include "pages/PageFrame.h"
#include "pages/PageGlitter.h"
#include "pages/PageOther.h"
#include "pages/PagePresets.h"
#include "pages/PageSketch.h"
#include "pages/PageSoften.h"
#include "pages/PageStock.h"

#include "engine/Stock.h"
#include "foundation/Random.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "services/Product.h"
#include "services/Settings.h"
#include "services/uFolders.h"
#include "services/uHelp.h"
#include "services/uMRU.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <filesystem>

namespace lmd {

namespace {

// A horizontal strip of fixed height holding a label or buttons.
QWidget* Strip(QWidget* parent, int height) {
    // The caller gives the strip its own layout. The fixed height keeps it from growing when the
    // column stretches, so the spare height goes to the tab widget added with stretch 1.
    auto* w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

// A button whose underlined letter is also its command's shortcut leaves the key to the
// command: two shortcuts for one key cancel each other out, and neither would run.
void LeaveKeyToAction(QAbstractButton* button, const QAction* action) {
    // A button's mnemonic sets its shortcut: "&Apply" gives Alt+A, which EffectApply also holds,
    // so the button's key is cleared. A click still triggers the action through the clicked
    // connection. "&Reject" gives Alt+R, which EffectUndo does not hold (Alt+Z, Ctrl+Z), so that
    // button keeps its key.
    if (action->shortcuts().contains(button->shortcut())) button->setShortcut(QKeySequence());
}

} // namespace

// The steps run in a fixed order. Actions come before the panels and menus, which bind buttons and
// menu items to acts_. ConnectServices renames HelpAbout. RestoreWindowSettings refreshes the
// recent-files menu from recentItems_. The Presets page built in CreateEffectPanel is shaped only
// after the user files are prepared.
TMainWnd::TMainWnd(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainWnd");
    resize(851, 660);
    setMinimumSize(640, 480);
    setAcceptDrops(true); // files dropped from the desktop
    StartServices();
    CreateActions();
    CreateLayout();
    CreateMenus();
    CreateStatusBar();
    previews_ = new TPreviewService(this);
    ConnectPreviews();
    // This comes after CreateActions because it retitles acts_.HelpAbout. It installs the MRU
    // callback before anything asks for a menu refresh.
    ConnectServices();
    // This needs recentItems_ from CreateActions and the pages from CreateLayout. It fills the
    // recent-files menu and hands the display font to the Presets page.
    RestoreWindowSettings();
    PrepareUserFilesAndPresets();
    StartTimers();
}

void TMainWnd::StartServices() {
    InitRunMode(); // run mode and folders
    HelpInit(ConfigFilePath(), HelpSitePath, HelpBaseURL);
    SetHelpMode(hmHelpFileThenOnline);
}

void TMainWnd::ConnectServices() {
    acts_.HelpAbout->setText("&About Lumenade");
    MRUInit(MRUSlotCount, [this] { UpdateRecentFilesMenu(); }); // eight recent files
    InstallCallbacks();                                         // error log and status service
    // The icon stays hidden until the error log's callback reports an error or a warning.
    ShowWarningIcon(false);
}

void TMainWnd::RestoreWindowSettings() {
    tWindowSettings ws; // the current values serve as defaults
    // A skin name stored in the settings replaces this one; without a stored name, the default
    // skin stays.
    ws.SkinName = kDefaultSkinName;
    LoadWindowSettings(ws);
    RestorePlacement(ws);
    openFolder_ = FromUtf8(ws.OpenDialogFolder);
    saveFolder_ = FromUtf8(ws.SaveDialogFolder);
    skinName_ = ws.SkinName;
    useSkins_ = ws.UseSkinnedInterface;
    UpdateRecentFilesMenu();
    ApplyDisplayFont();
    setWindowTitle("Lumenade");
    SetStatus(" Lumenade 1.0", 0);
    ApplySkin(skinName_, useSkins_); // skins come from the program's "skins/" folder
}

void TMainWnd::PrepareUserFilesAndPresets() {
    // Main settings, the first run's copies of the defaults, then the preset tree.
    tFirstRunHooks hooks;
    // The hooks let the first-run step switch the tab view and open an image without knowing the
    // window.
    hooks.ApplyShowOnlyPresetsTab = [this](bool on) { SetShowOnlyPresetsTab(on); };
    hooks.OpenImageFile = [this](const std::string& path) {
        // The open has its own Guarded, so it is handled apart from the rest of PrepareUserFiles.
        Guarded([&] { OpenImageFile(FromUtf8(path)); });
    };
    Guarded([&] { PrepareUserFiles(hooks); });
    // The cast relies on CreateEffectPanel having put a TPagePresets at index tpPresets.
    if (auto* presets = static_cast<TPagePresets*>(pages_[tpPresets])) presets->ShapeTree();
    UpdateFileActions();
    RandomizeFromClock();
}

void TMainWnd::StartTimers() {
    mainTimer_ = new QTimer(this);
    // Every second, StatusTick runs on the interface thread.
    mainTimer_->setInterval(1000);
    connect(mainTimer_, &QTimer::timeout, this, [] { StatusTick(); });
    mainTimer_->start();
    // Installed on the application, the filter sees the events of every object: keys at the native
    // window, and mouse events on btnCompare_ and warningIcon_.
    qApp->installEventFilter(this);
    // This sets the first enabled states of the actions once the event loop turns.
    ScheduleUpdate();
}

TMainWnd::~TMainWnd() {
    // The filter goes first, so no event reaches the window while it is being torn down.
    qApp->removeEventFilter(this);
    // If closeEvent has already saved, the closing_ flag makes this call return at once.
    SaveSettingsOnExit();
    // The window's callbacks must not outlive it.
    ErrorLogInit(nullptr, nullptr);
    StatusInit({});
}

void TMainWnd::RestorePlacement(const tWindowSettings& ws) {
    // The stored size is never taken below the minimum size. For example, a stored width of 500
    // becomes 640.
    const QSize size(std::max(ws.Width, minimumWidth()), std::max(ws.Height, minimumHeight()));
    // Left and Top both zero count as no stored place: only the size is restored, and the system
    // places the window.
    if (ws.Left != 0 || ws.Top != 0) {
        const QRect stored(QPoint(ws.Left, ws.Top), size);
        // A place on a screen that is no longer there is not restored: the window would be
        // out of reach.
        bool visible = false;
        // A screen counts if its available area overlaps the stored rectangle even in part.
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen->availableGeometry().intersects(stored)) visible = true;
        if (visible)
            setGeometry(stored);
        else
            resize(size);
    } else {
        resize(size);
    }
    // Maximizing comes after the geometry, so normalGeometry keeps the restored size. A stored
    // wsMinimized is not acted on here; only wsMaximized is.
    if (ws.WindowState == wsMaximized) setWindowState(Qt::WindowMaximized);
}

void TMainWnd::SaveSettingsOnExit() {
    // Both closeEvent and the destructor call this; the flag lets the steps run only once.
    if (closing_) return;
    closing_ = true;
    tWindowSettings ws;
    // The normal placement: where the window's inside stands and how big it is when neither
    // maximized nor minimized; restored the same way, so restarts leave it exactly in place.
    const QRect g = normalGeometry();
    ws.Left = g.x();
    ws.Top = g.y();
    ws.Width = g.width();
    ws.Height = g.height();
    // All three states are stored, but RestorePlacement acts only on wsMaximized.
    ws.WindowState = isMaximized() ? wsMaximized : (isMinimized() ? wsMinimized : wsNormal);
    ws.OpenDialogFolder = ToUtf8(openFolder_);
    ws.SaveDialogFolder = ToUtf8(saveFolder_);
    ws.SkinName = skinName_;
    ws.UseSkinnedInterface = useSkins_;
    // The settings write has its own Guarded, so the shutdown steps after it still run.
    Guarded([&] { SaveWindowSettings(ws); });
    CloseHelp();
    // Preview jobs stop before the image closes, so none keeps running on it.
    previews_->StopAll();
    CloseImage(false);
    ClearErrorLog();
    Guarded([] { SaveMainSettings(); });
}

// The objectName set here lets Action() find the action. The handler always runs through Command:
// it is dropped while actions are suspended, runs guarded, and schedules a refresh of the enabled
// states.
QAction* TMainWnd::MakeAction(const char* name, const QString& caption,
                              const QKeySequence& shortcut, void (TMainWnd::*handler)()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    // With WindowShortcut the key works while focus is anywhere in the window, including for
    // actions that sit in no menu, such as EffectApply.
    a->setShortcutContext(Qt::WindowShortcut);
    if (handler)
        connect(a, &QAction::triggered, this,
                [this, handler] { Command([&] { (this->*handler)(); }); });
    // Adding the action to the window is what lets the shortcuts of actions outside any menu fire.
    addAction(a);
    return a;
}

QAction* TMainWnd::MakeAction(const char* name, const QString& caption,
                              const QKeySequence& shortcut,
                              std::function<void(TMainWnd&)> handler) {
    // The cast chooses the member-pointer overload with no handler. The std::function is then
    // connected on its own, so it too runs through Command.
    QAction* a = MakeAction(name, caption, shortcut, static_cast<void (TMainWnd::*)()>(nullptr));
    connect(a, &QAction::triggered, this, [this, handler] { Command([&] { handler(*this); }); });
    return a;
}

QAction* TMainWnd::Action(const char* name) const {
    // The search is by objectName, so it also finds the recent items named miRecent1 and up. It
    // returns null when no child matches.
    return findChild<QAction*>(name);
}

void TMainWnd::Command(const std::function<void()>& fn) {
    // While actions are suspended, every command made by MakeAction does nothing.
    if (actionsSuspended_) return;
    Guarded(fn);
    ScheduleUpdate();
}

void TMainWnd::Guard(const std::function<void()>& fn) {
    Guarded(fn);
}

void TMainWnd::RepaintNow() {
    // repaint draws at once rather than waiting for the event loop, as update would.
    repaint();
}

void TMainWnd::CreateActions() {
    acts_.FileOpen = MakeAction("actFileOpen", "&Open...", QKeySequence("Ctrl+O"),
                                &TMainWnd::actFileOpenExecute);
    acts_.FileSaveAs = MakeAction("actFileSaveAs", "Save &As...", QKeySequence("Ctrl+S"),
                                  &TMainWnd::actFileSaveAsExecute);
    acts_.FileRevert =
        MakeAction("actFileRevert", "&Revert", QKeySequence("Ctrl+R"), &TMainWnd::RevertImage);
    acts_.FileClose = MakeAction("actFileClose", "&Close", {}, &TMainWnd::actFileCloseExecute);
    acts_.FileExit =
        MakeAction("actFileExit", "E&xit", QKeySequence("Ctrl+Q"), &TMainWnd::actFileExitExecute);
    acts_.EditPreferences =
        MakeAction("actEditPreferences", "Preferences...", QKeySequence("Ctrl+U"),
                   &TMainWnd::actEditPreferencesExecute);
    acts_.EffectApply = MakeAction("actEffectApply", "&Apply", QKeySequence("Alt+A"),
                                   &TMainWnd::actEffectApplyExecute);
    acts_.EffectApply->setStatusTip("Apply selected effect.");
    acts_.EffectAccept = MakeAction("actEffectAccept", "Acc&ept", QKeySequence("Alt+E"),
                                    &TMainWnd::actEffectAcceptExecute);
    acts_.EffectAccept->setStatusTip("Make applied effect permanent.");
    acts_.EffectCompare = MakeAction("actEffectCompare", "&Compare", QKeySequence("Alt+C"),
                                     &TMainWnd::actEffectCompareExecute);
    acts_.EffectCompare->setStatusTip("Compare image with undo.");
    acts_.EffectUndo = MakeAction("actEffectUndo", "&Reject", QKeySequence("Alt+Z"),
                                  &TMainWnd::actEffectUndoExecute);
    // This replaces the Alt+Z given to MakeAction with both keys, so Ctrl+Z also rejects.
    acts_.EffectUndo->setShortcuts({QKeySequence("Alt+Z"), QKeySequence("Ctrl+Z")});
    acts_.EffectUndo->setStatusTip("Undo applied effect.");
    acts_.EffectHistory = MakeAction("actEffectHistory", "Save current effects as &Preset",
                                     QKeySequence("Ctrl+P"), &TMainWnd::actEffectHistoryExecute);
    acts_.EffectTestAll = MakeAction("actEffectTestAll", "Test all effects (HTML output)", {},
                                     &TMainWnd::actEffectTestAllExecute);
    acts_.EffectTestAll->setStatusTip("Test all effects (HTML output)");
    acts_.OpenPresetsFolder = MakeAction("actOpenPresetsFolder", "Open presets folder", {},
                                         &TMainWnd::actOpenPresetsFolderExecute);
    acts_.HelpContents = MakeAction("actHelpContents", "Help &Contents", QKeySequence("Ctrl+F1"),
                                    &TMainWnd::actHelpContentsExecute);
    // ConnectServices later changes this caption to "&About Lumenade".
    acts_.HelpAbout = MakeAction("actHelpAbout", "About", {}, &TMainWnd::actHelpAboutExecute);
    acts_.CheckForUpdates = MakeAction("actCheckForUpdates", "Check for &Updates", {},
                                       &TMainWnd::actCheckForUpdatesExecute);
    acts_.ErrorLog = MakeAction("actErrorLog", "Error log", QKeySequence("Ctrl+L"),
                                &TMainWnd::actErrorLogExecute);
    acts_.Magnifier = MakeAction("actMagnifier", "&Magnifier", QKeySequence("Ctrl+M"),
                                 &TMainWnd::ToggleMagnifier);
    // ToggleMagnifier keeps the check mark in step with the magnifier's visibility.
    acts_.Magnifier->setCheckable(true);
    // The view actions must exist here, because CreateMenus adds acts_.ViewGallery and the others.
    CreateViewActions();
    // Tags are 1-based: item i carries tag i+1. UpdateRecentFilesMenu finds an item by slot.Tag -
    // 1. The items stay hidden until a slot makes them visible.
    for (size_t i = 0; i < recentItems_.size(); ++i) {
        auto* item = new QAction(this);
        item->setObjectName(QString("miRecent%1").arg(i + 1));
        item->setVisible(false);
        const int tag = static_cast<int>(i) + 1;
        connect(item, &QAction::triggered, this, [this, tag] {
            Command([&] {
                const tMRUFile file = MRUGetFile(tag);
                // An entry with no existing file (empty Existing) opens nothing.
                if (!file.Existing.empty()) ProcessParam(FromUtf8(file.Existing));
            });
        });
        recentItems_[i] = item;
    }
}

void TMainWnd::CreateMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction(acts_.FileOpen);
    file->addAction(acts_.FileSaveAs);
    file->addAction(acts_.FileRevert);
    file->addAction(acts_.FileClose);
    file->addSeparator();
    file->addAction(acts_.EditPreferences);
    file->addSeparator();
    // Every item is added, even hidden ones; their visibility alone decides what the menu shows.
    for (QAction* item : recentItems_) file->addAction(item);
    file->addSeparator();
    file->addAction(acts_.FileExit);
    QMenu* view = menuBar()->addMenu("&View");
    view->addAction(acts_.ViewGallery);
    view->addAction(acts_.ViewSplit);
    view->addSeparator();
    view->addAction(acts_.ViewFit);
    view->addAction(acts_.View100);
    view->addAction(acts_.ViewZoomIn);
    view->addAction(acts_.ViewZoomOut);
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->addAction(acts_.Magnifier);
    tools->addAction(acts_.EffectHistory);
    tools->addAction(acts_.OpenPresetsFolder);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(acts_.HelpContents);
    help->addAction(acts_.CheckForUpdates);
    help->addSeparator();
    help->addAction(acts_.HelpAbout);
}

void TMainWnd::CreateLayout() {
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    CreateEffectPanel(central);
    row->addWidget(effectPanel_);
    CreateImagePanel(central);
    // The effect panel has a fixed width of 240, so stretch 1 gives the image panel all the
    // remaining width.
    row->addWidget(imagePanel_, 1);

    // With no image open both panels are hidden; a quiet hint fills the empty window.
    emptyHint_ = new QLabel("Open a photo with Ctrl+O or drop one here", central);
    emptyHint_->setObjectName("EmptyHint");
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setEnabled(false); // drawn in the style's subdued text colour
    row->addWidget(emptyHint_, 1);
    setCentralWidget(central);
}

// Left: "Effects:", the tabs, the Apply button.
void TMainWnd::CreateEffectPanel(QWidget* central) {
    effectPanel_ = new QWidget(central);
    effectPanel_->setObjectName("MainEffectPanel");
    effectPanel_->setFixedWidth(240);
    auto* left = new QVBoxLayout(effectPanel_);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    // The strip is 21 high, the same as previewHeader_, so the two headers line up across the
    // window.
    QWidget* effectsStrip = Strip(effectPanel_, 21);
    auto* effectsLabel = new QLabel("Effects:", effectsStrip);
    effectsLabel->setObjectName("lblEffects");
    (new QHBoxLayout(effectsStrip))->addWidget(effectsLabel);
    effectsStrip->layout()->setContentsMargins(4, 0, 4, 0);
    left->addWidget(effectsStrip);

    pageControl_ = new QTabWidget(effectPanel_);
    pageControl_->setObjectName("MainPageControl");
    pageControl_->setUsesScrollButtons(true);
    pageControl_->setElideMode(Qt::ElideNone);
    pages_[tpAdjust] = new TPageAdjust(pageControl_);
    pages_[tpSoften] = new TPageSoften(pageControl_);
    pages_[tpBlur] = new TPageBlur(pageControl_);
    pages_[tpBloom] = new TPageBloom(pageControl_);
    pages_[tpFrame] = new TPageFrame(pageControl_);
    pages_[tpGlitter] = new TPageGlitter(pageControl_);
    pages_[tpSketch] = new TPageSketch(pageControl_);
    pages_[tpOther] = new TPageOther(pageControl_);
    pages_[tpStock] = new TPageStock(*this, pageControl_);
    pages_[tpPresets] = new TPagePresets(*this, pageControl_);
    // Both arrays follow the tp index order. Entry i names and captions pages_[i], so they must
    // stay in step with the page indices.
    const char* names[tpCount] = {"tsAdjust",  "tsSoften", "tsBlur",  "tsBloom", "tsFrame",
                                  "tsGlitter", "tsSketch", "tsOther", "tsStock", "tsPresets"};
    const char* captions[tpCount] = {" Adjust ",  " Soften ", "Blur",  " Bloom ", " Frame ",
                                     " Glitter ", "Sketch",   "Other", "Blend",   " Presets "};
    for (int i = 0; i < tpCount; ++i) {
        pages_[static_cast<size_t>(i)]->setObjectName(names[i]);
        pageControl_->addTab(pages_[static_cast<size_t>(i)], captions[i]);
        // The enabled state is refreshed on the spot, because ScheduleUpdate's refresh runs only
        // later. Apply is triggered only when the current state allows it.
        connect(pages_[static_cast<size_t>(i)], &TEffectPage::applyRequested, this, [this] {
            UpdateEffectActions();
            if (acts_.EffectApply->isEnabled()) acts_.EffectApply->trigger();
        });
    }
    // The window starts on the Presets tab, and activePage_ mirrors that choice.
    pageControl_->setCurrentIndex(tpPresets);
    activePage_ = tpPresets;
    // The captions wrap onto several rows instead of scrolling in the narrow panel.
    tabRows_ = new TTabRows(pageControl_, effectPanel_);
    left->addWidget(tabRows_);
    connect(pageControl_, &QTabWidget::currentChanged, this, [this](int index) {
        Guarded([&] { MainPageControlChange(index); });
        ScheduleUpdate();
    });
    left->addWidget(pageControl_, 1);

    // The strip is 37 high: margins of 7 above and 7 below plus the button's 23.
    QWidget* applyStrip = Strip(effectPanel_, 37);
    auto* applyRow = new QHBoxLayout(applyStrip);
    applyRow->setContentsMargins(4, 7, 4, 7);
    applyRow->addStretch(1);
    btnApply_ = new QPushButton("&Apply", applyStrip);
    btnApply_->setObjectName("btnApply");
    LeaveKeyToAction(btnApply_, acts_.EffectApply);
    btnApply_->setFixedSize(75, 23);
    // The click goes through the action, and so through Command and its suspension check.
    connect(btnApply_, &QPushButton::clicked, acts_.EffectApply, &QAction::trigger);
    applyRow->addWidget(btnApply_);
    left->addWidget(applyStrip);
}

// Right: "Preview:", the preview (or the gallery in its place), Accept / Compare / Split /
// Reject.
void TMainWnd::CreateImagePanel(QWidget* central) {
    imagePanel_ = new QWidget(central);
    imagePanel_->setObjectName("MainImagePanel");
    auto* right = new QVBoxLayout(imagePanel_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    previewHeader_ = new QLabel("Preview:", imagePanel_);
    previewHeader_->setObjectName("PreviewHeader");
    previewHeader_->setFixedHeight(21);
    previewHeader_->setContentsMargins(4, 0, 4, 0);
    previewHeader_->setFrameShape(QFrame::Panel);
    previewHeader_->setFrameShadow(QFrame::Raised);
    right->addWidget(previewHeader_);
    // The preview, or in its place the gallery of a folder's presets.
    viewStack_ = new QStackedWidget(imagePanel_);
    // Preview is stack index 0 and the gallery index 1, in the order they are added.
    preview_ = new TPreviewWidget(viewStack_);
    connect(preview_, &TPreviewWidget::dragStarted, this,
            [this] { Guarded([&] { StartDragOut(); }); });
    gallery_ = new TPresetGallery(viewStack_);
    viewStack_->addWidget(preview_);
    viewStack_->addWidget(gallery_);
    right->addWidget(viewStack_, 1);
    QWidget* buttons = Strip(imagePanel_, 37);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(4, 7, 4, 7);
    // Each button follows its action's enabled state through the changed signal and passes its
    // clicks to the action further down. Alt+E on Accept and Alt+C on Compare match their actions,
    // so those buttons lose their own keys.
    auto makeButton = [&](const char* name, const char* caption, QAction* a) {
        auto* b = new QPushButton(caption, buttons);
        b->setObjectName(name);
        b->setFixedSize(75, 23);
        buttonRow->addWidget(b);
        LeaveKeyToAction(b, a);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        return b;
    };
    btnAccept_ = makeButton("btnAccept", "Acc&ept", acts_.EffectAccept);
    btnCompare_ = makeButton("btnCompare", "&Compare", acts_.EffectCompare);
    btnSplit_ = new QPushButton("Split", buttons);
    btnSplit_->setObjectName("btnSplit");
    btnSplit_->setCheckable(true);
    btnSplit_->setFixedSize(75, 23);
    btnSplit_->setToolTip("Before and after side by side (Ctrl+D)");
    connect(btnSplit_, &QPushButton::toggled, this, [this](bool on) {
        // A toggle that already matches splitView_ does nothing, and while actions are suspended
        // the toggle is ignored.
        if (on != splitView_ && !actionsSuspended_) Guarded([&] { SetSplitView(on); });
    });
    buttonRow->addWidget(btnSplit_);
    btnUndo_ = makeButton("btnUndo", "&Reject", acts_.EffectUndo);
    buttonRow->addStretch(1);
    // Compare has no such connection; its pressed and clicked handlers below decide when the
    // action runs.
    connect(btnAccept_, &QPushButton::clicked, acts_.EffectAccept, &QAction::trigger);
    connect(btnUndo_, &QPushButton::clicked, acts_.EffectUndo, &QAction::trigger);
    // Compare: held with any mouse button it shows the image before the effect until release
    // (the window's event filter sees the button's mouse events); the keyboard (Space on the
    // focused button) runs the 300 ms command wherever the pointer is.
    connect(btnCompare_, &QPushButton::pressed, this, [this] {
        // With a mouse press, mouseButtons() is not NoButton, so this stays false. The event
        // filter has already cleared compareByKey_ and run CompareDown. Space on the focused
        // button leaves it true.
        compareByKey_ = !compareHeld_ && QApplication::mouseButtons() == Qt::NoButton;
    });
    connect(btnCompare_, &QPushButton::clicked, this, [this] {
        // A mouse release also emits clicked; the false flag keeps it from running the timed
        // command a second time.
        if (!compareByKey_) return;
        compareByKey_ = false;
        acts_.EffectCompare->trigger();
    });
    right->addWidget(buttons);
}

void TMainWnd::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("MainStatusBar");
    bar->setSizeGripEnabled(true);
    progressBar_ = new QProgressBar(bar);
    progressBar_->setObjectName("MainProgressBar");
    // The bar takes values from 0 to 255, as passed to ShowProgress.
    progressBar_->setRange(0, 255);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(140 - 12);
    warningIcon_ = new QLabel(bar);
    warningIcon_->setObjectName("WarningIcon");
    warningIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(12, 12));
    warningIcon_->setFixedSize(22, 16);
    warningIcon_->setAlignment(Qt::AlignCenter);
    warningIcon_->setToolTip("Show the error log");
    // The application-wide filter already sees the icon's events; a press on it opens the log and
    // is consumed there.
    warningIcon_->installEventFilter(this);
    statusText_ = new QLabel(bar);
    statusText_->setObjectName("StatusText");
    bar->addWidget(progressBar_);
    bar->addWidget(warningIcon_);
    bar->addWidget(statusText_, 1);
    zoomLabel_ = new QLabel(bar);
    zoomLabel_->setObjectName("ZoomLabel");
    zoomLabel_->setToolTip("Zoom: Ctrl+0 fits, Ctrl+1 shows 100 %, the wheel zooms");
    // As a permanent widget, the zoom label sits at the right and is not covered by temporary
    // messages.
    bar->addPermanentWidget(zoomLabel_);
}

void TMainWnd::InstallCallbacks() {
    // The error log and the status service may be reached from a job's worker thread: what
    // they ask of the window is done on the interface thread.
    ErrorLogInit([this] { OnInterfaceThread([this] { ShowWarningIcon(false); }); },
                 [this](const tErrorLog&) {
                     OnInterfaceThread([this] {
                         ShowWarningIcon(ErrorOccurred() || WarningOccurred());
                         // The dialog opens once the current command has finished.
                         if (ErrorOccurred())
                             QTimer::singleShot(0, this, [this] { ShowErrorLogDialog(); });
                     });
                 });
    tStatusCallbacks cb;
    // When all status work is done, the error log is told, which can lead to the callbacks above.
    cb.AllDone = [] { ErrorLogNotify(); };
    cb.ShowText = [this](const std::string& text) {
        OnInterfaceThread([this, text] { ShowStatusText(text); });
    };
    cb.ShowProgress = [this](int value) {
        OnInterfaceThread([this, value] { ShowProgress(value); });
    };
    cb.BusyBegin = [this] {
        OnInterfaceThread([this] {
            // The flag keeps at most one wait cursor pushed, so a single restore always undoes it
            // however many BusyBegin calls come in.
            if (!busyCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
            busyCursor_ = true;
        });
    };
    cb.BusyEnd = [this] {
        OnInterfaceThread([this] {
            // Without a matching begin, nothing is restored.
            if (busyCursor_) QApplication::restoreOverrideCursor();
            busyCursor_ = false;
        });
    };
    StatusInit(cb);
}

void TMainWnd::ShowStatusText(const std::string& text) {
    statusText_->setText(FromUtf8(text));
    statusText_->repaint(); // visible while an effect runs without the event loop turning
}

void TMainWnd::ShowProgress(int value) {
    progressBar_->setValue(value);
    // Like the status text, the bar is redrawn at once so it moves while an effect runs.
    progressBar_->repaint();
}

void TMainWnd::ShowWarningIcon(bool flag) {
    warningIcon_->setVisible(flag);
}
bool TMainWnd::WarningIconShown() const {
    // isHidden reflects the last explicit show or hide, so this gives the flag's value even before
    // the window is on screen.
    return !warningIcon_->isHidden();
}
QString TMainWnd::StatusText() const {
    return statusText_->text();
}

void TMainWnd::ShowErrorLogDialog() {
    // A click on the icon with an empty log opens nothing.
    if (ErrorLog().Count() == 0) return;
    ShowErrorLogDialogFor(this);
}

void TMainWnd::HandleUncaught(const std::exception* e) {
    if (e && IsAbort(*e)) return; // already in the error log
    // With no exception object, a generic text is shown instead of what().
    SetStatus(e ? e->what() : "Unexpected error", 15000);
}

void TMainWnd::ApplyDisplayFont() {
    const QFont font = DisplayQFont();
    statusBar()->setFont(font);
    if (auto* presets = static_cast<TPagePresets*>(pages_[tpPresets]))
        presets->SetDisplayFont(font);
}

void TMainWnd::SetShowOnlyPresetsTab(bool on) {
    // Every tab before Presets is hidden or shown. Presets is the last of the ten, so nine tabs
    // are affected.
    for (int i = 0; i < tpPresets; ++i) pageControl_->setTabVisible(i, !on);
    if (on && pageControl_->currentIndex() != tpPresets) pageControl_->setCurrentIndex(tpPresets);
    // The row display is rebuilt to match the new tab visibility.
    tabRows_->Sync();
}

void TMainWnd::UpdateRecentFilesMenu() {
    for (const tMRUSlot& slot : MRUSlots()) {
        // Tag is 1-based; slot 1 uses recentItems_[0].
        QAction* item = recentItems_[static_cast<size_t>(slot.Tag - 1)];
        item->setVisible(slot.Visible);
        if (!slot.Visible) continue;
        // Long paths lose folders in their middle to fit 220 pixels; the file name stays.
        const QString path = ShortenPath(FromUtf8(slot.Path), fontMetrics(), 220);
        // slot.Number comes after "&", so the number becomes the item's underlined key. For
        // example, "&3 …" is chosen with 3.
        item->setText(QString("&%1 %2").arg(slot.Number).arg(LiteralMnemonicText(path)));
        // The tooltip shows the full path that the shortened text may cut.
        item->setToolTip(FromUtf8(slot.Path));
    }
}

void TMainWnd::ScheduleUpdate() {
    // Any number of calls in one event-loop turn lead to a single refresh.
    if (updateScheduled_) return;
    updateScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the refresh, so a call made during it queues a new one.
        updateScheduled_ = false;
        MainActionListUpdate();
    });
}

void TMainWnd::MainActionListUpdate() {
    Guarded([&] {
        UpdateFileActions();
        UpdateEffectActions();
    });
}

void TMainWnd::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent also comes after hiding and showing again; the start work runs only on the first
    // show.
    if (started_) return;
    started_ = true;
    // The rest of the start happens once the window is on the screen.
    QTimer::singleShot(0, this, [this] { WMStartup(); });
}

void TMainWnd::WMStartup() {
    const QStringList args = QApplication::arguments();
    // Only the first argument after the program name is opened.
    if (args.size() >= 2) Guarded([&] { ProcessParam(args[1]); });
    ScheduleUpdate();
}

void TMainWnd::closeEvent(QCloseEvent* event) {
    // If ConfirmExit throws, allow stays true and the window closes.
    bool allow = true;
    Guarded([&] { allow = ConfirmExit(); });
    if (!allow) {
        event->ignore();
        return;
    }
    event->accept();
    // The save runs only once the close is accepted.
    SaveSettingsOnExit();
}

bool TMainWnd::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Every key reaches the window's native window first, once, before it passes through
        // the focused control and its parents; it is looked at there only and passed on.
        if (watched != windowHandle()) break;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The flag is only set here; this function never clears it.
        if (key->key() == Qt::Key_Escape) escapePressed_ = true;
        // Plain F1 opens the help on "all"; Ctrl+F1 is the HelpContents action instead.
        if (key->key() == Qt::Key_F1 && !key->modifiers() && isActiveWindow() && !actionsSuspended_)
            Guarded([] { ShowHelp("all"); });
        break;
    }
    case QEvent::MouseButtonRelease:
        // QPushButton handles the left button itself. For any other button the window releases the
        // look by hand and consumes the event.
        if (watched == btnCompare_ && compareHeld_) {
            Guarded([&] { CompareUp(); });
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
                btnCompare_->setDown(false);
                ScheduleUpdate();
                return true;
            }
        }
        // Every mouse or key release refreshes the action states.
        ScheduleUpdate();
        break;
    case QEvent::KeyRelease:
        ScheduleUpdate();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press or double-click on the icon opens the log, and the icon sees no more of it.
        if (watched == warningIcon_) {
            Guarded([&] { ShowErrorLogDialog(); });
            return true;
        }
        if (watched == btnCompare_ && btnCompare_->isEnabled() && !actionsSuspended_) {
            compareByKey_ = false;
            Guarded([&] { CompareDown(); });
            // The button itself reacts to the left button only; it looks pressed for any.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
                btnCompare_->setDown(true);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainWnd::dragEnterEvent(QDragEnterEvent* event) {
    // A null source means the drag comes from outside this application. The window's own drag-out
    // copy is refused, so it is not reopened here.
    if (event->mimeData()->hasUrls() && event->source() == nullptr) event->acceptProposedAction();
}

void TMainWnd::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    OpenDroppedFiles(urls);
}

void TMainWnd::OpenDroppedFiles(const QList<QUrl>& urls) {
    // The first dropped path that is an existing file opens; errors stay here.
    Guarded([&] {
        for (const QUrl& url : urls) {
            if (!url.isLocalFile()) continue;
            const QString path = url.toLocalFile();
            if (QFileInfo(path).isFile()) {
                try {
                    ProcessParam(path);
                } catch (...) {}
                // The loop ends after the first existing file even if opening it failed, so later
                // files are never tried.
                break;
            }
        }
    });
    ScheduleUpdate();
}

QString TMainWnd::DragOutName(const QString& fileName) {
    // beach.jpg gives beach_fx.jpg; a name without extension gets "_fx" appended. Formats that
    // are only read (HEIC, HEIF, AVIF) give a JPEG copy, so that the name matches the contents.
    const QFileInfo info(fileName);
    // suffix() is the part after the last dot, and the match ignores case. "trip.final.HEIC" gives
    // ".HEIC", which is replaced by ".jpg", giving "trip.final_fx.jpg".
    QString ext = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    static const QStringList readOnly{".heic", ".heif", ".hif", ".avif"};
    if (readOnly.contains(ext, Qt::CaseInsensitive)) ext = ".jpg";
    return info.completeBaseName() + "_fx" + ext;
}

QString TMainWnd::WriteDragOutCopy() {
    // With no working image there is nothing to copy, and the drag does not start.
    if (!work_) return {};
    ForceTempFolder();
    const QString path = FromUtf8(TempFolder()) + DragOutName(currentFileName_);
    // The current channels, a pending effect included; history and file name stay as they are.
    SaveImageFile(path, false);
    // If the save left no file, the empty result stops StartDragOut.
    return QFileInfo(path).isFile() ? path : QString();
}

void TMainWnd::StartDragOut() {
    const QString path = WriteDragOutCopy();
    if (path.isEmpty()) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    drag->setMimeData(mime);
    // exec runs until the drop ends or is cancelled. The drag is offered as a move.
    drag->exec(Qt::MoveAction);
}

void TMainWnd::ToggleMagnifier() {
    QAction* a = acts_.Magnifier;
    if (magnifier_ && magnifier_->isVisible()) {
        magnifier_->hide();
        a->setChecked(false);
        ShowStatus("Magnifier tool deactivated.", 1000);
    } else {
        // The magnifier is made on first use and then only hidden and shown again.
        if (!magnifier_) {
            magnifier_ = new TMagnifier(this);
            // Closing it by hand only schedules a refresh of the action states.
            connect(magnifier_, &TMagnifier::closedByUser, this, [this] { ScheduleUpdate(); });
        }
        magnifier_->ShowAtDefaultPlace();
        a->setChecked(true);
        ShowStatus("Magnifier tool activated.", 1000);
    }
}

} // namespace lmd
