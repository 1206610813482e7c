#include "TabLines.h"
#include "engine/Invocation.h"

#include "engine/uEffect.h"

namespace lmd {

namespace {

std::string I(int value) {
    return ",i" + std::to_string(value);
}
std::string D(double value) {
    return ",d" + FormatReal(value);
}

} // namespace

// 0 means no blending; otherwise the mode's enum value is written.
int BlendArgument(bool blend, tBlendMode mode) {
    return blend ? static_cast<int>(mode) : 0;
}

std::vector<std::string> BuildAdjustLines(const tAdjustValues& v) {
    std::vector<std::string> lines;
    // Contrast pivots around 0.5. Example: contrast 20, brightness 0 gives c = 1.2, add = -0.1 and
    // mul = 1.2. With both at 0, add is 0 and mul is 1, so no line is added.
    const double c = 1 + v.Contrast / 100.0;
    const double b = 1 + v.Brightness / 100.0;
    const double add = 0.5 - 0.5 * c;
    const double mul = c * b;
    if (add != 0 || mul != 1) lines.push_back("AddAndMul,x1" + D(add) + D(mul));

    const double s = 1 + v.Saturation / 100.0;
    // Saturation 0 gives s = 1, and no line is written.
    if (s != 1) lines.push_back("Saturation,x1" + D(s));

    if (v.Tint != 0) {
        // Truncate always comes right before the tint or extract line.
        lines.emplace_back("Truncate,x1");
        // Example: tint 50 gives 0.5, and each colour channel is scaled from 0 to 255 down to 0 to
        // 1.
        const double a = v.Tint / 100.0;
        const std::string args = D(a) + D(RedOf(v.TintColor) / 255.0) +
                                 D(GreenOf(v.TintColor) / 255.0) + D(BlueOf(v.TintColor) / 255.0);
        lines.push_back((v.HighlightSimilar ? "ExtractColor,x1" : "Tint,x1") + args);
    }

    if (v.Posterize) lines.push_back("Posterize,x1" + I(v.PosterizeLevels));
    return lines;
}

std::vector<std::string> BuildSoftenLines(const tSoftenValues& v) {
    const char* name = v.Mode == tSoftenMode::Mode1   ? "SoftenC"
                       : v.Mode == tSoftenMode::Mode3 ? "SoftenB"
                                                      : "SoftenA";
    // Example: Mode3 at strength 10 starts "SoftenB,x1,i10,d1". Then come the type as an integer
    // and the blend argument.
    return {std::string(name) + ",x1" + I(v.Strength) + ",d1" + I(static_cast<int>(v.Type)) +
            I(BlendArgument(v.Blend, v.BlendMode))};
}

std::vector<std::string> BuildBlurLines(const tBlurValues& v) {
    return {"Blur,x1" + I(v.Strength) + I(BlendArgument(v.Blend, v.BlendMode))};
}

std::vector<std::string> BuildBloomLines(const tBloomValues& v) {
    // The dry fraction passes through single precision: 30 is written as 0.300000011920929.
    const double dry = static_cast<float>(v.DryPercent / 100.0);
    return {"BloomStars,x1" + I(v.Size) + D(v.Amount / 100.0) + I(v.Sensitivity) +
            I(v.UseColors ? 1 : 0) + D(dry)};
}

std::vector<std::string> BuildFrameLines(const tFrameValues& v) {
    return {"FrameA,x1" + I(static_cast<int>(v.Shape)) + I(static_cast<int>(v.Color)) +
            I(v.Sharpness)};
}

std::vector<std::string> BuildGlitterLines(const tGlitterValues& v) {
    return {"AddStars,x1" + I(v.Size) + D(v.Brightness / 10.0) + I(v.Sensitivity) +
            I(static_cast<int>(v.Mode)) + I(v.Count) + I(-1)};
}

std::vector<std::string> BuildSketchLines(const tSketchValues& v) {
    std::vector<std::string> lines;
    // Pre-softening uses strength 10 with "more" ticked, else 5. Pre-blur uses 2 or 1, and neither
    // blends.
    if (v.PreSoften) lines.push_back("SoftenA,x1" + I(v.PreSoftenMore ? 10 : 5) + ",d1,i0,i0");
    if (v.PreBlur) lines.push_back("Blur,x1" + I(v.PreBlurMore ? 2 : 1) + ",i0");
    lines.push_back("SketchA,x1" + I(static_cast<int>(v.EdgeMode)) + I(v.UseColors ? 1 : 0) +
                    I(BlendArgument(v.Blend, v.BlendMode)));
    // Runs only after the sketch line: the runner stops at the first line that does not parse.
    if (v.PostSoften) lines.push_back("SoftenA,x1" + I(10) + ",d1,i0,i0");
    return lines;
}

std::vector<std::string> BuildOtherLines(const tOtherValues& v) {
    // An empty effect name yields no lines at all.
    if (v.Effect.empty()) return {};
    return {v.Effect + ",x1"};
}

} // namespace lmd
