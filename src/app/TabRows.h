// The effect tabs' captions on as many rows as the narrow panel needs, so every tab stays
// visible without scrolling. It drives a QTabWidget whose own tab bar is hidden.
#pragma once

#include <QWidget>

#include <vector>

class QTabWidget;
class QToolButton;

namespace lmd {

class TTabRows : public QWidget {
    Q_OBJECT
public:
    TTabRows(QTabWidget* tabs, QWidget* parent = nullptr);
    // Shows the captions of the tabs that are visible, wrapped into rows.
    void Sync();
    QToolButton* Button(int index) const { return buttons_[static_cast<size_t>(index)]; }

private:
    void Relayout();
    QTabWidget* tabs_;
    std::vector<QToolButton*> buttons_;
};

} // namespace lmd
