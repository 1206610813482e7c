/*
 * Stands in for a QTabWidget's hidden tab bar with one checkable tool button per tab, wrapped into
 * grid rows. An exclusive button group whose ids equal the tab indices selects the tab on a click,
 * and the tab widget's currentChanged checks the matching button back. Sync must be called after
 * tab visibility changes so hidden tabs lose their buttons and the rows are wrapped again.
 */
#include "TabRows.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lmd {

TTabRows::TTabRows(QTabWidget* tabs, QWidget* parent) : QWidget(parent), tabs_(tabs) {
    setObjectName("TabRows");
    // Buttons are made once, for the tabs present now; a tab added later gets no button.
    tabs_->tabBar()->hide();
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < tabs_->count(); ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString("tab%1").arg(i));
        b->setText(tabs_->tabText(i).trimmed());
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b, i);
        buttons_.push_back(b);
    }
    // The group id is the tab index, so idClicked can feed setCurrentIndex directly.
    connect(group, &QButtonGroup::idClicked, tabs_, &QTabWidget::setCurrentIndex);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(buttons_.size()))
            buttons_[static_cast<size_t>(index)]->setChecked(true);
    });
    setLayout(new QGridLayout);
    layout()->setContentsMargins(2, 2, 2, 0);
    layout()->setSpacing(1);
    Sync();
}

void TTabRows::Sync() {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setVisible(tabs_->isTabVisible(static_cast<int>(i)));
        buttons_[i]->setChecked(static_cast<int>(i) == tabs_->currentIndex());
    }
    Relayout();
}

void TTabRows::Relayout() {
    auto* grid = static_cast<QGridLayout*>(layout());
    while (grid->count() > 0) grid->takeAt(0);
    // Fill rows left to right; a caption that does not fit starts a new row.
    const int available = (parentWidget() ? parentWidget()->width() : width()) - 8;
    int row = 0, column = 0, used = 0;
    std::vector<std::vector<QToolButton*>> rows(1);
    for (QToolButton* b : buttons_) {
        if (b->isHidden()) continue;
        const int w = b->sizeHint().width();
        // The first button of a row is placed even when wider than the space, so no row stays
        // empty; each button counts its width plus one for the spacing. With 200 available and
        // widths 90, 90, 40, used reaches 182 after two buttons and 222 would overflow, so the
        // third starts a second row.
        if (!rows.back().empty() && used + w > available) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(b);
        used += w + 1;
    }
    // Each row spreads its buttons across the width.
    for (const auto& r : rows) {
        column = 0;
        for (QToolButton* b : r) grid->addWidget(b, row, column++);
        ++row;
    }
}

} // namespace lmd
