/*
 * Keeps one process-wide stock that a thread can swap out for a list of its own. tOwnStock points
 * the thread_local t_stock at its member list and restores the previous pointer when destroyed, so
 * nested owners unwind in order. tStockUndo records the stock before a command so that Restore can
 * put it back.
 */
#include "Stock.h"

#include <algorithm>
#include <cstring>

namespace lmd {

namespace {
thread_local tObjList<tChannelImage>* t_stock = nullptr;
}

tObjList<tChannelImage>& Stock() {
    static tObjList<tChannelImage> stock;
    return t_stock ? *t_stock : stock;
}

tOwnStock::tOwnStock() : previous_(t_stock) {
    t_stock = &stock_;
}
tOwnStock::~tOwnStock() {
    t_stock = previous_;
}

void ClearStock() {
    Stock().Clear();
}
int StockCount() {
    return Stock().Count();
}
const tChannelImage* StockItem(int n) {
    return Stock().Get(n);
}

tStockUndo::tStockUndo(bool keepCopies) : count_(StockCount()), copies_(keepCopies) {
    if (!copies_) return;
    while (StockCount() > 0) kept_.push_back(Stock().Extract(1));
    for (const auto& entry : kept_) {
        auto copy =
            std::make_unique<tChannelImage>(entry->Width(), entry->Height(), entry->ChannelCount());
        copy->CopyFrom(*entry);
        Stock().Add(std::move(copy));
    }
}

void tStockUndo::Restore() {
    if (copies_) {
        Stock().Clear();
        for (auto& entry : kept_) Stock().Add(std::move(entry));
        kept_.clear();
        return;
    }
    // Only growth is undone: entries beyond the recorded count are dropped, and a stock that
    // shrank stays as it is.
    if (StockCount() > count_) Stock().SetCount(count_);
}

bool LinesChangeStockEntries(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // The name is the text before the first comma, or the whole line when there is none.
        const std::string name = line.substr(0, line.find(','));
        if (name == "DeleteStockImage" || name == "SwapStockImage") return true;
    }
    return false;
}

} // namespace lmd
