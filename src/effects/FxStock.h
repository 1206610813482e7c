// The stock's effects and the names of the blend modes the Blend tab offers.
#pragma once

namespace lmd {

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
