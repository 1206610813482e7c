// The effect registry, effect parameters and invocation lines.
//
// Every use of an effect is one line of text: "Name,x" repeat count, then typed arguments
// "i" integer, "d" real, "s" text, separated by commas ("Blur,x1,i10,i0"). Lines are parsed
// against the registry, printed back and compared; the runner executes parsed lines.
#pragma once

#include "../foundation/uBase.h"
#include "../foundation/uObjList.h"
#include "../image/uBitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lmd {

enum tParamKind : int { pkInteger = 1, pkReal = 2, pkString = 3 };

struct tEffectParam {
    int Kind = pkInteger;
    int32_t IntValue = 0, IntMin = 0, IntMax = 0, IntDefault = 0;
    double RealValue = 0, RealMin = 0, RealMax = 0, RealDefault = 0;
    std::string StrValue, StrDefault;

    static tEffectParam Integer(int32_t value, int32_t min = 0, int32_t max = 0, int32_t def = 0);
    static tEffectParam Real(double value, double min = 0, double max = 0, double def = 0);
    static tEffectParam Text(std::string value, std::string def = {});
};

using tParams = std::vector<tEffectParam>;

class tEffect;
// An effect routine changes the image in place. It checks its own argument count and kinds,
// clamps its own argument values and never raises an error of its own.
using tEffectProc = void (*)(tChannelImage& image, const tParams& params);

// A registered effect, and equally one invocation of it.
class tEffect : public tBase {
public:
    std::string Name; // UTF-8, compared exactly
    tEffectProc Routine = nullptr;
    tParams Params;
    int32_t RepeatCount = 1; // how many times the runner calls the routine
};

// True only for an integer (or real) parameter; value is set then.
bool GetInt(const tEffectParam& param, int32_t& value);
bool GetReal(const tEffectParam& param, double& value);

tObjList<tEffect>& EffectRegistry();
void RegisterEffect(std::string name, tEffectProc routine, const tParams& params);
// Marks a routine as working pixel by pixel: each new value of a pixel comes from that
// pixel's own values alone (no neighbours, no position, nothing image-wide, no random
// draws), so the runner may run it on parts of the image, part by part.
void RegisterPerPixel(tEffectProc routine);
bool IsPerPixel(tEffectProc routine);
// For a routine that first measures the whole image (Normalize's largest value) and then
// changes every pixel from its own values and that measure: `setup` measures and returns
// the step that changes any part of the image, so the runner can run that part by part.
using tPartStep = std::function<void(tChannelImage& part)>;
using tPerPixelSetup = tPartStep (*)(const tChannelImage& image, const tParams& params);
void RegisterPerPixelSetup(tEffectProc routine, tPerPixelSetup setup);
// The setup registered for the routine, or null.
tPerPixelSetup PerPixelSetup(tEffectProc routine);
// The routine of the first registered effect named exactly `name`, or null.
tEffectProc FindEffect(std::string_view name);

// Parses one line against the registry; null when the line is invalid.
std::unique_ptr<tEffect> ParseInvocation(std::string_view line);
std::string InvocationText(const tEffect& effect);
std::string ParamsText(const tEffect& effect);
bool SameInvocation(const tEffect& a, const tEffect& b);
// A copy of name, routine and every parameter field; RepeatCount is the caller's to set.
std::unique_ptr<tEffect> CopyInvocation(const tEffect& effect);
void Run(const tEffect& effect, tChannelImage& image);

// Pieces of the line grammar, also used by the tabs and the command-line tool.
std::vector<std::string> SplitCommaText(std::string_view line);
bool ParseIntText(std::string_view text, int32_t& value);
bool ParseRealText(std::string_view text, double& value);
// General format: at most 15 significant digits, no trailing zeros, "." always; scientific
// ("1E-6", "2.5E20") below 0.00001 or beyond 15 integer digits.
std::string FormatReal(double value);

} // namespace lmd
