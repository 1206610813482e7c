/*
 * Checks how one effect line of text becomes an invocation and back: ParseInvocation splits the
 * line, looks up the effect by name and reads typed parameters, while InvocationText and
 * FormatReal print it canonically. The tests cover the accepted and rejected syntax, the fields a
 * parsed invocation carries, how reals are printed regardless of locale, and which differences
 * SameInvocation counts. The fixture registers every effect before each test, because parsing
 * needs to look names up in the registry.
 */
#include "engine/Invocation.h"
#include "engine/uEffect.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace lmd;

namespace {

class InvocationTest : public ::testing::Test {
protected:
    void SetUp() override { test::Registered(); }
};

} // namespace

// In the printed form a missing repeat count becomes x1, spaces and empty fields are dropped, and
// hex written with $, 0x or X is printed in decimal. For example, x0x1F gives x31, and i$FFFFFFFF
// gives i-1 because a 32-bit hex value is read as the bits of a signed int.
TEST_F(InvocationTest, ValidLinesPrintBackCanonically) {
    struct Case {
        const char* line;
        const char* printed;
    } cases[] = {
        {"Negative", "Negative,x1"},
        {"Negative,x1", "Negative,x1"},
        {"Blur, x2 , i10", "Blur,x2,i10"},
        {"Blur,x1,,i10,", "Blur,x1,i10"},
        {"  Blur,x1,i10", "Blur,x1,i10"},
        {"Blur,x$10", "Blur,x16"},
        {"Blur,x0x1F,i-3", "Blur,x31,i-3"},
        {"Blur,xX10", "Blur,x16"},
        {"Blur,x0", "Blur,x0"},
        {"Blur,x-2", "Blur,x-2"},
        {"Blur,x+3,i+4", "Blur,x3,i4"},
        {"AddAndMul,x1,d.5,d2", "AddAndMul,x1,d0.5,d2"},
        {"AddAndMul,x1,d5.,d-2.5E+1", "AddAndMul,x1,d5,d-25"},
        {"AddAndMul,x1,d1e-6", "AddAndMul,x1,d1E-6"},
        {"Blur,x1,i$FFFFFFFF", "Blur,x1,i-1"},
        {"Blur,x1,i-2147483648,i2147483647", "Blur,x1,i-2147483648,i2147483647"},
        {"Blur,x1,\"i 12\"", "Blur,x1,i12"},
        {"Blur,x1,sHello", "Blur,x1,sHello"},
        {"Blur,x1,s", "Blur,x1,s"},
        {"Blur,x1,\"sa,\"\"b\"", "Blur,x1,sa,\"b"},
        {"Blur\tx1", "Blur,x1"},
        {"Saturation,x2,d1.5", "Saturation,x2,d1.5"},
    };
    // ASSERT stops the test at the first line that fails to parse, because *e would otherwise
    // dereference an empty result.
    for (const Case& c : cases) {
        auto e = ParseInvocation(c.line);
        ASSERT_TRUE(e) << c.line;
        EXPECT_EQ(InvocationText(*e), c.printed) << c.line;
    }
}

// The kind letters x, i, d and s and the effect names are case-sensitive. If any field follows the
// name, the first one must be the repeat count. Decimal integers must fit 32 bits, hex at most 32
// bits, and reals must be finite decimal text. A comma directly after the name is rejected,
// although empty fields after the repeat count are not.
TEST_F(InvocationTest, InvalidLines) {
    const char* cases[] = {
        "",
        "   ",
        "negative,x1",
        "NoSuchEffect",
        "Blur,i10",
        "Blur,x,i10",
        "Blur,X1,i10",
        "Blur,x1,I10",
        "Blur,x1,D1",
        "Blur,x1,S",
        "Blur,x1.5",
        "Blur,x1,i",
        "Blur,x1,i1.5",
        "Blur,x1,i12a",
        "Blur,x1,i2147483648",
        "Blur,x1,i-2147483649",
        "Blur,x1,i$1FFFFFFFF",
        "Blur,x1,d",
        "Blur,x1,d.",
        "Blur,x1,d1e",
        "Blur,x1,d1e+",
        "Blur,x1,d1,5",
        "Blur,x1,d1E400",
        "Blur,x1,d0x10",
        "Blur,x1,dinf",
        "Blur,x1,dnan",
        "Blur,x1,\"d1.5 \"",
        "Negative,",
        "Blur,x1,i 1",
    };
    for (const char* line : cases) EXPECT_FALSE(ParseInvocation(line)) << '"' << line << '"';
}

// GetReal and GetInt succeed only when the parameter has the matching kind. ParamsText prints the
// parameters without the name or the repeat count.
TEST_F(InvocationTest, ParsedFieldsAndKinds) {
    auto e = ParseInvocation("AddAndMul,x3,d0.25,i-7,sabc");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Name, "AddAndMul");
    EXPECT_EQ(e->RepeatCount, 3);
    EXPECT_EQ(e->Entry, FindEffect("AddAndMul"));
    EXPECT_EQ(e->Routine, FindEffect("AddAndMul")->Routine);
    ASSERT_EQ(e->Params.size(), 3u);
    double d;
    int32_t i;
    EXPECT_TRUE(GetReal(e->Params[0], d));
    EXPECT_EQ(d, 0.25);
    EXPECT_FALSE(GetInt(e->Params[0], i));
    EXPECT_TRUE(GetInt(e->Params[1], i));
    EXPECT_EQ(i, -7);
    EXPECT_FALSE(GetReal(e->Params[1], d));
    EXPECT_EQ(e->Params[2].Kind, pkString);
    EXPECT_EQ(e->Params[2].StrValue, "abc");
    EXPECT_EQ(ParamsText(*e), "d0.25,i-7,sabc");
    // A tiny exponent underflows towards zero rather than failing.
    auto tiny = ParseInvocation("AddAndMul,x1,d1E-400");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->Params[0].RealValue, 0.0);
}

// FormatReal rounds to 15 significant digits and writes the exponent without a plus sign or
// leading zeros. The text stays plain while the decimal exponent lies from -5 to 14: 0.00001 stays
// plain, but 0.0000099 gives 9.9E-6. 999999999999999.9 rounds up to 1E15.
TEST(RealFormat, GeneralFormatWithFifteenDigits) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.000001, "1E-6"},
        {0.00001, "0.00001"},
        {0.0000123, "0.0000123"},
        {0.0000099, "9.9E-6"},
        {2.5e20, "2.5E20"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e15, "1E15"},
        {0.650980392156863, "0.650980392156863"},
        {166.0 / 255.0, "0.650980392156863"},
        {static_cast<double>(0.3f), "0.300000011920929"},
        {0.5, "0.5"},
        {-0.1, "-0.1"},
        {100, "100"},
        {0.25, "0.25"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.0, "0"},
        {1e-300, "1E-300"},
        {-1.5e-7, "-1.5E-7"},
        {999999999999999.9, "1E15"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatReal(c.v), c.text) << c.v;
}

// The first locale that can be set is used. The C locale is restored before the skip decision, so
// the checks above still count when only a C locale exists.
TEST(RealFormat, IgnoresTheUserLocale) {
    // A locale with a decimal comma must change neither printing nor parsing.
    std::string found; // setlocale's own text changes with the next call: keep a copy
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (const char* set = std::setlocale(LC_ALL, name)) {
            found = set;
            break;
        }
    }
    EXPECT_EQ(FormatReal(0.5), "0.5");
    double v = 0;
    EXPECT_TRUE(ParseRealText("1.25", v));
    EXPECT_EQ(v, 1.25);
    EXPECT_FALSE(ParseRealText("1,25", v));
    std::setlocale(LC_ALL, "C");
    // rfind with position 0 tests whether the name found starts with C, which means no comma
    // locale was set.
    if (found.empty() || found.rfind("C", 0) == 0)
        GTEST_SKIP() << "no comma locale installed; printing checked in the C locale only";
}

// SameInvocation ignores the repeat count, so the round trip checks RepeatCount on its own.
TEST_F(InvocationTest, PrintThenParseRoundTrips) {
    for (const char* line : {"Blur,x7,i-3,i2147483647", "Saturation,x1,d0.1", "Negative,x-4",
                             "AddAndMul,x2,d1E-6,d2.5E20"}) {
        auto a = ParseInvocation(line);
        ASSERT_TRUE(a);
        auto b = ParseInvocation(InvocationText(*a));
        ASSERT_TRUE(b) << line;
        EXPECT_TRUE(SameInvocation(*a, *b)) << line;
        EXPECT_EQ(a->RepeatCount, b->RepeatCount);
    }
    // A real that needs 17 digits comes back rounded to 15 and no longer compares equal.
    auto precise = ParseInvocation("Saturation,x1,d0.12345678901234567");
    ASSERT_TRUE(precise);
    auto back = ParseInvocation(InvocationText(*precise));
    ASSERT_TRUE(back);
    // 0.12345678901234567 prints as 15 digits, and that text parses to a different double.
    EXPECT_FALSE(SameInvocation(*precise, *back));
}

TEST_F(InvocationTest, SameInvocationComparesNameRoutineAndArguments) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Negative,x1", "Negative,x5", true},
        {"Negative", "Negative,x1", true},
        {"Saturation,x1,d2", "Saturation,x1,d2.0", true},
        {"Saturation,x1,d2", "Saturation,x1,d2.5", false},
        {"Saturation,x1,d2", "Saturation,x1,i2", false},
        {"Blur,x1,i10", "Blur,x1,i10,i0", false},
        {"Blur,x1,sA", "Blur,x1,sa", false},
        {"Negative,x1", "Darken,x1", false},
    };
    for (const Case& c : cases) {
        auto a = ParseInvocation(c.a);
        auto b = ParseInvocation(c.b);
        ASSERT_TRUE(a && b) << c.a << " / " << c.b;
        EXPECT_EQ(SameInvocation(*a, *b), c.same) << c.a << " / " << c.b;
    }
}

// NewInvocation builds the invocation from the template parameters of the registry entry. The
// check shows that a copy also keeps range and default fields such as RealMin and RealDefault,
// which the line text never carries.
TEST_F(InvocationTest, CopyKeepsEveryParameterField) {
    const tRegisteredEffect* registered = nullptr;
    for (const auto& e : EffectRegistry())
        if (e->Name == "AddAndMul") registered = e.get();
    ASSERT_TRUE(registered);
    const auto atTemplate = NewInvocation(*registered, registered->Params);
    auto copy = CopyInvocation(*atTemplate);
    EXPECT_TRUE(SameInvocation(*copy, *atTemplate));
    ASSERT_EQ(copy->Params.size(), 2u);
    EXPECT_EQ(copy->Params[0].RealMin, -10);
    EXPECT_EQ(copy->Params[1].RealDefault, 1);
}

// Outside quotes, spaces separate fields, and a trailing field made only of spaces is dropped.
// Inside quotes, a doubled quote stands for one quote. Text right after a closing quote starts a
// new field, an unclosed quote runs to the end, and a NUL ends the text.
TEST(CommaText, SplitsLikeTheLineGrammarSays) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCommaText("a,b"), (V{"a", "b"}));
    EXPECT_EQ(SplitCommaText("a,,b"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitCommaText("a,"), (V{"a", ""}));
    EXPECT_EQ(SplitCommaText("a, "), (V{"a"}));
    EXPECT_EQ(SplitCommaText(" a b "), (V{"a", "b"}));
    EXPECT_EQ(SplitCommaText("\"x, y\",z"), (V{"x, y", "z"}));
    EXPECT_EQ(SplitCommaText("\"a\"\"b\""), (V{"a\"b"}));
    EXPECT_EQ(SplitCommaText("\"ab\"cd"), (V{"ab", "cd"}));
    EXPECT_EQ(SplitCommaText("\"open"), (V{"open"}));
    EXPECT_EQ(SplitCommaText(std::string_view("a\0,b", 4)), (V{"a"}));
    EXPECT_TRUE(SplitCommaText("").empty());
}
