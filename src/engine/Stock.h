// The stock: copies of the working image kept aside and blended back with twelve modes.
// All stock operations are ordinary effects reached through invocation lines; they are
// declared with the effects (effects/FxStock.h).
#pragma once

#include "uEffect.h"

#include <memory>
#include <string>
#include <vector>

namespace lmd {

// Oldest first, newest last. Positions in invocation lines count from the newest entry:
// position 1 is the newest.
tObjList<tChannelImage>& Stock();
void ClearStock();

// For the lifetime of the object, the calling thread has a stock of its own, empty at first:
// background work (a preview) runs stock lines without touching the program's stock.
class tOwnStock {
public:
    tOwnStock();
    ~tOwnStock();
    tOwnStock(const tOwnStock&) = delete;
    tOwnStock& operator=(const tOwnStock&) = delete;

private:
    tObjList<tChannelImage> stock_;
    tObjList<tChannelImage>* previous_;
};
int StockCount();
const tChannelImage* StockItem(int n); // list order, oldest first

// What a command that may be cancelled puts back of the stock. Lines that only add entries
// (SaveToStock) or read them are undone by dropping what was added; a command whose lines
// delete or swap entries needs `keepCopies`, which keeps the entries aside and lets the
// command work on copies of them.
class tStockUndo {
public:
    explicit tStockUndo(bool keepCopies);
    // Puts the stock back as it was when the object was made.
    void Restore();

private:
    int count_;
    std::vector<std::unique_ptr<tChannelImage>> kept_;
    bool copies_;
};
// Whether running these lines may delete or swap stock entries (so tStockUndo needs copies).
bool LinesChangeStockEntries(const std::vector<std::string>& lines);

} // namespace lmd
