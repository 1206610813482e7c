// The Other tab: a list of special effects that take no arguments; the selected one runs.
#pragma once

#include "EffectPage.h"
#include "TabLines.h"

class QTableWidget;

namespace lmd {

class TPageOther : public TEffectPage {
    Q_OBJECT
public:
    explicit TPageOther(QWidget* parent = nullptr);
    tOtherValues values() const;
    void BuildAndRun(const tRunLine& run) override;
    // Apply needs a selected item.
    bool ApplyEnabled() const override;
    QTableWidget* list() const { return List; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableWidget* List;
};

} // namespace lmd
