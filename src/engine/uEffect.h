// The effect registry and effect arguments: what each effect is, and one use of it (tEffect).
// The text form of a use, its line, is in Invocation.h.
//
// Every use of an effect is one line of text: "Name,x" repeat count, then typed arguments
// "i" integer, "d" real, "s" text, separated by commas ("Blur,x1,i10,i0"). Lines are parsed
// against the registry, printed back and compared; the runner executes parsed lines.
//
// Each effect pack declares its effects in one table (tEffectDeclaration): the name, the
// template, what the routine reads, how it touches the image and the routine itself.
// Registration copies the tables into the registry (tRegisteredEffect) in their order; a
// parsed line (tEffect) names its registry entry.
#pragma once

#include "../foundation/uBase.h"
#include "../foundation/uObjList.h"
#include "../image/uBitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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

// True only for an integer (or real) parameter; value is set then.
bool GetInt(const tEffectParam& param, int32_t& value);
bool GetReal(const tEffectParam& param, double& value);

// The arguments of one invocation as its routine's signature read them: every argument
// below Count() has the kind the signature declares for it.
class tArgs {
public:
    // The required arguments and the optional ones the line gave.
    size_t Count() const { return count_; }
    int32_t Int(size_t k) const { return At(k).IntValue; }
    double Real(size_t k) const { return At(k).RealValue; }
    const std::string& Text(size_t k) const { return At(k).StrValue; }

private:
    friend class tSignature;
    const tEffectParam& At(size_t k) const;
    const tParams* params_ = nullptr;
    size_t count_ = 0;
};

// What a routine reads from an invocation, written like the arguments of a line: one letter
// per argument in order, "i" integer, "d" real, "s" text. Arguments in brackets may be left
// off at the end. A line with any other count, or an argument of another kind, does not run
// the routine. A trailing "..." lets a line carry more arguments than declared; they are
// ignored, and with them the optional ones (an optional argument counts only as the last).
//   "dd"        exactly two reals
//   "idii[d]"   four arguments, or five with a real at the end
//   "..."       anything; nothing is read
//   "id[i]..."  two, or three with an integer at the end; with more, the first two only
class tSignature {
public:
    tSignature() = default;
    // Throws std::invalid_argument when the text does not follow the form above.
    explicit tSignature(std::string_view text);

    // Checks the count and kinds of params; on success args gives the routine its values.
    bool Read(const tParams& params, tArgs& args) const;

    // One letter per declared argument, and how many of them a line must give.
    const std::string& Kinds() const { return kinds_; }
    size_t Required() const { return required_; }
    bool MoreIgnored() const { return moreIgnored_; }

private:
    std::string kinds_;
    size_t required_ = 0;
    bool moreIgnored_ = false;
};

// An effect routine changes the image in place from arguments its signature has checked. It
// limits its own argument values and never raises an error of its own.
using tEffectProc = void (*)(tChannelImage& image, const tArgs& args);

// How a routine touches the image, which tells the runner how it may run it.
enum class tTouch {
    // Anything: neighbours, positions, measures of the whole image, random draws. The
    // runner calls the routine on the whole image.
    WholeImage,
    // Each new value of a pixel comes from that pixel's own values alone, so the runner may
    // run the routine on parts of the image, part by part.
    PerPixel,
    // The routine first measures the whole image (Normalize's largest value) and then changes
    // every pixel from its own values and that measure: the setup measures and returns the
    // step that changes any part of the image, so the runner can run that part by part.
    MeasureThenPerPixel,
};

using tPartStep = std::function<void(tChannelImage& part)>;
// The returned step must not keep the arguments.
using tPerPixelSetup = tPartStep (*)(const tChannelImage& image, const tArgs& args);

// One effect as its pack declares it.
struct tEffectDeclaration {
    const char* Name;  // UTF-8, compared exactly
    tParams Template;  // documentation: what the effect lists and its tab starts from
    const char* Reads; // the routine's signature (tSignature)
    tTouch Touch;
    tEffectProc Routine;
    tPerPixelSetup Setup = nullptr; // for MeasureThenPerPixel only
};

// A registry entry.
class tRegisteredEffect : public tBase {
public:
    std::string Name;
    // The template: the arguments the effect is listed with, with ranges and defaults. It
    // documents the effect; the routine reads what Signature says and limits values itself.
    tParams Params;
    tEffectProc Routine = nullptr;
    tSignature Signature;
    tTouch Touch = tTouch::WholeImage;
    tPerPixelSetup Setup = nullptr;
};

// One invocation of an effect: a parsed line, a history entry, a line of a preset.
class tEffect : public tBase {
public:
    std::string Name; // UTF-8, compared exactly
    tEffectProc Routine = nullptr;
    tParams Params;
    int32_t RepeatCount = 1;                  // how many times the runner calls the routine
    const tRegisteredEffect* Entry = nullptr; // the registry entry of Name
};

tObjList<tRegisteredEffect>& EffectRegistry();
// Adds the declarations in table order. Throws std::logic_error for a malformed
// declaration (a signature that does not parse, a setup without its touch or the reverse).
void RegisterEffects(std::span<const tEffectDeclaration> table);
// The first registered effect named exactly `name`, or null.
const tRegisteredEffect* FindEffect(std::string_view name);

// An invocation of the entry with the given arguments, run once.
std::unique_ptr<tEffect> NewInvocation(const tRegisteredEffect& entry, tParams params);

bool SameInvocation(const tEffect& a, const tEffect& b);
// A copy of name, routine, entry and every parameter field; RepeatCount is the caller's to set.
std::unique_ptr<tEffect> CopyInvocation(const tEffect& effect);
// Calls the routine once when its signature reads the arguments; otherwise nothing changes.
void Run(const tEffect& effect, tChannelImage& image);
// For a MeasureThenPerPixel invocation: measures the image and returns the step for its
// parts (one that changes nothing when the signature does not read the arguments).
tPartStep MeasureStep(const tEffect& effect, const tChannelImage& image);

} // namespace lmd
