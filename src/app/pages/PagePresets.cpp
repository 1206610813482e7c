/*
 * Shows the presets folder as a file tree through a filtering, sorting proxy over a
 * QFileSystemModel. It displays the "//" comment lines of the selected preset file and applies
 * that file to the host's work image at the Mix slider's effect percent. ShapeTree creates both
 * models and replaces them on each call, optionally keeping the open folders and the selection.
 * Until it first runs the tree has no model. Every selection change goes through PresetTreeChange,
 * which resets the mix, asks the host for a quick look or clears it, and refreshes the gallery.
 * RunPresetTest walks a selected folder inside a host job, shows each result on the GUI thread and
 * saves an HTML report.
 */
#include "PagePresets.h"
#include "QtText.h"

#include "PageHost.h"
#include "PreviewWidget.h"

#include "engine/Preset.h"
#include "engine/PresetReport.h"
#include "engine/PresetTest.h"
#include "engine/uImage.h"
#include "foundation/Files.h"
#include "foundation/Progress.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "services/Settings.h"
#include "services/uFolders.h"
#include "services/uHelp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace lmd {

namespace {

// Folder values end with "/"; the tree works with paths without it.
QString WithoutSlash(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    // Every trailing slash goes, so "/data/presets//" becomes "/data/presets", but a lone "/" is
    // kept because of the size check.
    return path;
}

// The page's image list: 0 a plain file, 1 a folder, 2 a preset file, 3 refresh, 4 open
// folder, 5 test.
QIcon PresetImage(int index) {
    QStyle* style = QApplication::style();
    switch (index) {
    case 1:
        return style->standardIcon(QStyle::SP_DirIcon);
    case 2: {
        // The file icon with a small golden spark: a preset.
        QPixmap pm = style->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(150, 90, 0), 1));
        p.setBrush(QColor(255, 196, 0));
        // The eight points alternate tips and inner corners of a four-pointed star centred at
        // (11.5, 10.5), in the lower right of the 16-pixel file icon.
        const QPointF star[] = {{11.5, 6},  {12.7, 9.3},  {16, 10.5}, {12.7, 11.7},
                                {11.5, 15}, {10.3, 11.7}, {7, 10.5},  {10.3, 9.3}};
        p.drawPolygon(star, 8);
        return QIcon(pm);
    }
    case 3:
        return style->standardIcon(QStyle::SP_BrowserReload);
    case 4:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 5:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    // Index 6 is the gallery button's icon: a 3 by 3 grid of 4-pixel tiles at a 5-pixel pitch
    // starting at 1, so the tiles cover pixels 1 to 14.
    case 6: {
        // Nine small tiles: the gallery.
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                p.fillRect(1 + x * 5, 1 + y * 5, 4, 4, QColor(70, 110, 170));
        return QIcon(pm);
    }
    // Index 0 and any index not listed get the plain file icon.
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

// Folders and every non-hidden file below the presets folder, in the shared tree order. Only
// the presets folder itself is shown at the top; the folders above it (the view's root and its
// parents) are let through so the view can be rooted there. Symbolic links are shown as what
// they point to, as the test walk follows them; a broken link is left out, and so is a folder
// link that leads back to one of its own ancestors (it would nest the tree without end).
class tPresetTreeProxy : public QSortFilterProxyModel {
public:
    // Both folders are compared with QDir::cleanPath results, so they must come without a trailing
    // slash. Recursive filtering is off, so each row is judged on its own path, which is why the
    // folders above the root are let through explicitly.
    tPresetTreeProxy(QFileSystemModel* source, QString rootFolder, QString presetsFolder,
                     QObject* parent)
        : QSortFilterProxyModel(parent), fs_(source), root_(std::move(rootFolder)),
          presets_(std::move(presetsFolder)) {
        setSourceModel(source);
        setDynamicSortFilter(true);
        setRecursiveFilteringEnabled(false);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // No item shows a tool tip.
        if (role == Qt::ToolTipRole) return {};
        if (role == Qt::DecorationRole || role == kImageIndexRole) {
            // The choice is recomputed from the source file info on each request. kImageIndexRole
            // returns the same choice as a number instead of an icon.
            const int image = ImageIndex(fs_->fileInfo(mapToSource(index)));
            if (role == kImageIndexRole) return image;
            return PresetImage(image);
        }
        return QSortFilterProxyModel::data(index, role);
    }

    static constexpr int kImageIndexRole = TPagePresets::ImageIndexRole;

    // 1 for a folder, 2 for a file whose extension is ".lmx" in any letter case, 0 otherwise.
    static int ImageIndex(const QFileInfo& info) {
        if (info.isDir()) return 1;
        return IsPresetFileName(ToUtf8(info.fileName()).c_str()) ? 2 : 0;
    }

protected:
    // Only the name column passes; the other file system columns are dropped.
    bool filterAcceptsColumn(int column, const QModelIndex&) const override { return column == 0; }

    // For a view root of "/home/u/data", the root and "/home" and "/home/u" above it pass, and so
    // does "/". "/home/x" fails because the root does not start with "/home/x/". "/" is tested
    // without an added slash, since "//" would never match.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // The row and parent belong to the source model, so the index is built there rather than
        // in the proxy.
        const QModelIndex index = fs_->index(row, 0, parent);
        // The model may join the file system root and a name with two slashes.
        const QString path = QDir::cleanPath(fs_->filePath(index));
        if (path == presets_) return true;
        if (path.startsWith(presets_ + '/')) {
            const QFileInfo info = fs_->fileInfo(index);
            if (PresetTreeHidden(ToUtf8(info.fileName()))) return false;
            if (!info.isSymLink()) return true;
            // A link below the presets folder is shown only if its target exists. A folder link is
            // also dropped when it resolves to a folder on its own path.
            return info.exists() && !(info.isDir() && LeadsToAncestor(path, info));
        }
        // The view's root and the folders above it.
        return path == root_ || root_.startsWith(path == "/" ? path : path + '/');
    }

    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        return PresetTreeLess(ToUtf8(fs_->fileName(left)), fs_->isDir(left),
                              ToUtf8(fs_->fileName(right)), fs_->isDir(right));
    }

private:
    // Walks up from the link's parent folder and compares each folder's canonical path with the
    // link's target. For "presets/a/b/loop" it checks "presets/a/b", then "presets/a", then
    // "presets", and stops there.
    bool LeadsToAncestor(const QString& path, const QFileInfo& link) const {
        const QString target = link.canonicalFilePath();
        // The length test also ends the walk if it ever climbs above the presets folder without
        // meeting it exactly.
        for (QString folder = QFileInfo(path).path(); folder.size() >= presets_.size();
             folder = QFileInfo(folder).path()) {
            if (QFileInfo(folder).canonicalFilePath() == target) return true;
            if (folder == presets_) break;
        }
        return false;
    }

    QFileSystemModel* fs_;
    QString root_;
    QString presets_;
};

} // namespace

// Holds the page's widgets and both models. Host is a reference, so the host must outlive the
// page.
struct TPagePresets::tImpl {
    tPageHost& Host;
    QTreeView* Tree = nullptr;
    QFileSystemModel* Fs = nullptr;
    tPresetTreeProxy* Proxy = nullptr;
    QPlainTextEdit* Comments = nullptr;
    QSlider* Mix = nullptr;
    QPushButton* MixReset = nullptr;
    QToolButton* Refresh = nullptr;
    QToolButton* OpenFolder = nullptr;
    QToolButton* Test = nullptr;
    QToolButton* Gallery = nullptr;

    explicit tImpl(tPageHost& host) : Host(host) {}

    // The tree has no selection model until ShapeTree sets a model, and then this returns an
    // invalid index. With single selection, at most one row is selected.
    QModelIndex Selected() const {
        const QModelIndexList rows =
            Tree->selectionModel() ? Tree->selectionModel()->selectedRows() : QModelIndexList();
        return rows.isEmpty() ? QModelIndex() : rows.first();
    }
    QFileInfo SelectedInfo() const {
        const QModelIndex index = Selected();
        if (!index.isValid()) return {};
        return Fs->fileInfo(Proxy->mapToSource(index));
    }
    // The selected item's path as the file system names it ("" when nothing is selected).
    QString SelectedPath() const {
        const QModelIndex index = Selected();
        if (!index.isValid()) return {};
        return QDir::cleanPath(Fs->filePath(Proxy->mapToSource(index)));
    }
    // A file (or a link to one), not a folder.
    bool PlainFileSelected() const {
        const QFileInfo info = SelectedInfo();
        // A default QFileInfo has an empty path, which tells "nothing selected" apart from a real
        // item.
        return !info.filePath().isEmpty() && info.isFile();
    }
    bool FolderSelected() const {
        const QFileInfo info = SelectedInfo();
        return !info.filePath().isEmpty() && info.isDir();
    }
    // The folders open in the view, as paths.
    void CollectExpanded(const QModelIndex& parent, QStringList& out) const {
        // Recurses only into expanded folders, so closed subtrees are never walked. Paths are
        // cleaned to the same form ShapeTree looks them up by.
        for (int r = 0; r < Proxy->rowCount(parent); ++r) {
            const QModelIndex child = Proxy->index(r, 0, parent);
            if (!Tree->isExpanded(child)) continue;
            out << QDir::cleanPath(Fs->filePath(Proxy->mapToSource(child)));
            CollectExpanded(child, out);
        }
    }
    // Slider positions 1 to 10 become 0.1 to 1.0; position 7 gives 0.7, shown as "70" on the reset
    // button.
    float MixValue() const { return static_cast<float>(Mix->value() / 10.0); }
};

TPagePresets::TPagePresets(tPageHost& host, QWidget* parent)
    : TEffectPage(parent), d_(std::make_unique<tImpl>(host)) {
    setObjectName(QStringLiteral("tsPresets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    d_->Tree = new QTreeView(this);
    d_->Tree->setObjectName(QStringLiteral("PresetTree"));
    d_->Tree->setHeaderHidden(true);
    d_->Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    d_->Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    d_->Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d_->Tree->setRootIsDecorated(false);
    d_->Tree->setContextMenuPolicy(Qt::NoContextMenu);
    d_->Tree->setDragEnabled(false);
    d_->Tree->setAcceptDrops(false);
    d_->Tree->setUniformRowHeights(true);
    // The selection stays as visible as with the focus.
    QPalette pal = d_->Tree->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    d_->Tree->setPalette(pal);
    d_->Tree->installEventFilter(this);
    setFocusProxy(d_->Tree); // the window focuses the tab: the tree takes the keys
    // A double click asks for Apply, the same as Enter in eventFilter.
    connect(d_->Tree, &QTreeView::doubleClicked, this, [this] { emit applyRequested(); });
    layout->addWidget(d_->Tree, 1);

    // The lower panel: comments with the three buttons, then the effect percent.
    auto* commentsRow = new QHBoxLayout;
    auto* commentsLabel = new QLabel(QStringLiteral("Comments:"), this);
    commentsRow->addWidget(commentsLabel);
    commentsRow->addStretch(1);
    auto makeButton = [&](const char* name, const char* hint, int image) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf8(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setIcon(PresetImage(image));
        b->setAutoRaise(true);
        // NoFocus keeps the keyboard on the tree when one of these buttons is clicked.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    // Right to left: refresh, open folder, test, gallery.
    d_->Gallery = makeButton("sButtonGallery",
                             "Show the presets of this folder as thumbnails "
                             "of the photo (Ctrl+G)",
                             6);
    d_->Gallery->setCheckable(true);
    connect(d_->Gallery, &QToolButton::clicked, this, [this] {
        d_->Host.Actions().ViewGallery->trigger();
        // After the host action runs, the button takes the host's gallery state, so its checked
        // look matches what is really shown.
        d_->Gallery->setChecked(d_->Host.GalleryShown());
    });
    d_->Test = makeButton("sButton1x", "Test selected category (HTML output)", 5);
    d_->OpenFolder = makeButton("sButton5x", "Open presets folder", 4);
    d_->Refresh = makeButton("sButton4x", "Refresh presets", 3);
    // Test starts disabled until SetTestEnabled turns it on.
    d_->Test->setEnabled(false);
    commentsRow->addWidget(d_->Gallery);
    commentsRow->addWidget(d_->Test);
    commentsRow->addWidget(d_->OpenFolder);
    commentsRow->addWidget(d_->Refresh);
    layout->addLayout(commentsRow);
    connect(d_->Test, &QToolButton::clicked, this,
            [this] { d_->Host.Actions().EffectTestAll->trigger(); });
    connect(d_->OpenFolder, &QToolButton::clicked, this,
            [this] { d_->Host.Actions().OpenPresetsFolder->trigger(); });
    connect(d_->Refresh, &QToolButton::clicked, this, [this] {
        // The tree stops repainting while ShapeTree swaps both models, then paints once the
        // rebuild is done.
        d_->Host.Command([&] {
            d_->Tree->setUpdatesEnabled(false);
            ShapeTree();
            d_->Tree->setUpdatesEnabled(true);
            ShowStatus("Presets refreshed.", 1000);
        });
    });

    d_->Comments = new QPlainTextEdit(this);
    d_->Comments->setObjectName(QStringLiteral("memoCustomFx"));
    d_->Comments->setReadOnly(true);
    d_->Comments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d_->Comments->setFixedHeight(96);
    commentsLabel->setBuddy(d_->Comments);
    layout->addWidget(d_->Comments);

    auto* mixLabel = new QLabel(QStringLiteral("Effect percent:"), this);
    layout->addWidget(mixLabel);
    auto* mixRow = new QHBoxLayout;
    d_->Mix = new QSlider(Qt::Horizontal, this);
    d_->Mix->setObjectName(QStringLiteral("tbPresetMix"));
    // Ten steps of 10 percent each; 10 means 100 percent.
    d_->Mix->setRange(1, 10);
    d_->Mix->setValue(10);
    d_->Mix->setPageStep(1);
    d_->Mix->setTickInterval(1);
    d_->Mix->setTickPosition(QSlider::TicksBelow);
    mixLabel->setBuddy(d_->Mix);
    d_->MixReset = new QPushButton(QStringLiteral("100"), this);
    d_->MixReset->setObjectName(QStringLiteral("btnPresetMix"));
    d_->MixReset->setAutoDefault(false);
    d_->MixReset->setProperty("compact", true); // skins keep its padding small
    d_->MixReset->setToolTip(QStringLiteral("Reset to 100"));
    // The width fits "100" plus 14 pixels, but never less than 34 pixels.
    d_->MixReset->setFixedWidth(
        std::max(34, d_->MixReset->fontMetrics().horizontalAdvance("100") + 14));
    connect(d_->Mix, &QSlider::valueChanged, this, [this](int position) {
        // The button shows the percent, so position 4 reads "40". A quick look is requested only
        // for a file and not while the host suspends actions.
        d_->MixReset->setText(QString::number(position * 10));
        // The quick look follows the effect percent.
        if (d_->PlainFileSelected() && !d_->Host.ActionsSuspended())
            d_->Host.RequestQuickLook(d_->SelectedPath(), d_->MixValue());
    });
    connect(d_->MixReset, &QPushButton::clicked, this, [this] { d_->Mix->setValue(10); });
    mixRow->addWidget(d_->Mix, 1);
    mixRow->addWidget(d_->MixReset);
    layout->addLayout(mixRow);
}

void TPagePresets::ShapeTree(bool keepView) {
    // Keeping the view needs an existing proxy, so the first call always takes the initial shape.
    const bool refresh = keepView && d_->Proxy != nullptr;
    QStringList expanded;
    QString selected;
    if (refresh) {
        d_->CollectExpanded(d_->Tree->rootIndex(), expanded);
        selected = d_->SelectedPath();
    }
    // A fresh model reads the folder afresh; it does not watch it (no automatic refresh).
    QAbstractItemModel* oldProxy = d_->Proxy;
    QFileSystemModel* oldFs = d_->Fs;
    const QString root = WithoutSlash(FromUtf8(UserDataFolder()));
    const QString presets = WithoutSlash(FromUtf8(PresetsFolder()));
    d_->Fs = new QFileSystemModel(this);
    d_->Fs->setOption(QFileSystemModel::DontWatchForChanges);
    d_->Fs->setReadOnly(true);
    d_->Fs->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    d_->Fs->setRootPath(root);
    d_->Proxy = new tPresetTreeProxy(d_->Fs, root, presets, this);
    d_->Proxy->sort(0, Qt::AscendingOrder);
    // setModel leaves the previous selection model to its owner, so it is deleted here after the
    // switch.
    QItemSelectionModel* oldSelection = d_->Tree->selectionModel();
    d_->Tree->setModel(d_->Proxy);
    delete oldSelection;
    // Column 0 is the only column the proxy accepts, so this loop finds nothing to hide unless the
    // proxy lets more through.
    for (int c = 1; c < d_->Proxy->columnCount(); ++c) d_->Tree->setColumnHidden(c, true);
    d_->Tree->setRootIndex(d_->Proxy->mapFromSource(d_->Fs->index(root)));
    // Each setModel brings a new selection model, so the selection handler must be connected again
    // every time. The old connection ended when its selection model was deleted.
    connect(d_->Tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        d_->Host.Guard([&] { PresetTreeChange(); });
        d_->Host.ScheduleUpdate();
    });
    // Each proxy is deleted before its source model.
    delete oldProxy;
    delete oldFs;

    const QModelIndex first = d_->Proxy->mapFromSource(d_->Fs->index(presets));
    if (refresh) {
        // The folders the user opened and the selection stay, where they still exist.
        for (const QString& path : expanded) {
            const QModelIndex index = d_->Proxy->mapFromSource(d_->Fs->index(path));
            if (index.isValid()) d_->Tree->expand(index);
        }
        // If nothing was selected, or the old path is gone, the presets folder becomes current
        // instead.
        if (selected.isEmpty() || !SelectPath(selected))
            if (first.isValid()) d_->Tree->setCurrentIndex(first);
        return;
    }
    // Initial shape: the presets folder selected and open, everything below it closed.
    d_->Tree->expandAll();
    // After expandAll and collapseAll, only the presets folder is left open, and it is the current
    // item.
    if (first.isValid()) d_->Tree->setCurrentIndex(first);
    d_->Tree->collapseAll();
    if (first.isValid()) d_->Tree->expand(first);
}

// Returns false before the first ShapeTree and for a path the proxy does not hold. Otherwise it
// opens every ancestor below the view's root and makes the item current, which also selects it and
// so fires PresetTreeChange.
bool TPagePresets::SelectPath(const QString& path) {
    if (!d_->Fs) return false;
    const QModelIndex index = d_->Proxy->mapFromSource(d_->Fs->index(WithoutSlash(path)));
    if (!index.isValid()) return false;
    for (QModelIndex p = index.parent(); p.isValid() && p != d_->Tree->rootIndex(); p = p.parent())
        d_->Tree->expand(p);
    d_->Tree->setCurrentIndex(index);
    return true;
}

void TPagePresets::PresetTreeChange() {
    // Each new selection resets the percent to 100. If the slider was elsewhere, valueChanged
    // fires first and may already request the same quick look.
    d_->Mix->setValue(10);
    const QString path = d_->SelectedPath();
    // A preset selected shows its quick look; a folder updates the gallery.
    if (d_->PlainFileSelected())
        d_->Host.RequestQuickLook(path, d_->MixValue());
    else
        d_->Host.ClearQuickLook();
    // The gallery is refreshed for every selection, including an empty one.
    d_->Host.RefreshGallery();
    if (path.isEmpty()) return;
    if (d_->PlainFileSelected()) {
        QStringList comments;
        try {
            // Only lines starting with "//" count, with those two characters removed; "// Warm
            // tone" shows as " Warm tone". Any read or decode failure replaces all lines with one
            // error line.
            for (const std::string& line : DecodeTextLines(ReadFileBytes(ToUtf8(path))))
                if (line.size() > 1 && line.compare(0, 2, "//") == 0)
                    comments << FromUtf8(line.substr(2));
        } catch (const std::exception&) {
            comments = QStringList{QStringLiteral("Error reading file")};
        }
        d_->Comments->setPlainText(comments.join('\n'));
    } else if (d_->FolderSelected()) {
        // An item that is neither a file nor a folder leaves the comments as they were.
        d_->Comments->clear();
    }
}

bool TPagePresets::eventFilter(QObject* watched, QEvent* event) {
    // Enter is consumed here, so the tree never handles it as well.
    if (watched == d_->Tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit applyRequested();
            return true; // consumed whether or not Apply ran
        }
    }
    return TEffectPage::eventFilter(watched, event);
}

// The run line is ignored, and the whole preset file is applied in one step at the current mix. A
// failed load is logged as a warning and the image is left untouched.
void TPagePresets::BuildAndRun(const tRunLine&) {
    if (!d_->PlainFileSelected() || !d_->Host.HasImage()) return;
    const std::string path = ToUtf8(d_->SelectedPath());
    tProcessScope process("Applying preset...");
    tPresetFile preset;
    const int result = preset.LoadFromFile(path);
    if (result != prOk) {
        LogWarning(ecApplication, PresetResultMessage(result, path));
        return;
    }
    d_->Host.WorkImage()->ApplyPreset(preset, d_->MixValue());
}

// Loads the preset now, on the calling thread, and returns a job whose Run applies it later. The
// job stays default when no file is selected, there is no image, or the load fails.
tApplyJob TPagePresets::PrepareApply() {
    tApplyJob job;
    if (!d_->PlainFileSelected() || !d_->Host.HasImage()) return job;
    const std::string path = ToUtf8(d_->SelectedPath());
    auto preset = std::make_shared<tPresetFile>();
    {
        tProcessScope process("Applying preset...");
        const int result = preset->LoadFromFile(path);
        if (result != prOk) {
            LogWarning(ecApplication, PresetResultMessage(result, path));
            return job;
        }
    }
    // The mix is captured now, so moving the slider after this call does not change the job.
    const float mix = d_->MixValue();
    // Preset lines are numbered from 1 to Count(). Any line named "DeleteStockImage" or
    // "SwapStockImage" marks the job as changing stock entries.
    for (int n = 1; n <= preset->Lines.Count(); ++n) {
        const std::string& name = preset->Lines.Get(n)->Name;
        if (name == "DeleteStockImage" || name == "SwapStockImage") job.ChangesStockEntries = true;
    }
    // The shared pointer keeps the loaded preset alive for as long as the closure exists.
    job.Run = [preset, mix](tWorkImage& work) {
        tProcessScope process("Applying preset...");
        work.ApplyPreset(*preset, mix);
    };
    return job;
}

bool TPagePresets::ApplyEnabled() const {
    return d_->PlainFileSelected();
}

void TPagePresets::SetDisplayFont(const QFont& font) {
    d_->Tree->setFont(font);
    d_->Comments->setFont(font);
}

bool TPagePresets::FolderSelected() const {
    return d_->FolderSelected();
}

QString TPagePresets::SelectedPresetPath() const {
    return d_->SelectedPath();
}

QString TPagePresets::PresetsRoot() const {
    return WithoutSlash(FromUtf8(PresetsFolder()));
}

void TPagePresets::SetTestEnabled(bool enabled) {
    // setEnabled is called only when the state actually changes.
    if (d_->Test->isEnabled() != enabled) d_->Test->setEnabled(enabled);
}

void TPagePresets::actEffectTestAllExecute() {
    if (!d_->Host.HasImage()) return;
    if (!d_->Host.ConfirmDiscardEffect()) return;
    ForceTempFolder();
    RunPresetTest(FromUtf8(TempFolder()), d_->MixValue());
}

void TPagePresets::RunPresetTest(const QString& folder, float mix) {
    tPageHost& host = d_->Host;
    if (!host.HasImage()) return;
    if (!host.ConfirmDiscardEffect()) return;
    // Only a folder can be tested, and the walk starts at its path.
    if (!d_->FolderSelected()) return;
    const std::string node = ToUtf8(d_->SelectedPath());
    host.RepaintNow();

    // The test works on the host's work image and writes into the given folder with the JPEG
    // quality from the main settings.
    tPresetTest test(*host.WorkImage(), ToUtf8(folder), mix, MainSettings().JpegQuality);
    // Each result is shown before the next preset starts; Escape is looked at between presets
    // once the window has taken every input that came meanwhile.
    test.OnResult = [&] {
        auto bitmap = std::make_shared<tBitmap24>();
        const QSize size = TPreviewWidget::DisplayBitmap(*test.Work().Image(), *bitmap);
        // A blocking queued call needs OnResult to run off this object's thread. It waits until
        // the GUI thread has shown the copy, so the captured host reference stays valid.
        QMetaObject::invokeMethod(
            this,
            [this, &host, bitmap, size] {
                host.ShowDisplayCopy(*bitmap, size);
                emit presetTested();
            },
            Qt::BlockingQueuedConnection);
    };
    test.Begin();
    std::exception_ptr failure;
    bool cancelled = false;
    // Failures are held until the display is restored, the test ended and any report saved.
    try {
        host.RunJob(
            [&] {
                tProcessScope process("Please wait... ESC to cancel");
                test.AddOriginal();
                test.Walk(node, [&] {
                    // The empty blocking call returns only after the GUI thread has handled its
                    // pending events, such as an Escape press, so CancelRequested sees them.
                    // Returning true ends the walk.
                    QMetaObject::invokeMethod(
                        this, [] {}, Qt::BlockingQueuedConnection);
                    return CancelRequested();
                });
            },
            true);
    } catch (const tCancelled&) {
        // A cancellation is recorded here rather than stored as a failure, so it is never
        // rethrown.
        cancelled = true; // Escape while a preset ran: that preset is left out
    } catch (...) {
        failure = std::current_exception();
    }
    // An Escape the host saw after the walk also counts as cancelling.
    cancelled = cancelled || host.EscapePressed();
    // Restoring the display and ending the test happen on every outcome, before any rethrow.
    host.ShowCurrentImage();
    test.End();
    std::string page;
    try {
        page = test.SaveReport().string();
    } catch (...) {
        // A failure while saving the report is kept only when no earlier failure exists.
        if (!failure) failure = std::current_exception();
    }
    if (cancelled)
        ShowStatus("Test cancelled (Escape pressed)", 15000);
    else if (!page.empty())
        ShowStatus("Saved test.html", 5000);
    if (!page.empty())
        OpenUrl(ToUtf8(QUrl::fromLocalFile(FromUtf8(page)).toString(QUrl::FullyEncoded)));
    // The first failure is rethrown only after the status is shown and any saved report is opened,
    // even a report from a cancelled test.
    if (failure) std::rethrow_exception(failure);
}

void TPagePresets::OpenPresetsFolder() {
    OpenUrl(ToUtf8(QUrl::fromLocalFile(FromUtf8(PresetsFolder())).toString(QUrl::FullyEncoded)));
    ShowStatus("Preset folder opened.", 1000);
}

TPagePresets::~TPagePresets() = default;

} // namespace lmd
