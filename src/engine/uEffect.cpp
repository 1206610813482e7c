/*
 * Builds and uses the effect registry. RegisterEffects checks each declaration and copies it in
 * with a parsed tSignature, and FindEffect looks entries up by exact name. NewInvocation and
 * CopyInvocation make tEffect objects that point at their entry. Run and MeasureStep call a
 * routine only after the entry's signature has read the parameters into tArgs. tArgs points at the
 * params vector instead of copying it, so that vector must outlive the args.
 */
#include "uEffect.h"

#include <cassert>
#include <stdexcept>

namespace lmd {

tEffectParam tEffectParam::Integer(int32_t value, int32_t min, int32_t max, int32_t def) {
    tEffectParam p;
    p.Kind = pkInteger;
    p.IntValue = value;
    p.IntMin = min;
    p.IntMax = max;
    p.IntDefault = def;
    return p;
}

tEffectParam tEffectParam::Real(double value, double min, double max, double def) {
    tEffectParam p;
    p.Kind = pkReal;
    p.RealValue = value;
    p.RealMin = min;
    p.RealMax = max;
    p.RealDefault = def;
    return p;
}

tEffectParam tEffectParam::Text(std::string value, std::string def) {
    tEffectParam p;
    p.Kind = pkString;
    p.StrValue = std::move(value);
    p.StrDefault = std::move(def);
    return p;
}

bool GetInt(const tEffectParam& param, int32_t& value) {
    if (param.Kind != pkInteger) return false;
    value = param.IntValue;
    return true;
}

bool GetReal(const tEffectParam& param, double& value) {
    if (param.Kind != pkReal) return false;
    value = param.RealValue;
    return true;
}

const tEffectParam& tArgs::At(size_t k) const {
    assert(params_ && k < count_);
    return (*params_)[k];
}

namespace {

int KindOfLetter(char c) {
    switch (c) {
    case 'i':
        return pkInteger;
    case 'd':
        return pkReal;
    case 's':
        return pkString;
    default:
        // 0 matches no tParamKind, since those start at 1, so the signature constructor rejects
        // the letter.
        return 0;
    }
}

} // namespace

tSignature::tSignature(std::string_view text) {
    const auto fail = [text] {
        throw std::invalid_argument("malformed signature \"" + std::string(text) + "\"");
    };
    std::string_view rest = text;
    // "..." is stripped first, so "id[i]..." leaves "id[i]" for the bracket step.
    if (rest.ends_with("...")) {
        moreIgnored_ = true;
        rest.remove_suffix(3);
    }
    std::string_view optional;
    if (const size_t open = rest.find('['); open != std::string_view::npos) {
        // The bracket must close the text and hold at least one letter. For "i[]", open is 1 and
        // size is 3, so 1+2>=3 fails. For "i[d]", 3<4, and optional becomes "d". Text after the
        // ']' fails, and a second '[' fails the letter check.
        if (!rest.ends_with(']') || open + 2 >= rest.size()) fail();
        optional = rest.substr(open + 1, rest.size() - open - 2);
        rest = rest.substr(0, open);
    }
    for (std::string_view part : {rest, optional})
        for (char c : part)
            if (!KindOfLetter(c)) fail();
    // For "idii[d]", kinds_ is "idiid" and required_ is 4.
    kinds_ = std::string(rest) + std::string(optional);
    required_ = rest.size();
}

bool tSignature::Read(const tParams& params, tArgs& args) const {
    size_t count = params.size();
    if (count < required_) return false;
    if (count > kinds_.size()) {
        if (!moreIgnored_) return false;
        // With more params than declared, only the required ones are read. For example, "id[i]..."
        // given four params reads two, which drops the optional one.
        count = required_;
    }
    for (size_t k = 0; k < count; ++k)
        if (params[k].Kind != KindOfLetter(kinds_[k])) return false;
    args.params_ = &params;
    args.count_ = count;
    return true;
}

tObjList<tRegisteredEffect>& EffectRegistry() {
    static tObjList<tRegisteredEffect> registry;
    return registry;
}

void RegisterEffects(std::span<const tEffectDeclaration> table) {
    for (const tEffectDeclaration& d : table) {
        // A routine is required, and Setup must be present exactly when Touch is
        // MeasureThenPerPixel.
        if (!d.Routine || (d.Touch == tTouch::MeasureThenPerPixel) != (d.Setup != nullptr))
            throw std::logic_error(std::string("malformed effect declaration: ") + d.Name);
        auto entry = std::make_unique<tRegisteredEffect>();
        entry->Name = d.Name;
        entry->Params = d.Template;
        entry->Routine = d.Routine;
        try {
            entry->Signature = tSignature(d.Reads);
        } catch (const std::invalid_argument& e) {
            // Rethrown as a logic_error so that the message names the effect.
            throw std::logic_error(std::string(e.what()) + " of " + d.Name);
        }
        entry->Touch = d.Touch;
        entry->Setup = d.Setup;
        EffectRegistry().Add(std::move(entry));
    }
}

const tRegisteredEffect* FindEffect(std::string_view name) {
    for (const auto& entry : EffectRegistry())
        if (entry->Name == name) return entry.get();
    return nullptr;
}

std::unique_ptr<tEffect> NewInvocation(const tRegisteredEffect& entry, tParams params) {
    auto effect = std::make_unique<tEffect>();
    effect->Name = entry.Name;
    effect->Routine = entry.Routine;
    effect->Params = std::move(params);
    effect->Entry = &entry;
    return effect;
}

namespace {

bool SameParam(const tEffectParam& a, const tEffectParam& b) {
    if (a.Kind != b.Kind) return false;
    switch (a.Kind) {
    case pkInteger:
        return a.IntValue == b.IntValue;
    case pkReal:
        // Reals compare with ==, so a NaN value never matches, and 0.0 matches -0.0.
        return a.RealValue == b.RealValue;
    case pkString:
        return a.StrValue == b.StrValue;
    default:
        return false;
    }
}

} // namespace

bool SameInvocation(const tEffect& a, const tEffect& b) {
    // RepeatCount and Entry are not compared, so two uses that differ only in repeat count count
    // as the same invocation.
    if (a.Name != b.Name || a.Routine != b.Routine || a.Params.size() != b.Params.size())
        return false;
    for (size_t i = 0; i < a.Params.size(); ++i)
        if (!SameParam(a.Params[i], b.Params[i])) return false;
    return true;
}

std::unique_ptr<tEffect> CopyInvocation(const tEffect& effect) {
    auto copy = std::make_unique<tEffect>();
    copy->Name = effect.Name;
    copy->Routine = effect.Routine;
    copy->Params = effect.Params;
    copy->Entry = effect.Entry;
    return copy;
}

void Run(const tEffect& effect, tChannelImage& image) {
    // An invocation without a routine or registry entry does nothing.
    if (!effect.Routine || !effect.Entry) return;
    tArgs args;
    if (effect.Entry->Signature.Read(effect.Params, args)) effect.Routine(image, args);
}

tPartStep MeasureStep(const tEffect& effect, const tChannelImage& image) {
    tArgs args;
    if (!effect.Entry || !effect.Entry->Setup || !effect.Entry->Signature.Read(effect.Params, args))
        return [](tChannelImage&) {};
    return effect.Entry->Setup(image, args);
}

} // namespace lmd
