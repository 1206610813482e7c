// The lines of the effect tabs, built from control values without widgets.
#include "engine/Invocation.h"
#include "engine/uEffect.h"
#include "pages/TabLines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

using namespace lmd;

namespace {

using tLines = std::vector<std::string>;

// One table row: a label shown when a check fails, a builder that runs a tab's line function on
// chosen control values, and the exact lines that call must return, in order.
struct LineCase {
    const char* what;
    // Kept as a callable rather than a built result, so each test that walks the tables builds the
    // lines afresh and the last test can read them back through the parser.
    std::function<tLines()> build;
    tLines expected;
};

// Sky blue 166, 202, 240 as the lines write it.
const std::string kSkyBlue = ",d0.650980392156863,d0.792156862745098,d0.941176470588235";

// Default-constructs a value set, lets the lambda change only the fields a case names, and returns
// it, so every other control keeps its default.
template <class Values, class Change>
Values With(Change change) {
    Values v;
    change(v);
    return v;
}

// The lines each tab builds from default-constructed values; Adjust and Other build nothing at
// their defaults, and Sketch builds four lines: soften, blur, the sketch itself, then soften
// again.
std::vector<LineCase> DefaultCases() {
    return {
        {"Adjust", [] { return BuildAdjustLines({}); }, {}},
        {"Soften", [] { return BuildSoftenLines({}); }, {"SoftenA,x1,i10,d1,i0,i0"}},
        {"Blur", [] { return BuildBlurLines({}); }, {"Blur,x1,i10,i0"}},
        {"Bloom", [] { return BuildBloomLines({}); }, {"BloomStars,x1,i30,d0.2,i3,i0,d1"}},
        {"Frame", [] { return BuildFrameLines({}); }, {"FrameA,x1,i2,i1,i4"}},
        {"Glitter", [] { return BuildGlitterLines({}); }, {"AddStars,x1,i20,d0.5,i2,i0,i50,i-1"}},
        {"Sketch",
         [] { return BuildSketchLines({}); },
         {"SoftenA,x1,i5,d1,i0,i0", "Blur,x1,i1,i0", "SketchA,x1,i1,i0,i0",
          "SoftenA,x1,i10,d1,i0,i0"}},
        {"Other", [] { return BuildOtherLines({}); }, {}},
    };
}

// The expected AddAndMul pairs fit a multiplier of 1 + contrast/100 and an offset of (1 -
// multiplier)/2; brightness scales the multiplier only, so contrast 10 with brightness -10 gives
// 1.1 × 0.9 = 0.99 and an offset of -0.05.
std::vector<LineCase> AdjustCases() {
    using V = tAdjustValues;
    return {
        {"contrast 20",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.Contrast = 20; })); },
         {"AddAndMul,x1,d-0.1,d1.2"}},
        {"contrast -100",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.Contrast = -100; })); },
         {"AddAndMul,x1,d0.5,d0"}},
        {"brightness 50",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.Brightness = 50; })); },
         {"AddAndMul,x1,d0,d1.5"}},
        {"brightness -100 makes everything black",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.Brightness = -100; })); },
         {"AddAndMul,x1,d0,d0"}},
        {"saturation -50",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.Saturation = -50; })); },
         {"Saturation,x1,d0.5"}},
        {"saturation 100",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.Saturation = 100; })); },
         {"Saturation,x1,d2"}},
        {"tint 50 with sky blue",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.Tint = 50; })); },
         {"Truncate,x1", "Tint,x1,d0.5" + kSkyBlue}},
        {"tint 1 highlighting similar colours",
         [] {
             // Highlighting similar colours swaps the Tint line for ExtractColor, taking tint 1 as
             // 0.01, while the colour arguments stay the same.
             return BuildAdjustLines(With<V>([](V& v) {
                 v.Tint = 1;
                 v.HighlightSimilar = true;
             }));
         },
         {"Truncate,x1", "ExtractColor,x1,d0.01" + kSkyBlue}},
        {"highlight alone builds nothing",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.HighlightSimilar = true; })); },
         {}},
        {"posterize 255",
         [] {
             // Levels reach the line only while Posterize is set; the case that sets 8 levels
             // alone expects no line at all.
             return BuildAdjustLines(With<V>([](V& v) {
                 v.Posterize = true;
                 v.PosterizeLevels = 255;
             }));
         },
         {"Posterize,x1,i255"}},
        {"levels count only while posterize is ticked",
         [] { return BuildAdjustLines(With<V>([](V& v) { v.PosterizeLevels = 8; })); },
         {}},
        {"red in the lowest byte",
         [] {
             // Each channel is divided by 255: red 255 gives 1, green 102 gives 0.4, blue 0 gives
             // 0; tint 100 becomes 1.
             return BuildAdjustLines(With<V>([](V& v) {
                 v.Tint = 100;
                 v.TintColor = 0x000066FF; // red 255, green 102, blue 0
             }));
         },
         {"Truncate,x1", "Tint,x1,d1,d1,d0.4,d0"}},
        {"only the three low bytes count",
         [] {
             // The top byte 0xFF is ignored, and green 0x66 = 102 gives 0.4, blue 0x33 = 51 gives
             // 0.2, with tint 20 written as 0.2.
             return BuildAdjustLines(With<V>([](V& v) {
                 v.Tint = 20;
                 v.TintColor = 0xFF3366FF;
             }));
         },
         {"Truncate,x1", "Tint,x1,d0.2,d1,d0.4,d0.2"}},
        {"all five lines in their order",
         [] {
             // Pins the order of the Adjust lines: AddAndMul, Saturation, Truncate followed by
             // Tint, then Posterize.
             return BuildAdjustLines(With<V>([](V& v) {
                 v.Contrast = 10;
                 v.Brightness = -10;
                 v.Saturation = 30;
                 v.Tint = 100;
                 v.Posterize = true;
                 v.PosterizeLevels = 4;
             }));
         },
         {"AddAndMul,x1,d-0.05,d0.99", "Saturation,x1,d1.3", "Truncate,x1", "Tint,x1,d1" + kSkyBlue,
          "Posterize,x1,i4"}},
    };
}

std::vector<LineCase> OtherTabCases() {
    return {
        {"soften mode 1, erode, mask",
         [] {
             // Mode 1 picks SoftenC where the default picks SoftenA; Erode writes -1 and a Mask
             // blend writes 3.
             tSoftenValues v;
             v.Mode = tSoftenMode::Mode1;
             v.Type = tSoftenType::Erode;
             v.Blend = true;
             v.BlendMode = tBlendMode::Mask;
             return BuildSoftenLines(v);
         },
         {"SoftenC,x1,i10,d1,i-1,i3"}},
        {"soften mode 3, dilate, strength 1, add",
         [] {
             // Mode 3 picks SoftenB; Dilate writes 1 and the default blend mode, Add, writes 1.
             tSoftenValues v;
             v.Strength = 1;
             v.Mode = tSoftenMode::Mode3;
             v.Type = tSoftenType::Dilate;
             v.Blend = true;
             return BuildSoftenLines(v);
         },
         {"SoftenB,x1,i1,d1,i1,i1"}},
        {"blur 100 multiply",
         [] {
             tBlurValues v;
             v.Strength = 100;
             v.Blend = true;
             v.BlendMode = tBlendMode::Multiply;
             return BuildBlurLines(v);
         },
         {"Blur,x1,i100,i2"}},
        {"blur mode without blending writes 0",
         [] {
             // A blend mode set while Blend is off still writes 0, matching BlendArgument below.
             tBlurValues v;
             v.BlendMode = tBlendMode::Mask;
             return BuildBlurLines(v);
         },
         {"Blur,x1,i10,i0"}},
        {"bloom dry 0",
         [] {
             tBloomValues v;
             v.DryPercent = 0;
             return BuildBloomLines(v);
         },
         {"BloomStars,x1,i30,d0.2,i3,i0,d0"}},
        {"bloom dry passes through single precision",
         [] {
             // The dry share goes through single precision before printing, so 30% becomes
             // 0.300000011920929 rather than 0.3.
             tBloomValues v;
             v.DryPercent = 30;
             return BuildBloomLines(v);
         },
         {"BloomStars,x1,i30,d0.2,i3,i0,d0.300000011920929"}},
        {"bloom dry 50 is exact in single precision",
         [] {
             // 0.5 is a power of two, so single precision holds it exactly and it prints
             // unchanged.
             tBloomValues v;
             v.DryPercent = 50;
             return BuildBloomLines(v);
         },
         {"BloomStars,x1,i30,d0.2,i3,i0,d0.5"}},
        {"bloom extremes with colours",
         [] {
             // Sensitivity 0 gives 0.01 and dry 1% gives 0.00999999977648258 after the
             // single-precision step; UseColors writes 1.
             tBloomValues v;
             v.Size = 100;
             v.Sensitivity = 0;
             v.Amount = 1;
             v.DryPercent = 1;
             v.UseColors = true;
             return BuildBloomLines(v);
         },
         {"BloomStars,x1,i100,d0.01,i0,i1,d0.00999999977648258"}},
        {"bloom amount stays double",
         [] {
             // Amount 70 prints as 0.7, showing that only the dry share loses precision.
             tBloomValues v;
             v.Amount = 70;
             v.DryPercent = 70;
             return BuildBloomLines(v);
         },
         {"BloomStars,x1,i30,d0.7,i3,i0,d0.699999988079071"}},
        {"frame circle black sharpness 0",
         [] {
             // Circle writes 0 and black writes 0, where the defaults write 2 and 1; sharpness
             // passes through as given.
             tFrameValues v;
             v.Shape = tFrameShape::Circle;
             v.Color = tFrameColor::Black;
             v.Sharpness = 0;
             return BuildFrameLines(v);
         },
         {"FrameA,x1,i0,i0,i0"}},
        {"frame ellipse",
         [] {
             tFrameValues v;
             v.Shape = tFrameShape::Ellipse;
             v.Sharpness = 8;
             return BuildFrameLines(v);
         },
         {"FrameA,x1,i1,i1,i8"}},
        {"glitter disco, sensitivity -4, count 200",
         [] {
             // Disco mode writes 2 and sensitivity and count pass through unchanged; the final -1
             // stays fixed.
             tGlitterValues v;
             v.Mode = tGlitterMode::Disco;
             v.Sensitivity = -4;
             v.Count = 200;
             return BuildGlitterLines(v);
         },
         {"AddStars,x1,i20,d0.5,i-4,i2,i200,i-1"}},
        {"glitter colour, brightness 3",
         [] {
             // Glitter brightness is divided by 10: 3 gives 0.3, and 20 gives 2 in the next case.
             tGlitterValues v;
             v.Mode = tGlitterMode::Color;
             v.Brightness = 3;
             return BuildGlitterLines(v);
         },
         {"AddStars,x1,i20,d0.3,i2,i1,i50,i-1"}},
        {"glitter brightness 20",
         [] {
             tGlitterValues v;
             v.Brightness = 20;
             return BuildGlitterLines(v);
         },
         {"AddStars,x1,i20,d2,i2,i0,i50,i-1"}},
        {"sketch without pre and post processing",
         [] {
             tSketchValues v;
             v.PreSoften = v.PreBlur = v.PostSoften = false;
             return BuildSketchLines(v);
         },
         {"SketchA,x1,i1,i0,i0"}},
        {"sketch: the more boxes count only under their box",
         [] {
             // The "more" options alone change nothing while their own pre-processing option is
             // off.
             tSketchValues v;
             v.PreSoften = v.PreBlur = false;
             v.PreSoftenMore = v.PreBlurMore = true;
             v.PostSoften = false;
             return BuildSketchLines(v);
         },
         {"SketchA,x1,i1,i0,i0"}},
        {"sketch with everything",
         [] {
             // With "more" set the pre-blur writes 2 instead of 1; edge Mode3 writes 2, colours 1
             // and an Add blend 1.
             tSketchValues v;
             v.PreSoftenMore = v.PreBlurMore = true;
             v.EdgeMode = tEdgeMode::Mode3;
             v.UseColors = true;
             v.Blend = true;
             v.BlendMode = tBlendMode::Add;
             return BuildSketchLines(v);
         },
         {"SoftenA,x1,i10,d1,i0,i0", "Blur,x1,i2,i0", "SketchA,x1,i2,i1,i1",
          "SoftenA,x1,i10,d1,i0,i0"}},
        {"sketch mode 1 blended by its default multiply",
         [] {
             // Edge Mode1 writes 0, and Blend on with the default mode writes 2, the multiply
             // value.
             tSketchValues v;
             v.PreSoften = v.PreBlur = v.PostSoften = false;
             v.EdgeMode = tEdgeMode::Mode1;
             v.Blend = true;
             return BuildSketchLines(v);
         },
         {"SketchA,x1,i0,i0,i2"}},
        {"other: the selected caption",
         [] { return BuildOtherLines({"RadialSaturationRev"}); },
         {"RadialSaturationRev,x1"}},
    };
}

// Compares whole vectors, so a missing, extra or reordered line fails; the trace names the case.
void CheckCases(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.build(), c.expected);
    }
}

// Cuts at the first comma; a line with no comma comes back whole, because find returns npos.
std::string NameOf(const std::string& line) {
    return line.substr(0, line.find(','));
}

} // namespace

TEST(TabLines, DefaultSettings) {
    CheckCases(DefaultCases());
}

TEST(TabLines, AdjustExamples) {
    CheckCases(AdjustCases());
}

TEST(TabLines, EdgeCasesOfTheOtherTabs) {
    CheckCases(OtherTabCases());
}

TEST(TabLines, ColourValuesKeepRedInTheLowestByte) {
    // Red sits in the lowest byte: 0xA6 = 166, then 0xCA = 202 and 0xF0 = 240, the sky blue
    // spelled out in kSkyBlue.
    EXPECT_EQ(kDefaultTintColor, 0x00F0CAA6u);
    EXPECT_EQ(RedOf(kDefaultTintColor), 166);
    EXPECT_EQ(GreenOf(kDefaultTintColor), 202);
    EXPECT_EQ(BlueOf(kDefaultTintColor), 240);
}

TEST(TabLines, BlendArgument) {
    // With blending off the mode is ignored and 0 is written; otherwise Add, Multiply and Mask map
    // to 1, 2 and 3.
    EXPECT_EQ(BlendArgument(false, tBlendMode::Mask), 0);
    EXPECT_EQ(BlendArgument(true, tBlendMode::Add), 1);
    EXPECT_EQ(BlendArgument(true, tBlendMode::Multiply), 2);
    EXPECT_EQ(BlendArgument(true, tBlendMode::Mask), 3);
}

// Every built line must read back through the parser and print as the same text, so the
// history shows exactly what the tab built. Effects whose pack is not registered are reported.
TEST(TabLines, LinesReadBackUnchanged) {
    std::set<std::string> unregistered;
    // Walks every line of all three tables, so each case's lines are also checked through the
    // parser.
    for (const auto& cases : {DefaultCases(), AdjustCases(), OtherTabCases()}) {
        for (const LineCase& c : cases) {
            for (const std::string& line : c.build()) {
                SCOPED_TRACE(line);
                // Lines whose effect is not found are gathered instead of failing, and the test is
                // skipped at the end with their names.
                if (!FindEffect(NameOf(line))) {
                    unregistered.insert(NameOf(line));
                    continue;
                }
                const auto parsed = ParseInvocation(line);
                ASSERT_NE(parsed, nullptr);
                // Printing the parsed form must give back the same text, down to how each number
                // is written.
                EXPECT_EQ(InvocationText(*parsed), line);
            }
        }
    }
    if (!unregistered.empty()) {
        std::string names;
        for (const std::string& n : unregistered) names += ' ' + n;
        GTEST_SKIP() << "not registered in this build:" << names;
    }
}

// The Other list offers only registered effects that take no arguments.
TEST(TabLines, SpecialEffectsAreArgumentFreeEffects) {
    std::set<std::string_view> seen;
    std::string unregistered;
    for (std::string_view name : kSpecialEffects) {
        SCOPED_TRACE(std::string(name));
        // The set's insert returns false for a name already seen, which flags a duplicate in the
        // list.
        EXPECT_TRUE(seen.insert(name).second) << "listed twice";
        EXPECT_EQ(BuildOtherLines({std::string(name)}), tLines{std::string(name) + ",x1"});
        const tRegisteredEffect* entry = nullptr;
        // Registry entries are read from 1 to Count inclusive and searched by name, taking the
        // first match.
        for (int i = 1; i <= EffectRegistry().Count(); ++i)
            if (EffectRegistry().Get(i)->Name == name) {
                entry = EffectRegistry().Get(i);
                break;
            }
        if (!entry) {
            unregistered += ' ' + std::string(name);
            continue;
        }
        // An entry with parameters would need values that the Other tab's single ",x1" line cannot
        // give.
        EXPECT_TRUE(entry->Params.empty());
    }
    // Pins both ends of the list, so an entry dropped or added at either end is noticed.
    EXPECT_EQ(kSpecialEffects.front(), "Negative");
    EXPECT_EQ(kSpecialEffects.back(), "Render2");
    if (!unregistered.empty()) GTEST_SKIP() << "not registered in this build:" << unregistered;
}

// The golden table of the core tests holds every tab's lines with its controls as a fresh
// window shows them, so a change to what those lines compute cannot pass unnoticed.
TEST(TabLines, DefaultLinesAreInTheGoldenTable) {
    // The fixtures directory comes from a string macro joined to the relative path at compile
    // time.
    std::ifstream in(LUMENADE_FIXTURES "/golden/effects.tsv");
    ASSERT_TRUE(in) << "golden table missing";
    std::set<std::string> cases;
    for (std::string row; std::getline(in, row);)
        if (!row.empty() && row[0] != '#') cases.insert(row.substr(row.find('\t', 2) + 1));
    for (const LineCase& c : DefaultCases()) {
        tLines lines = c.build();
        // A tab that builds nothing at its defaults has no row to match, so it is skipped.
        if (lines.empty()) continue;
        std::string joined = lines[0];
        // Several lines are joined with " | " to match a single row, as in the four lines of the
        // default Sketch tab.
        for (size_t i = 1; i < lines.size(); ++i) joined += " | " + lines[i];
        EXPECT_TRUE(cases.count(joined)) << c.what << ": " << joined;
    }
}
