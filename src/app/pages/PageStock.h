// The Blend tab: the stock of stored copies of the image. Save, View, Delete, Swap and
// Restore run their stock lines at once; Apply builds the blend line and becomes a pending
// effect.
#pragma once

#include "EffectPage.h"

#include <memory>

namespace lmd {

class tPageHost;

class TPageStock : public TEffectPage {
    Q_OBJECT
public:
    TPageStock(tPageHost& host, QWidget* parent = nullptr);
    ~TPageStock() override;

    // "BlendWithStock,x1,i<mode>,d<mix><suffix>" for the selected stock image.
    void BuildAndRun(const tRunLine& run) override;
    void ApplyFinished() override;
    // While the stock holds at least one image.
    bool ApplyEnabled() const override;

    // Keeps the number field within 1 ... stock count and enables it while the stock is not
    // empty.
    void UpdateStockSpin();
    // The idle update's part: the group and the blend options are visible exactly while the
    // stock holds images; an out-of-range number is corrected.
    void UpdateVisibility();

    // The five commands. Save, Delete, Swap and Restore run their stock line at once (after
    // ConfirmDiscardEffect when an effect is pending); View shows the selected stock image
    // for one second.
    void actSaveToStockExecute();
    void actViewStockImageExecute();
    void actDeleteStockImageExecute();
    void actSwapStockImageExecute();
    void actRestoreStockImageExecute();
    // The number field changed: a number beyond the stock is brought back into 1 ... count.
    void seStockNoChange();
    // The View button is held down with the mouse.
    bool StockViewHeld() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunOnStockImage(const char* effect);

    struct tImpl;
    std::unique_ptr<tImpl> d_;
};

} // namespace lmd
