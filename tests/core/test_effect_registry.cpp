// The registry's declarations and the one argument reader every routine goes through.
#include "engine/Invocation.h"
#include "engine/uEffect.h"
#include "engine/uImage.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace lmd;

namespace {

// Arguments written as in a line: "i3,d0.5,sabc".
tParams ParamsOf(const std::string& text) {
    tParams params;
    for (const std::string& item : SplitCommaText(text)) {
        const std::string value = item.substr(1);
        if (item[0] == 'i')
            params.push_back(tEffectParam::Integer(std::stoi(value)));
        else if (item[0] == 'd')
            params.push_back(tEffectParam::Real(std::stod(value)));
        else
            params.push_back(tEffectParam::Text(value));
    }
    return params;
}

} // namespace

// Which counts and kinds a signature reads, and how many arguments the routine then sees
// (-1: the routine does not run).
TEST(Signature, ReadsTheDeclaredCountsAndKinds) {
    const struct {
        const char* signature;
        const char* args;
        int count;
    } cases[] = {
        {"dd", "d1,d2", 2},
        {"dd", "d1", -1},
        {"dd", "d1,d2,d3", -1},
        {"dd", "d1,i2", -1},
        {"dd", "", -1},
        {"i", "i4", 1},
        {"i", "d4", -1},
        {"s", "sabc", 1},
        {"s", "i1", -1},
        {"", "", 0},
        {"", "i1", -1},
        {"idii[d]", "i1,d1,i1,i1", 4},
        {"idii[d]", "i1,d1,i1,i1,d1", 5},
        {"idii[d]", "i1,d1,i1,i1,i1", -1},
        {"idii[d]", "i1,d1,i1,i1,d1,d1", -1},
        {"idii[d]", "i1,d1,i1", -1},
        {"...", "", 0},
        {"...", "i1,sx,d2", 0},
        {"[i]...", "", 0},
        {"[i]...", "i3", 1},
        {"[i]...", "d3", -1},
        // More arguments than declared: the optional one is not read, whatever its kind.
        {"[i]...", "d3,d4", 0},
        {"[i]...", "i3,i4", 0},
        {"id[i]...", "i1", -1},
        {"id[i]...", "i1,d1", 2},
        {"id[i]...", "i1,d1,i2", 3},
        {"id[i]...", "i1,d1,d2", -1},
        {"id[i]...", "i1,d1,d2,d3", 2},
        {"id[i]...", "d1,d1,d2,d3", -1},
        {"i[dd]", "i1,d2", 2},
        {"i[dd]", "i1,d2,d3", 3},
        {"i[dd]", "i1,i2", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signature) + " reading \"" + c.args + "\"");
        const tSignature signature(c.signature);
        const tParams params = ParamsOf(c.args);
        tArgs args;
        ASSERT_EQ(signature.Read(params, args), c.count >= 0);
        if (c.count < 0) continue;
        ASSERT_EQ(args.Count(), static_cast<size_t>(c.count));
        for (size_t k = 0; k < args.Count(); ++k) switch (params[k].Kind) {
            case pkInteger:
                EXPECT_EQ(args.Int(k), params[k].IntValue);
                break;
            case pkReal:
                EXPECT_EQ(args.Real(k), params[k].RealValue);
                break;
            default:
                EXPECT_EQ(args.Text(k), params[k].StrValue);
                break;
            }
    }
}

TEST(Signature, MalformedTextIsRefused) {
    for (const char* text : {"x", "I", "[", "[]", "[]...", "i[d", "id]", "[d]i", "[[d]]", "[i][d]",
                             "....", "i...d", "..", "i,d", " i"})
        EXPECT_THROW(tSignature{text}, std::invalid_argument) << text;
    const tSignature s("idi[ds]...");
    EXPECT_EQ(s.Kinds(), "idids");
    EXPECT_EQ(s.Required(), 3u);
    EXPECT_TRUE(s.MoreIgnored());
}

namespace {

void DoNothing(tChannelImage&, const tArgs&) {}
tPartStep NoStep(const tChannelImage&, const tArgs&) {
    return [](tChannelImage&) {};
}

} // namespace

// A broken declaration stops registration before it reaches the registry.
TEST(EffectDeclarations, MalformedOnesAreRefused) {
    test::Registered();
    const int before = EffectRegistry().Count();
    const tEffectDeclaration broken[][1] = {
        {{"Broken", {}, "q", tTouch::WholeImage, DoNothing}},
        {{"Broken", {}, "...", tTouch::MeasureThenPerPixel, DoNothing}},
        {{"Broken", {}, "...", tTouch::PerPixel, DoNothing, NoStep}},
        {{"Broken", {}, "...", tTouch::WholeImage, nullptr}},
    };
    for (const auto& table : broken) EXPECT_THROW(RegisterEffects(table), std::logic_error);
    EXPECT_EQ(EffectRegistry().Count(), before);
    EXPECT_EQ(FindEffect("Broken"), nullptr);
}

// Templates are documentation, yet each is a line its routine reads, except Posterize's: its
// template holds a real where the routine reads an integer.
TEST(EffectDeclarations, TemplatesFitTheirSignatures) {
    test::Registered();
    for (const auto& e : EffectRegistry()) {
        tArgs args;
        EXPECT_EQ(e->Signature.Read(e->Params, args), e->Name != "Posterize") << e->Name;
    }
}

// How the entries touch the image: the runner's choices depend on it.
TEST(EffectDeclarations, TouchKindsAsDeclared) {
    test::Registered();
    int perPixel = 0, measured = 0;
    for (const auto& e : EffectRegistry()) {
        perPixel += e->Touch == tTouch::PerPixel;
        if (e->Touch == tTouch::MeasureThenPerPixel) {
            ++measured;
            EXPECT_EQ(e->Name, "Normalize");
        }
        EXPECT_EQ(e->Setup != nullptr, e->Touch == tTouch::MeasureThenPerPixel) << e->Name;
    }
    EXPECT_EQ(perPixel, 17);
    EXPECT_EQ(measured, 1);
    for (const char* name : {"Noise", "Noise2", "Blur", "SaveToStock", "Laser"})
        EXPECT_EQ(FindEffect(name)->Touch, tTouch::WholeImage) << name;
}

// An invocation names its registry entry; an invocation without one runs nothing.
TEST(EffectDeclarations, InvocationsRunThroughTheirEntry) {
    test::Registered();
    auto line = ParseInvocation("Negative,x2");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Entry, FindEffect("Negative"));
    auto img = test::MakeImage(2, 1, {{0.25f, 1.0f}});
    lmd::Run(*line, *img);
    EXPECT_EQ(test::Plane(*img, 1), (std::vector<float>{0.75f, 0.0f}));
    auto copy = CopyInvocation(*line);
    EXPECT_EQ(copy->Entry, line->Entry);
    copy->Entry = nullptr;
    lmd::Run(*copy, *img);
    EXPECT_EQ(test::Plane(*img, 1), (std::vector<float>{0.75f, 0.0f}));
    // The measured step: Normalize's scale; an effect without a setup has none.
    auto normalize = ParseInvocation("Normalize,x1,i7");
    auto dim = test::MakeImage(2, 1, {{0.25f, 0.5f}});
    MeasureStep(*normalize, *dim)(*dim);
    EXPECT_EQ(test::Plane(*dim, 1), (std::vector<float>{0.5f, 1.0f}));
    MeasureStep(*line, *dim)(*dim);
    EXPECT_EQ(test::Plane(*dim, 1), (std::vector<float>{0.5f, 1.0f}));
}
