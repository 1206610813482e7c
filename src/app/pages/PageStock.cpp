/*
 * Builds the Blend tab over the image stock. Its five commands are QActions routed through the
 * host's Command wrapper, and push buttons trigger them. A number field selects a stock image,
 * counted from 1 for the oldest to the stock count for the newest. StockSuffix turns that number
 * into a newest-relative suffix for every stock line. Save, Delete, Swap and Restore run a line
 * through the host at once, while BuildAndRun writes the BlendWithStock line for the pending
 * effect. tImpl keeps the widgets and two flags shared by the event filter, the View action and
 * the number-field handlers.
 */
#include "PageStock.h"
#include "engine/Invocation.h"

#include "PageHost.h"
#include "Pause.h"

#include "effects/FxStock.h"
#include "engine/Stock.h"
#include "engine/uEffect.h"
#include "foundation/uStatus.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

namespace lmd {

namespace {

// The twelve blend types by mode number, with their radio buttons' names.
struct tBlendType {
    int Mode;
    const char* Name;
};
// Entries are indexed by mode minus one, so kBlendTypes[k] holds mode k + 1.
constexpr std::array<tBlendType, 12> kBlendTypes{{
    {1, "rbBlendAdd"},
    {2, "rbBlendMultiply"},
    {3, "rbBlendOverShadow"},
    {4, "rbBlendOverHighlight"},
    {5, "rbBlendUnderShadow"},
    {6, "rbBlendUnderHighlight"},
    {7, "rbBlendMaximum"},
    {8, "rbBlendMinimum"},
    {9, "rbMixGreyscale"},
    {10, "rbMixNegGreyscale"},
    {11, "rbBlendSum"},
    {12, "rbBlendSub"},
}};

// How the group shows them: two columns for the first six, then one per row.
constexpr int kLayoutOrder[12] = {1, 11, 12, 2, 7, 8, 3, 4, 5, 6, 9, 10};

// Stock positions in lines count from the newest image: the number v (1 the oldest, n the
// newest) is addressed without an argument when it is the newest, else as ",i" + (n - v + 1).
std::string StockSuffix(int v, int n) {
    // Example with three images: v = 3 gives "", v = 2 gives ",i2", and v = 1 gives ",i3".
    return v == n ? std::string() : ",i" + std::to_string(n - v + 1);
}

} // namespace

// Holds the page's widgets and the host reference. Host must outlive the page, since only a
// reference is stored.
struct TPageStock::tImpl {
    tPageHost& Host;
    QGroupBox* StockImages = nullptr;
    QSpinBox* StockNo = nullptr;
    QPushButton* View = nullptr;
    QWidget* BlendOptions = nullptr;
    // Thirteen slots let the mode number index directly. Slot 0 stays null, and the loop in the
    // constructor fills 1 to 12.
    std::array<QRadioButton*, 13> Modes{}; // by mode number
    QSlider* Mix = nullptr;
    QPushButton* MixReset = nullptr;
    // Set while the View button is held with the mouse. It makes the click that ends the hold a
    // no-op in actViewStockImageExecute.
    bool StockViewHeld = false;
    // Set only inside SetStockNo, so seStockNoChange ignores value changes made by the code
    // itself.
    bool StockSpinUpdating = false;

    explicit tImpl(tPageHost& host) : Host(host) {}

    int V() const { return StockNo->value(); }
    // False while the field still shows its starting 0, or a number beyond the current stock.
    bool Valid() const { return V() >= 1 && V() <= StockCount(); }
    // Renders stock image v into the preview.
    void ShowStockImage() { Host.ShowChannels(*StockItem(V())); }
    void SetStockNo(int value) {
        StockSpinUpdating = true;
        StockNo->setValue(value);
        StockSpinUpdating = false;
    }
};

TPageStock::TPageStock(tPageHost& host, QWidget* parent)
    : TEffectPage(parent), d_(std::make_unique<tImpl>(host)) {
    setObjectName(QStringLiteral("tsStock"));
    auto* layout = new QVBoxLayout(this);

    // The page's commands are actions, so the window's suspension applies to them as to its own.
    auto makeAction = [&](const char* name, const char* caption, const char* hint,
                          void (TPageStock::*handler)()) {
        // Each triggered action runs its handler inside Host.Command, so keyboard and button
        // triggers take the same path.
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromUtf8(name));
        if (hint) a->setToolTip(QString::fromUtf8(hint));
        connect(a, &QAction::triggered, this,
                [this, handler] { d_->Host.Command([&] { (this->*handler)(); }); });
        return a;
    };
    QAction* save =
        makeAction("actSaveToStock", "&Save image to stock",
                   "Save a copy of current image to stock", &TPageStock::actSaveToStockExecute);
    QAction* view =
        makeAction("actViewStockImage", "V&iew", nullptr, &TPageStock::actViewStockImageExecute);
    QAction* del = makeAction("actDeleteStockImage", "&Delete", "Delete selected stock image",
                              &TPageStock::actDeleteStockImageExecute);
    QAction* swap =
        makeAction("actSwapStockImage", "S&wap", nullptr, &TPageStock::actSwapStockImageExecute);
    QAction* restore = makeAction("actRestoreStockImage", "Rest&ore", nullptr,
                                  &TPageStock::actRestoreStockImageExecute);

    // A button runs its action; the button's mnemonic reaches it from the keyboard.
    auto makeButton = [&](const char* name, QAction* action, QWidget* owner, const char* hint) {
        auto* b = new QPushButton(action->text(), owner);
        b->setObjectName(QString::fromUtf8(name));
        if (hint) b->setToolTip(QString::fromUtf8(hint));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        return b;
    };
    layout->addWidget(makeButton("sButton3", save, this, "Save a copy of current image to stock"));

    d_->StockImages = new QGroupBox(QStringLiteral("Images in stock"), this);
    d_->StockImages->setObjectName(QStringLiteral("gbStockImages"));
    auto* stockLayout = new QGridLayout(d_->StockImages);
    d_->StockNo = new QSpinBox(d_->StockImages);
    d_->StockNo->setObjectName(QStringLiteral("seStockNo"));
    // The field starts at 0 and disabled. UpdateStockSpin raises it to at least 1 and enables it
    // once the stock holds an image.
    d_->StockNo->setRange(0, 99999);
    d_->StockNo->setValue(0);
    d_->StockNo->setEnabled(false);
    connect(d_->StockNo, &QSpinBox::valueChanged, this, [this] { seStockNoChange(); });
    d_->View = makeButton("btnViewStock", view, d_->StockImages, nullptr);
    // Held with the mouse, View shows the stock image until the button is released.
    d_->View->installEventFilter(this);
    stockLayout->addWidget(d_->StockNo, 0, 0);
    stockLayout->addWidget(d_->View, 0, 1);
    stockLayout->addWidget(
        makeButton("sButton6", del, d_->StockImages, "Delete selected stock image"), 1, 0);
    stockLayout->addWidget(makeButton("sButton2", swap, d_->StockImages, nullptr), 1, 1);
    stockLayout->addWidget(makeButton("sButton7", restore, d_->StockImages, nullptr), 2, 0);
    // Both the stock group and the blend options stay hidden until UpdateVisibility finds images
    // in the stock.
    d_->StockImages->setVisible(false);
    layout->addWidget(d_->StockImages);

    d_->BlendOptions = new QWidget(this);
    d_->BlendOptions->setObjectName(QStringLiteral("PanelBlendOptions"));
    auto* optionsLayout = new QVBoxLayout(d_->BlendOptions);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QGroupBox(QStringLiteral("Blend type"), d_->BlendOptions);
    modes->setObjectName(QStringLiteral("gbBlendMode"));
    auto* modeGrid = new QGridLayout(modes);
    // The first six buttons fill three rows of two columns, at (i / 2, i % 2). The rest each take
    // row i - 3, spanning both columns. For example, mode 1 goes to (0,0), mode 11 to (0,1), and
    // mode 3 (i = 6) to row 3.
    for (int i = 0; i < 12; ++i) {
        const int mode = kLayoutOrder[i];
        auto* rb = new QRadioButton(QString::fromUtf8(kBlendModeNames[mode - 1]), modes);
        rb->setObjectName(QString::fromUtf8(kBlendTypes[static_cast<size_t>(mode - 1)].Name));
        d_->Modes[static_cast<size_t>(mode)] = rb;
        if (i < 6)
            modeGrid->addWidget(rb, i / 2, i % 2);
        else
            modeGrid->addWidget(rb, i - 3, 0, 1, 2);
    }
    // Mode 1 starts checked, so BuildAndRun finds a mode from the start.
    d_->Modes[1]->setChecked(true);
    optionsLayout->addWidget(modes);

    optionsLayout->addWidget(new QLabel(QStringLiteral("Mix percent:"), d_->BlendOptions));
    auto* mixRow = new QHBoxLayout;
    d_->Mix = new QSlider(Qt::Horizontal, d_->BlendOptions);
    d_->Mix->setObjectName(QStringLiteral("tbBlendMix"));
    d_->Mix->setRange(0, 100);
    d_->Mix->setValue(50);
    d_->Mix->setPageStep(10);
    d_->Mix->setTickInterval(10);
    d_->Mix->setTickPosition(QSlider::TicksBelow);
    d_->MixReset = new QPushButton(QStringLiteral("50"), d_->BlendOptions);
    d_->MixReset->setObjectName(QStringLiteral("btnResetBlendMix"));
    d_->MixReset->setAutoDefault(false);
    d_->MixReset->setToolTip(QStringLiteral("Reset to 50"));
    // Sized for "100" plus padding, at least 34 pixels, so the caption fits every slider position.
    d_->MixReset->setFixedWidth(
        std::max(34, d_->MixReset->fontMetrics().horizontalAdvance("100") + 14));
    connect(d_->Mix, &QSlider::valueChanged, this,
            [this](int position) { d_->MixReset->setText(QString::number(position)); });
    connect(d_->MixReset, &QPushButton::clicked, this, [this] { d_->Mix->setValue(50); });
    mixRow->addWidget(d_->Mix, 1);
    mixRow->addWidget(d_->MixReset);
    optionsLayout->addLayout(mixRow);
    d_->BlendOptions->setVisible(false);
    layout->addWidget(d_->BlendOptions);
    layout->addStretch(1);
}

void TPageStock::BuildAndRun(const tRunLine& run) {
    const int n = StockCount();
    // With no stock or an out-of-range number, run is never called and no line is produced.
    if (n == 0 || !d_->Valid()) return;
    // The number field is put right however the blend ends.
    struct tSpinUpdate {
        TPageStock* page;
        ~tSpinUpdate() { page->UpdateStockSpin(); }
    } spinUpdate{this};
    // The buttons share one parent, so Qt's auto-exclusivity leaves at most one checked. The loop
    // keeps the last checked one.
    int mode = 0;
    for (int m = 1; m <= 12; ++m)
        if (d_->Modes[static_cast<size_t>(m)]->isChecked()) mode = m;
    if (mode == 0) return;
    // Example: mode 2, mix 50, image 1 of 3 gives "BlendWithStock,x1,i2,d" followed by
    // FormatReal(0.5), then ",i3".
    run("BlendWithStock,x1,i" + std::to_string(mode) + ",d" + FormatReal(d_->Mix->value() / 100.0) +
        StockSuffix(d_->V(), n));
}

void TPageStock::ApplyFinished() {
    UpdateStockSpin();
}

bool TPageStock::ApplyEnabled() const {
    return StockCount() > 0;
}

void TPageStock::actSaveToStockExecute() {
    tPageHost& host = d_->Host;
    if (!host.HasImage()) return;
    if (!host.ConfirmDiscardEffect()) return;
    // A successful save adds the newest image, so the field moves to the count, which selects that
    // image.
    if (host.RunLine("SaveToStock,x1")) d_->SetStockNo(StockCount());
    UpdateStockSpin();
}

void TPageStock::actDeleteStockImageExecute() {
    tPageHost& host = d_->Host;
    const int n = StockCount();
    if (!host.HasImage() || n == 0 || !d_->Valid()) return;
    if (!host.ConfirmDiscardEffect()) return;
    // After a deletion the field moves to the new count, selecting the newest remaining image.
    if (host.RunLine("DeleteStockImage,x1" + StockSuffix(d_->V(), n))) d_->SetStockNo(StockCount());
    UpdateStockSpin();
}

void TPageStock::RunOnStockImage(const char* effect) {
    tPageHost& host = d_->Host;
    const int n = StockCount();
    if (!host.HasImage() || n == 0 || !d_->Valid()) return;
    if (!host.ConfirmDiscardEffect()) return;
    // Swap and Restore change the current image, so the preview is redrawn only when the line ran.
    if (host.RunLine(std::string(effect) + ",x1" + StockSuffix(d_->V(), n)))
        host.ShowCurrentImage();
    UpdateStockSpin();
}

void TPageStock::actSwapStockImageExecute() {
    RunOnStockImage("SwapStockImage");
}

void TPageStock::actRestoreStockImageExecute() {
    RunOnStockImage("RestoreStockImage");
}

void TPageStock::actViewStockImageExecute() {
    tPageHost& host = d_->Host;
    // The click that ends a press-and-hold arrives while the button is still held.
    if (d_->StockViewHeld || !host.HasImage() || StockCount() == 0 || !d_->Valid()) return;
    // The button is drawn pressed and the stock image is painted at once, before the pause blocks
    // input. Afterwards the current image and the button's normal look return.
    d_->View->setDown(true);
    d_->ShowStockImage();
    host.RepaintNow();
    PauseWithoutInput(1000);
    host.ShowCurrentImage();
    ShowStatus("", 10);
    d_->View->setDown(false);
    d_->StockViewHeld = false;
}

bool TPageStock::eventFilter(QObject* watched, QEvent* event) {
    // Only mouse presses and releases on View are handled here, and only while the host's actions
    // are not suspended.
    if (watched == d_->View &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonRelease) &&
        !d_->Host.ActionsSuspended()) {
        tPageHost& host = d_->Host;
        const bool showable = host.HasImage() && StockCount() > 0 && d_->Valid();
        if (event->type() == QEvent::MouseButtonPress) {
            if (showable) {
                host.Guard([&] { d_->ShowStockImage(); });
                d_->StockViewHeld = true;
            }
            // Returning false lets the button receive the press too, so it shows as down and can
            // later emit its click.
            return false;
        }
        // The button handles the release first: its click then finds View still held and does
        // nothing, and only afterwards the current image comes back.
        static_cast<QObject*>(d_->View)->event(event);
        if (showable) host.Guard([&] { host.ShowCurrentImage(); });
        d_->StockViewHeld = false;
        return true;
    }
    return TEffectPage::eventFilter(watched, event);
}

void TPageStock::seStockNoChange() {
    // Values set through SetStockNo are skipped, which prevents re-entering this handler.
    if (d_->StockSpinUpdating) return;
    const int n = StockCount();
    if (n == 0) return; // the field is disabled; there is no valid number to move to
    int v = d_->V();
    // Example with four images: typing 9 becomes 4 and typing 0 becomes 1. The correction goes
    // through SetStockNo, so it does not trigger this handler again.
    if (v > n) v = n;
    if (v < 1) v = 1;
    if (v != d_->V()) d_->SetStockNo(v);
}

void TPageStock::UpdateStockSpin() {
    const int n = StockCount();
    if (n > 0) {
        int v = d_->V();
        // The same clamp turns the starting 0 into 1 when the first image arrives.
        if (v < 1) v = 1;
        if (v > n) v = n;
        if (v != d_->V()) d_->SetStockNo(v);
        d_->StockNo->setEnabled(true);
    } else {
        d_->StockNo->setEnabled(false);
    }
}

void TPageStock::UpdateVisibility() {
    const bool any = StockCount() > 0;
    // isHidden() equal to any means the shown state is wrong, so setVisible is called only when
    // something changes.
    if (d_->StockImages->isHidden() == any) d_->StockImages->setVisible(any);
    if (d_->BlendOptions->isHidden() == any) d_->BlendOptions->setVisible(any);
    // Catches a number left beyond the count after the stock shrank.
    if (d_->StockNo->isEnabled() && d_->V() > StockCount()) UpdateStockSpin();
}

bool TPageStock::StockViewHeld() const {
    return d_->StockViewHeld;
}

TPageStock::~TPageStock() = default;

} // namespace lmd
