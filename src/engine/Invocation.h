// Invocation lines: an effect's use as text ("Blur,x1,i10,i0"), parsed against the registry
// and printed back, with the number syntax the lines share with presets and the tabs.
#pragma once

#include "uEffect.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lmd {

// Parses one line against the registry; null when the line is invalid.
std::unique_ptr<tEffect> ParseInvocation(std::string_view line);
std::string InvocationText(const tEffect& effect);
std::string ParamsText(const tParams& params);
std::string ParamsText(const tEffect& effect);
std::string ParamsText(const tRegisteredEffect& effect); // the template's values

// Pieces of the line grammar, also used by the tabs and the command-line tool.
std::vector<std::string> SplitCommaText(std::string_view line);
bool ParseIntText(std::string_view text, int32_t& value);
bool ParseRealText(std::string_view text, double& value);
// General format: at most 15 significant digits, no trailing zeros, "." always; scientific
// ("1E-6", "2.5E20") below 0.00001 or beyond 15 integer digits.
std::string FormatReal(double value);

} // namespace lmd
