#include "uEffect.h"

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

tObjList<tEffect>& EffectRegistry() {
    static tObjList<tEffect> registry;
    return registry;
}

void RegisterEffect(std::string name, tEffectProc routine, const tParams& params) {
    auto effect = std::make_unique<tEffect>();
    effect->Name = std::move(name);
    effect->Routine = routine;
    effect->Params = params;
    EffectRegistry().Add(std::move(effect));
}

namespace {
std::vector<tEffectProc>& PerPixelRoutines() {
    static std::vector<tEffectProc> routines;
    return routines;
}
} // namespace

void RegisterPerPixel(tEffectProc routine) {
    if (!IsPerPixel(routine)) PerPixelRoutines().push_back(routine);
}

bool IsPerPixel(tEffectProc routine) {
    for (tEffectProc r : PerPixelRoutines())
        if (r == routine) return true;
    return false;
}

namespace {
std::vector<std::pair<tEffectProc, tPerPixelSetup>>& Setups() {
    static std::vector<std::pair<tEffectProc, tPerPixelSetup>> setups;
    return setups;
}
} // namespace

void RegisterPerPixelSetup(tEffectProc routine, tPerPixelSetup setup) {
    for (auto& entry : Setups())
        if (entry.first == routine) {
            entry.second = setup;
            return;
        }
    Setups().emplace_back(routine, setup);
}

tPerPixelSetup PerPixelSetup(tEffectProc routine) {
    for (const auto& entry : Setups())
        if (entry.first == routine) return entry.second;
    return nullptr;
}

tEffectProc FindEffect(std::string_view name) {
    for (const auto& effect : EffectRegistry())
        if (effect->Name == name) return effect->Routine;
    return nullptr;
}

namespace {

bool SameParam(const tEffectParam& a, const tEffectParam& b) {
    if (a.Kind != b.Kind) return false;
    switch (a.Kind) {
    case pkInteger:
        return a.IntValue == b.IntValue;
    case pkReal:
        return a.RealValue == b.RealValue;
    case pkString:
        return a.StrValue == b.StrValue;
    default:
        return false;
    }
}

} // namespace

bool SameInvocation(const tEffect& a, const tEffect& b) {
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
    return copy;
}

void Run(const tEffect& effect, tChannelImage& image) {
    if (effect.Routine) effect.Routine(image, effect.Params);
}

} // namespace lmd
