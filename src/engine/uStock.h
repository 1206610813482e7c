// The stock: copies of the working image kept aside and blended back with twelve modes.
// All stock operations are ordinary effects reached through invocation lines.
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

// Registers "SaveToStock", "DeleteStockImage", "SwapStockImage", "RestoreStockImage" and
// "BlendWithStock", in this order.
void RegisterStockEffects();

// The twelve blend modes of "BlendWithStock", as the Blend tab names them.
inline constexpr const char* kBlendModeNames[12] = {"Mix",           "Multiply",
                                                    "Mask (shadow)", "Mask (highlight)",
                                                    "Show (shadow)", "Show (highlight)",
                                                    "Maximum",       "Minimum",
                                                    "Mix grayscale", "Mix negative grayscale",
                                                    "Add",           "Subtract"};

} // namespace lmd
