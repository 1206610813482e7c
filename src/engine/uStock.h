// The stock: copies of the working image kept aside and blended back with twelve modes.
// All stock operations are ordinary effects reached through invocation lines.
#pragma once

#include "uEffect.h"

namespace lmd {

// Oldest first, newest last. Positions in invocation lines count from the newest entry:
// position 1 is the newest.
tObjList<tChannelImage>& Stock();
void ClearStock();
int StockCount();
const tChannelImage* StockItem(int n); // list order, oldest first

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
