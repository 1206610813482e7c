// The effect pages as widgets: controls, their initial states and enabling rules, reset
// buttons, the lines a page runs, the Other list and the colour selector.
#include "pages/ColorSelector.h"
#include "pages/PageAdjust.h"
#include "pages/PageBloom.h"
#include "pages/PageBlur.h"
#include "pages/PageFrame.h"
#include "pages/PageGlitter.h"
#include "pages/PageOther.h"
#include "pages/PageSketch.h"
#include "pages/PageSoften.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

using namespace lmd;

namespace {

using tLines = std::vector<std::string>;

// A tab name, a factory for its page, and the lines the untouched page runs. These are empty for
// Adjust and Other, whose defaults run nothing.
struct PageKind {
    const char* tab;
    std::function<TEffectPage*()> make;
    tLines defaults;
};

// The static list is built once on the first call and shared by every test.
const std::vector<PageKind>& Pages() {
    static const std::vector<PageKind> pages = {
        {"Adjust", [] { return new TPageAdjust; }, {}},
        {"Soften", [] { return new TPageSoften; }, {"SoftenA,x1,i10,d1,i0,i0"}},
        {"Blur", [] { return new TPageBlur; }, {"Blur,x1,i10,i0"}},
        {"Bloom", [] { return new TPageBloom; }, {"BloomStars,x1,i30,d0.2,i3,i0,d1"}},
        {"Frame", [] { return new TPageFrame; }, {"FrameA,x1,i2,i1,i4"}},
        {"Glitter", [] { return new TPageGlitter; }, {"AddStars,x1,i20,d0.5,i2,i0,i50,i-1"}},
        {"Sketch",
         [] { return new TPageSketch; },
         {"SoftenA,x1,i5,d1,i0,i0", "Blur,x1,i1,i0", "SketchA,x1,i1,i0,i0",
          "SoftenA,x1,i10,d1,i0,i0"}},
        {"Other", [] { return new TPageOther; }, {}},
    };
    return pages;
}

// An unknown tab throws runtime_error, which gtest reports as a failure of that test. The caller
// owns the new page.
std::unique_ptr<TEffectPage> MakePage(const std::string& tab) {
    for (const PageKind& kind : Pages())
        if (tab == kind.tab) return std::unique_ptr<TEffectPage>(kind.make());
    throw std::runtime_error("no page " + tab);
}

// A page shown at the width of the left panel's tab pages.
std::unique_ptr<TEffectPage> ShownPage(const std::string& tab) {
    // 230 is the width FitTheLeftPanel holds pages to. Showing the page lays it out, giving
    // controls the real geometry that clicks and the tab-order check need.
    auto page = MakePage(tab);
    page->resize(230, 560);
    page->show();
    return page;
}

template <class T>
T* Child(QWidget* page, const char* name) {
    // findChild searches all descendants by object name. Throwing instead of returning null ends
    // the case with the missing name, not with a null dereference.
    T* child = page->findChild<T*>(QString::fromUtf8(name));
    if (!child) throw std::runtime_error(std::string("no control ") + name);
    return child;
}

// The lines a page runs, with every line accepted.
tLines LinesRun(TEffectPage& page) {
    tLines lines;
    page.BuildAndRun([&](const std::string& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

// A caption as shown: a single "&" marks the mnemonic, "&&" shows one "&".
QString Shown(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Returns the upper-cased character after the first single "&", skipping "&&" pairs, or a null
// QChar when there is none. "&Size:" gives 'S' and "A&&B" gives null.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// Clicks the box or circle of a check box or radio button, as the user would.
void ClickIndicator(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    const QRect box = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, box.center());
}

// Returns the first label whose buddy is the widget, or null when no label names it.
QLabel* LabelFor(QWidget* page, QWidget* buddy) {
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->buddy() == buddy) return label;
    return nullptr;
}

// Starts from the parent, so a group box is never its own group. Returns the nearest enclosing
// group box, or null at the top.
QGroupBox* GroupOf(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* group = qobject_cast<QGroupBox*>(w)) return group;
    return nullptr;
}

} // namespace

// An untouched page must run exactly its default lines and carry the object name "ts" followed by
// the tab name.
TEST(EffectPages, DefaultLines) {
    for (const PageKind& kind : Pages()) {
        SCOPED_TRACE(kind.tab);
        std::unique_ptr<TEffectPage> page(kind.make());
        EXPECT_EQ(LinesRun(*page), kind.defaults);
        EXPECT_EQ(page->objectName(), QStringLiteral("ts") + kind.tab);
    }
}

// The page's smallest useful width must fit the 230 pixels ShownPage gives it.
TEST(EffectPages, FitTheLeftPanel) {
    for (const PageKind& kind : Pages()) {
        SCOPED_TRACE(kind.tab);
        std::unique_ptr<TEffectPage> page(kind.make());
        EXPECT_LE(page->minimumSizeHint().width(), 230);
    }
}

// One slider: its tab, object name, label caption as shown, range, default, tick interval and the
// reset button whose caption shows the slider's value.
struct SliderCase {
    const char* tab;
    const char* slider;
    const char* label;
    int min, max, def, tick;
    const char* reset;
};

const SliderCase kSliders[] = {
    {"Adjust", "tbAdjustContrast", "Contrast:", -100, 100, 0, 10, "btnResetAdjustContrast"},
    {"Adjust", "tbAdjustBrightness", "Brightness:", -100, 100, 0, 10, "btnResetAdjustBrightness"},
    {"Adjust", "tbAdjustColor", "Saturation:", -100, 100, 0, 10, "btnResetAdjustColor"},
    {"Adjust", "tbAdjustTint", "Color:", 0, 100, 0, 10, "btnAdjustTint"},
    {"Soften", "tbSoftenStrength", "Strength:", 1, 100, 10, 10, "btnResetSoftenStrength"},
    {"Blur", "tbBlurStrength", "Strength:", 1, 100, 10, 10, "btnResetBlurStrength"},
    {"Bloom", "tbBloomSize", "Size:", 1, 100, 30, 10, "btnResetbloomStrength"},
    {"Bloom", "tbBloomSensitivity", "Sensitivity:", 0, 4, 3, 1, "btnResetBloomSensitivity"},
    {"Bloom", "tbBloomBrightness", "Bloom amount:", 1, 100, 20, 25, "btnResetBloomBrightness"},
    {"Bloom", "tbBloomOrigMix", "Dry percent:", 0, 100, 100, 5, "btnResetBloomOrigMix"},
    {"Frame", "tbFrameSharpness", "Sharpness:", 0, 8, 4, 5, "btnResetFrameSharpness"},
    {"Glitter", "tbStarSize", "Size:", 1, 100, 20, 10, "btnResetStarSize"},
    {"Glitter", "tbGlitterBrightness", "Brightness:", 1, 20, 5, 2, "btnResetGlitterBrightness"},
    {"Glitter", "tbStarSensitivity", "Sensitivity:", -4, 4, 2, 1, "btnResetStarSensitivity"},
    {"Glitter", "tbStarCount", "Count:", 1, 200, 50, 10, "btnResetStarCount"},
};

// The reset button's caption starts as the default value. The label is found by its buddy and
// compared with its mnemonic "&" removed.
TEST(EffectPages, SlidersHaveTheirRangesDefaultsAndTicks) {
    for (const SliderCase& c : kSliders) {
        SCOPED_TRACE(c.slider);
        auto page = MakePage(c.tab);
        auto* slider = Child<QSlider>(page.get(), c.slider);
        auto* reset = Child<QPushButton>(page.get(), c.reset);
        EXPECT_EQ(slider->minimum(), c.min);
        EXPECT_EQ(slider->maximum(), c.max);
        EXPECT_EQ(slider->value(), c.def);
        EXPECT_EQ(slider->tickInterval(), c.tick);
        EXPECT_NE(slider->tickPosition(), QSlider::NoTicks);
        EXPECT_EQ(reset->text(), QString::number(c.def));
        QLabel* label = LabelFor(page.get(), slider);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(Shown(label->text()), QString::fromUtf8(c.label));
    }
}

// End and Home move the slider to its ends, and the reset caption follows every change, setValue
// included. Clicking reset brings the slider and caption back to the default.
TEST(EffectPages, ResetButtonsFollowAndRestoreTheirSlider) {
    for (const SliderCase& c : kSliders) {
        SCOPED_TRACE(c.slider);
        auto page = ShownPage(c.tab);
        auto* slider = Child<QSlider>(page.get(), c.slider);
        auto* reset = Child<QPushButton>(page.get(), c.reset);

        QTest::keyClick(slider, Qt::Key_End);
        EXPECT_EQ(slider->value(), c.max);
        EXPECT_EQ(reset->text(), QString::number(c.max));
        QTest::keyClick(slider, Qt::Key_Home);
        EXPECT_EQ(reset->text(), QString::number(c.min));
        slider->setValue(c.min + 1);
        EXPECT_EQ(reset->text(), QString::number(c.min + 1));

        QTest::mouseClick(reset, Qt::LeftButton);
        EXPECT_EQ(slider->value(), c.def);
        EXPECT_EQ(reset->text(), QString::number(c.def));
    }
}

// One check box or radio button: its tab, object name, caption as shown, initial checked and
// enabled states, and group title.
struct ButtonCase {
    const char* tab;
    const char* name;
    const char* caption;
    bool checked, enabled;
    const char* group; // the enclosing group box's title, or null
};

const ButtonCase kButtons[] = {
    {"Adjust", "cbColorExtract", "Highlight similar colors", false, true, nullptr},
    {"Adjust", "cbAdjustPosterize", "Posterize:", false, true, nullptr},
    {"Soften", "rbSoftenMode1", "Mode 1", false, true, "Mode"},
    {"Soften", "rbSoftenMode3", "Mode 2", true, true, "Mode"},
    {"Soften", "rbSoftenMode5", "Mode 3", false, true, "Mode"},
    {"Soften", "rbSoftenNormalMode", "Normal", true, true, "Type"},
    {"Soften", "rbSoftenBloomMode", "Dilate", false, true, "Type"},
    {"Soften", "rbSoftenShadowMode", "Erode", false, true, "Type"},
    {"Soften", "cbSoftenBlend", "Blend with original", false, true, "Post processing"},
    {"Soften", "rbSoftenAdd", "Add", true, false, "Post processing"},
    {"Soften", "rbSoftenMultiply", "Multiply", false, false, "Post processing"},
    {"Soften", "rbSoftenMask", "Mask", false, false, "Post processing"},
    {"Blur", "cbBlurBlend", "Blend with original", false, true, "Post processing"},
    {"Blur", "rbBlurAdd", "Add", true, false, "Post processing"},
    {"Blur", "rbBlurMultiply", "Multiply", false, false, "Post processing"},
    {"Blur", "rbBlurMask", "Mask", false, false, "Post processing"},
    {"Bloom", "cbBloomColorMode", "Use colors", false, true, nullptr},
    {"Frame", "rbFrameRectangle", "Rectangle", true, true, "Shape"},
    {"Frame", "rbFrameEllipse", "Ellipse", false, true, "Shape"},
    {"Frame", "rbFrameCircle", "Circle", false, true, "Shape"},
    {"Frame", "rbFrameWhite", "White", true, true, "Type"},
    {"Frame", "rbFrameBlack", "Black", false, true, "Type"},
    {"Glitter", "rbGlitterModeNormal", "Normal", true, true, "Mode"},
    {"Glitter", "rbGlitterModeColor", "Color", false, true, "Mode"},
    {"Glitter", "rbGlitterModeDisco", "Disco", false, true, "Mode"},
    {"Sketch", "cbSketchSoften", "Soften", true, true, "Pre processing"},
    {"Sketch", "cbSketchSoftenMore", "Soften more", false, true, "Pre processing"},
    {"Sketch", "cbSketchBlur", "Blur", true, true, "Pre processing"},
    {"Sketch", "cbSketchBlurMore", "Blur more", false, true, "Pre processing"},
    {"Sketch", "rbSketchMode1", "Mode 1", false, true, "Edge detection"},
    {"Sketch", "rbSketchMode2", "Mode 2", true, true, "Edge detection"},
    {"Sketch", "rbSketchMode3", "Mode 3", false, true, "Edge detection"},
    {"Sketch", "cbSketchColorMode", "Use colors", false, true, nullptr},
    {"Sketch", "cbSketchSoftenAfter", "Soften", true, true, "Post processing"},
    {"Sketch", "cbSketchBlend", "Blend with original", false, true, "Post processing"},
    {"Sketch", "rbSketchAdd", "Add", false, false, "Post processing"},
    {"Sketch", "rbSketchMultiply", "Multiply", true, false, "Post processing"},
    {"Sketch", "rbSketchMask", "Mask", false, false, "Post processing"},
};

// Each button's shown caption, checked and enabled states, and enclosing group must be as listed,
// and the listed group must be missing when it is null.
TEST(EffectPages, ButtonsStartAsStated) {
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(c.name);
        auto page = MakePage(c.tab);
        auto* button = Child<QAbstractButton>(page.get(), c.name);
        EXPECT_EQ(Shown(button->text()), QString::fromUtf8(c.caption));
        EXPECT_EQ(button->isChecked(), c.checked);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        QGroupBox* group = GroupOf(button);
        if (c.group) {
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->title(), QString::fromUtf8(c.group));
        } else {
            EXPECT_EQ(group, nullptr);
        }
    }
}

// The posterize spin box runs from 1 to 255, starts at 1 and stays disabled until its box is
// ticked. A label with exactly "levels per channel" must be on the page.
TEST(EffectPages, PosterizeFieldStartsDisabledAtOne) {
    auto page = MakePage("Adjust");
    auto* field = Child<QSpinBox>(page.get(), "seAdjustPosterize");
    EXPECT_EQ(field->minimum(), 1);
    EXPECT_EQ(field->maximum(), 255);
    EXPECT_EQ(field->value(), 1);
    EXPECT_FALSE(field->isEnabled());
    bool labelled = false;
    for (QLabel* label : page->findChildren<QLabel*>())
        labelled |= label->text() == QStringLiteral("levels per channel");
    EXPECT_TRUE(labelled);
}

struct EnablingCase {
    const char* tab;
    const char* box;
    std::vector<const char*> dependents;
};

// For three clicks in a row, each dependent must be enabled exactly when its box is ticked. That
// covers both directions from either starting state: cbSketchSoften starts ticked, so its
// dependent starts enabled.
TEST(EffectPages, TickingABoxEnablesItsDependents) {
    const EnablingCase cases[] = {
        {"Adjust", "cbAdjustPosterize", {"seAdjustPosterize"}},
        {"Soften", "cbSoftenBlend", {"rbSoftenAdd", "rbSoftenMultiply", "rbSoftenMask"}},
        {"Blur", "cbBlurBlend", {"rbBlurAdd", "rbBlurMultiply", "rbBlurMask"}},
        {"Sketch", "cbSketchBlend", {"rbSketchAdd", "rbSketchMultiply", "rbSketchMask"}},
        {"Sketch", "cbSketchSoften", {"cbSketchSoftenMore"}},
        {"Sketch", "cbSketchBlur", {"cbSketchBlurMore"}},
    };
    for (const EnablingCase& c : cases) {
        SCOPED_TRACE(c.box);
        auto page = ShownPage(c.tab);
        auto* box = Child<QCheckBox>(page.get(), c.box);
        for (int click = 0; click < 3; ++click) {
            for (const char* name : c.dependents)
                EXPECT_EQ(Child<QWidget>(page.get(), name)->isEnabled(), box->isChecked())
                    << name << " after " << click << " clicks";
            const bool was = box->isChecked();
            ClickIndicator(box);
            // The case stops if a click didn't toggle the box, since later checks would then test
            // nothing.
            ASSERT_NE(box->isChecked(), was);
        }
    }
}

// Controls moved as the user would, and the lines the page then runs.
TEST(EffectPages, LinesFollowTheControls) {
    struct Case {
        const char* tab;
        std::function<void(QWidget*)> act;
        tLines expected;
    };
    const auto click = [](QWidget* page, const char* name) {
        ClickIndicator(Child<QAbstractButton>(page, name));
    };
    // The radio buttons map onto the Soften line this way: Mode 1 gives SoftenC, Mode 2 SoftenA
    // and Mode 3 SoftenB. Normal, Dilate and Erode give 0, 1 and -1. No blend gives 0, Multiply 2
    // and Mask 3.
    const Case cases[] = {
        {"Soften",
         [&](QWidget* p) {
             for (const char* name :
                  {"rbSoftenMode1", "rbSoftenShadowMode", "cbSoftenBlend", "rbSoftenMask"})
                 click(p, name);
         },
         {"SoftenC,x1,i10,d1,i-1,i3"}},
        {"Soften",
         [&](QWidget* p) {
             click(p, "rbSoftenMode5");
             click(p, "rbSoftenBloomMode");
             click(p, "rbSoftenMultiply"); // disabled: the click does nothing
         },
         {"SoftenB,x1,i10,d1,i1,i0"}},
        {"Blur",
         [&](QWidget* p) {
             Child<QSlider>(p, "tbBlurStrength")->setValue(100);
             click(p, "cbBlurBlend");
             click(p, "rbBlurMultiply");
         },
         {"Blur,x1,i100,i2"}},
        {"Blur",
         [&](QWidget* p) {
             click(p, "cbBlurBlend");
             click(p, "rbBlurMask");
             // Unticking the blend box drops the chosen Mask, and the line falls back to i0.
             click(p, "cbBlurBlend");
         },
         {"Blur,x1,i10,i0"}},
        {"Bloom",
         [&](QWidget* p) {
             // Dry percent 0 gives d0, while 30 gives 0.3 as a float, printed to 15 digits as
             // 0.300000011920929 in the next case.
             Child<QSlider>(p, "tbBloomOrigMix")->setValue(0);
             click(p, "cbBloomColorMode");
         },
         {"BloomStars,x1,i30,d0.2,i3,i1,d0"}},
        {"Bloom",
         [&](QWidget* p) { Child<QSlider>(p, "tbBloomOrigMix")->setValue(30); },
         {"BloomStars,x1,i30,d0.2,i3,i0,d0.300000011920929"}},
        {"Frame",
         [&](QWidget* p) {
             // Rectangle, Ellipse and Circle give 2, 1 and 0, White and Black give 1 and 0, and
             // the sharpness slider's value comes last.
             click(p, "rbFrameCircle");
             click(p, "rbFrameBlack");
             Child<QSlider>(p, "tbFrameSharpness")->setValue(0);
         },
         {"FrameA,x1,i0,i0,i0"}},
        {"Frame", [&](QWidget* p) { click(p, "rbFrameEllipse"); }, {"FrameA,x1,i1,i1,i4"}},
        {"Glitter",
         [&](QWidget* p) {
             // Disco gives i2 where Normal gives i0, and the sensitivity and count sliders go into
             // the line as they are.
             click(p, "rbGlitterModeDisco");
             Child<QSlider>(p, "tbStarSensitivity")->setValue(-4);
             Child<QSlider>(p, "tbStarCount")->setValue(200);
         },
         {"AddStars,x1,i20,d0.5,i-4,i2,i200,i-1"}},
        {"Sketch",
         [&](QWidget* p) {
             // Unticking the pre- and post-processing boxes leaves only the edge detection line.
             click(p, "cbSketchSoften");
             click(p, "cbSketchBlur");
             click(p, "cbSketchSoftenAfter");
         },
         {"SketchA,x1,i1,i0,i0"}},
        {"Sketch",
         [&](QWidget* p) {
             // Soften more alone adds nothing while Soften is off: only the blur, sketch and final
             // soften lines remain.
             click(p, "cbSketchSoftenMore");
             click(p, "cbSketchSoften");
         },
         {"Blur,x1,i1,i0", "SketchA,x1,i1,i0,i0", "SoftenA,x1,i10,d1,i0,i0"}},
        {"Sketch",
         [&](QWidget* p) {
             // Soften more turns the first soften line's i5 into i10 and Blur more turns i1 into
             // i2. Mode 3, colours and Mask set SketchA to i2, i1, i3.
             click(p, "cbSketchSoftenMore");
             click(p, "cbSketchBlurMore");
             click(p, "rbSketchMode3");
             click(p, "cbSketchColorMode");
             click(p, "cbSketchBlend");
             click(p, "rbSketchMask");
         },
         {"SoftenA,x1,i10,d1,i0,i0", "Blur,x1,i2,i0", "SketchA,x1,i2,i1,i3",
          "SoftenA,x1,i10,d1,i0,i0"}},
        {"Adjust",
         [&](QWidget* p) {
             click(p, "cbAdjustPosterize");
             auto* field = Child<QSpinBox>(p, "seAdjustPosterize");
             // Selecting all first makes the typed "255" replace the 1. interpretText commits it
             // to the value without waiting for focus to leave.
             field->selectAll();
             QTest::keyClicks(field, "255");
             field->interpretText();
         },
         {"Posterize,x1,i255"}},
        {"Adjust",
         [&](QWidget* p) {
             // Tint 1 gives amount 0.01, and the sky-blue default colour gives 166 / 255, 202 /
             // 255 and 240 / 255. Highlighting similar colours runs a Truncate line first.
             Child<QSlider>(p, "tbAdjustTint")->setValue(1);
             click(p, "cbColorExtract");
         },
         {"Truncate,x1",
          "ExtractColor,x1,d0.01,d0.650980392156863,d0.792156862745098,d0.941176470588235"}},
        {"Adjust",
         [&](QWidget* p) {
             // Contrast 20 gives d-0.1 and d1.2, and saturation -50 gives a factor of 0.5.
             Child<QSlider>(p, "tbAdjustContrast")->setValue(20);
             Child<QSlider>(p, "tbAdjustColor")->setValue(-50);
         },
         {"AddAndMul,x1,d-0.1,d1.2", "Saturation,x1,d0.5"}},
    };
    for (const Case& c : cases) {
        // Tabs repeat across cases, so the last expected line names the case.
        SCOPED_TRACE(c.expected.back());
        auto page = ShownPage(c.tab);
        c.act(page.get());
        EXPECT_EQ(LinesRun(*page), c.expected);
    }
}

// The Sketch page stops after the refused blur line and never tries SketchA.
TEST(EffectPages, RunningStopsAtTheFirstLineThatDoesNotParse) {
    auto page = MakePage("Sketch");
    tLines tried;
    page->BuildAndRun([&](const std::string& line) {
        tried.push_back(line);
        return line.rfind("Blur,", 0) != 0; // the blur line "does not parse"
    });
    EXPECT_EQ(tried, (tLines{"SoftenA,x1,i5,d1,i0,i0", "Blur,x1,i1,i0"}));

    auto adjust = MakePage("Adjust");
    // Brightness 10 gives d0 and d1.1, and tint 40 brings in a Truncate line. Refusing that line
    // stops the run before the Tint line.
    Child<QSlider>(adjust.get(), "tbAdjustBrightness")->setValue(10);
    Child<QSlider>(adjust.get(), "tbAdjustTint")->setValue(40);
    tried.clear();
    adjust->BuildAndRun([&](const std::string& line) {
        tried.push_back(line);
        return line != "Truncate,x1";
    });
    EXPECT_EQ(tried, (tLines{"AddAndMul,x1,d0,d1.1", "Truncate,x1"}));
}

// The mnemonics of a page are unique and leave the main window's Alt keys alone (Apply,
// Accept, Compare, Reject and the File, Tools and Help menus).
TEST(EffectPages, MnemonicsAreUniqueAndFree) {
    const QString reserved = QStringLiteral("ACEZFTH");
    for (const PageKind& kind : Pages()) {
        SCOPED_TRACE(kind.tab);
        std::unique_ptr<TEffectPage> page(kind.make());
        // Maps each key to the first text that used it. emplace fails on a repeat and points at
        // that earlier text, which the failure message shows.
        std::map<QChar, QString> used;
        QStringList texts;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) texts << b->text();
        for (QLabel* l : page->findChildren<QLabel*>()) texts << l->text();
        for (const QString& text : texts) {
            const QChar key = Mnemonic(text);
            if (key.isNull()) continue;
            EXPECT_FALSE(reserved.contains(key)) << text.toStdString();
            const auto [it, fresh] = used.emplace(key, text);
            EXPECT_TRUE(fresh) << text.toStdString() << " and " << it->second.toStdString();
        }
    }
}

// Tab walks the controls in reading order: line by line, left to right within a line.
TEST(EffectPages, TabOrderFollowsTheLayout) {
    for (const PageKind& kind : Pages()) {
        SCOPED_TRACE(kind.tab);
        auto page = ShownPage(kind.tab);
        std::vector<QWidget*> chain;
        // Walks the focus chain from the page back round to it, keeping only visible descendants
        // that accept Tab focus.
        for (QWidget* w = page->nextInFocusChain(); w != page.get(); w = w->nextInFocusChain())
            if (page->isAncestorOf(w) && w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
                chain.push_back(w);
        ASSERT_FALSE(chain.empty());
        for (size_t i = 1; i < chain.size(); ++i) {
            const QRect a(chain[i - 1]->mapTo(page.get(), QPoint(0, 0)), chain[i - 1]->size());
            const QRect b(chain[i]->mapTo(page.get(), QPoint(0, 0)), chain[i]->size());
            // Two controls share a line when their vertical extents overlap. Then b must start
            // right of a. Otherwise b must start at or below a's bottom row: with a at top 10 and
            // height 20, bottom() is 29, and b at top 29 passes.
            const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
            const bool inOrder = sameLine ? b.left() > a.left() : b.top() >= a.bottom();
            EXPECT_TRUE(inOrder) << chain[i - 1]->objectName().toStdString() << " before "
                                 << chain[i]->objectName().toStdString();
        }
    }
}

// The Other tab's list.

TEST(OtherPage, ListsTheSpecialEffectsInOneColumn) {
    auto page = ShownPage("Other");
    auto* list = Child<QTableWidget>(page.get(), "lvSpecial");
    // The rows must be kSpecialEffects in order, from Negative at row 0 to Render2 at row 26.
    ASSERT_EQ(list->rowCount(), 27);
    EXPECT_EQ(list->columnCount(), 1);
    for (int row = 0; row < 27; ++row)
        EXPECT_EQ(list->item(row, 0)->text().toStdString(), kSpecialEffects[size_t(row)]);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("Negative"));
    EXPECT_EQ(list->item(26, 0)->text(), QStringLiteral("Render2"));
    EXPECT_FALSE(list->horizontalHeader()->isVisible());
    EXPECT_FALSE(list->verticalHeader()->isVisible());
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The selection shows as strongly without the focus.
    const QPalette palette = list->palette();
    // With equal highlight colours for inactive and active, the selection doesn't fade when focus
    // moves away.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
}

// Every special effect and every "Mode" of the Soften and Sketch tabs says in one line what it
// does, as tool tip and status tip; the captions stay as they are.
TEST(EffectPages, EffectsAndModesDescribeThemselves) {
    auto other = ShownPage("Other");
    auto* list = Child<QTableWidget>(other.get(), "lvSpecial");
    std::set<QString> hints;
    // Each item needs a one-line tool tip equal to its status tip. The set's size equals the row
    // count only when all of them differ.
    for (int row = 0; row < list->rowCount(); ++row) {
        const QTableWidgetItem* item = list->item(row, 0);
        EXPECT_FALSE(item->toolTip().isEmpty()) << row;
        EXPECT_EQ(item->statusTip(), item->toolTip()) << row;
        EXPECT_FALSE(item->toolTip().contains('\n')) << row;
        hints.insert(item->toolTip());
    }
    EXPECT_EQ(hints.size(), size_t(list->rowCount())) << "each effect has its own";
    for (const char* kind : {"Soften", "Sketch"}) {
        auto page = ShownPage(kind);
        std::set<QString> modes;
        for (auto* radio : page->findChildren<QRadioButton*>()) {
            // Only radios whose raw caption starts with "Mode &" count, and each page must have
            // three distinct hints among them.
            if (!radio->text().startsWith("Mode &")) continue;
            EXPECT_FALSE(radio->toolTip().isEmpty()) << kind;
            EXPECT_EQ(radio->statusTip(), radio->toolTip()) << kind;
            modes.insert(radio->toolTip());
        }
        EXPECT_EQ(modes.size(), 3u) << kind;
    }
}

// With no row selected, Apply is off and the page runs no lines.
TEST(OtherPage, NothingSelectedRunsNothingAndDisablesApply) {
    auto page = MakePage("Other");
    EXPECT_FALSE(page->ApplyEnabled());
    EXPECT_TRUE(LinesRun(*page).empty());
}

namespace {

// The Other page beside a line edit, so the focus can leave and enter the list; records the
// keys that reach it from the list.
struct OtherPageHost : QWidget {
    // The page and the edit are Qt children of the host, which deletes them. keys holds the keys
    // the list passes on to its parents.
    TPageOther* page;
    QLineEdit* edit;
    std::vector<int> keys;
    OtherPageHost() {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        page = new TPageOther(this);
        layout->addWidget(edit);
        layout->addWidget(page);
        resize(240, 600);
        // Showing the window and waiting for it to become active lets setFocus give real focus in
        // the tests below.
        show();
        activateWindow();
        (void)QTest::qWaitForWindowActive(this);
    }
    QTableWidget* list() const { return page->list(); }
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

} // namespace

TEST(OtherPage, EnteringTheListSelectsTheFirstItem) {
    OtherPageHost host;
    host.edit->setFocus();
    // Entering by Tab with nothing selected selects row 0, Negative, which turns Apply on.
    host.list()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(host.list()->hasFocus());
    EXPECT_TRUE(host.page->ApplyEnabled());
    EXPECT_EQ(LinesRun(*host.page), tLines{"Negative,x1"});

    // With an item selected, entering the list keeps it.
    host.list()->selectRow(16);
    host.edit->setFocus();
    host.list()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(LinesRun(*host.page), tLines{"Laser,x1"});
}

// A single click on row 4, Sharpen, only selects it. The double click must emit applyRequested
// exactly once.
TEST(OtherPage, DoubleClickAsksForApply) {
    OtherPageHost host;
    QSignalSpy spy(host.page, &TEffectPage::applyRequested);
    QTableWidgetItem* item = host.list()->item(4, 0);
    const QPoint at = host.list()->visualItemRect(item).center();
    QTest::mouseClick(host.list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseDClick(host.list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(LinesRun(*host.page), tLines{"Sharpen,x1"});
}

TEST(OtherPage, EnterAsksForApplyAndPassesOn) {
    OtherPageHost host;
    QSignalSpy spy(host.page, &TEffectPage::applyRequested);
    // Entering selects row 0, and Down moves to row 1, GreyScale, without asking for Apply.
    host.list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(host.list(), Qt::Key_Down);
    EXPECT_EQ(spy.count(), 0);
    QTest::keyClick(host.list(), Qt::Key_Return);
    EXPECT_EQ(spy.count(), 1);
    QTest::keyClick(host.list(), Qt::Key_Enter);
    EXPECT_EQ(spy.count(), 2);
    // Return and Enter each ask for Apply and also reach the host, in the order pressed.
    EXPECT_EQ(host.keys, (std::vector<int>{Qt::Key_Return, Qt::Key_Enter}));
    EXPECT_EQ(LinesRun(*host.page), tLines{"GreyScale,x1"});
}

// The colour selector of the Adjust tab.

namespace {

// Members are set up in declaration order, so the page exists before the selector is looked up in
// it. Tint 50 makes the tint line carry d0.5.
struct AdjustAtTint50 {
    std::unique_ptr<TEffectPage> page = ShownPage("Adjust");
    TColorSelector* selector = Child<TColorSelector>(page.get(), "AdvOfficeColorSelector1");
    AdjustAtTint50() { Child<QSlider>(page.get(), "tbAdjustTint")->setValue(50); }
    // With tint on, the page runs two lines, and the tint line is the second. Any other count
    // gives "(no tint)", which no expected text equals.
    std::string tintLine() {
        const tLines lines = LinesRun(*page);
        return lines.size() == 2 ? lines[1] : std::string("(no tint)");
    }
};

} // namespace

TEST(ColorSelector, StartsSkyBlue) {
    AdjustAtTint50 adjust;
    // 166, 202 and 240 divided by 255 give the three components of the tint line below.
    EXPECT_EQ(adjust.selector->color(), ColorValue(166, 202, 240));
    EXPECT_EQ(adjust.tintLine(),
              "Tint,x1,d0.5,d0.650980392156863,d0.792156862745098,d0.941176470588235");
    EXPECT_EQ(static_cast<TPageAdjust*>(adjust.page.get())->colorSelector(), adjust.selector);
}

// The popup holds four actions: Automatic, the cells, a separator and More Colors. Cells are
// numbered 1 to 40, so 0 and 41 give null, and the 40 cell colours must all differ.
TEST(ColorSelector, PopupOffersAutomaticCellsAndMoreColors) {
    TColorSelector selector;
    const QList<QAction*> actions = selector.popupMenu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Automatic"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("More Colors..."));
    EXPECT_EQ(selector.menu(), selector.popupMenu());
    EXPECT_EQ(selector.cell(0), nullptr);
    EXPECT_EQ(selector.cell(41), nullptr);
    std::set<uint32_t> distinct;
    for (int n = 1; n <= 40; ++n) {
        ASSERT_NE(selector.cell(n), nullptr);
        distinct.insert(TColorSelector::CellColors()[size_t(n - 1)]);
    }
    EXPECT_EQ(distinct.size(), 40u);
}

// A cell's tool tip is its hex colour. Clicking it emits colorChanged once and copies the hex to
// the selector's tool tip. Each component is its byte over 255: 0x99 gives 0.6, 0x35 gives
// 0.207843137254902 and 0xC0 gives 0.752941176470588.
TEST(ColorSelector, ChosenCellGivesTheTintLine) {
    struct Case {
        int cell;
        const char* hex;
        const char* components;
    } cases[] = {
        {1, "#000000", ",d0,d0,d0"},
        {2, "#993300", ",d0.6,d0.2,d0"},
        {7, "#333335", ",d0.2,d0.2,d0.207843137254902"},
        {10, "#FF6600", ",d1,d0.4,d0"},
        {14, "#0000FF", ",d0,d0,d1"},
        {30, "#00CCFF", ",d0,d0.8,d1"},
        {32, "#C0C0C0", ",d0.752941176470588,d0.752941176470588,d0.752941176470588"},
        {40, "#FFFFFF", ",d1,d1,d1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        AdjustAtTint50 adjust;
        QSignalSpy spy(adjust.selector, &TColorSelector::colorChanged);
        QToolButton* cell = adjust.selector->cell(c.cell);
        EXPECT_EQ(cell->toolTip(), QString::fromLatin1(c.hex));
        cell->click();
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(adjust.selector->toolTip(), QString::fromLatin1(c.hex));
        EXPECT_EQ(adjust.tintLine(), std::string("Tint,x1,d0.5") + c.components);
    }
}

// Choosing black first shows that Automatic really changes the colour back to sky blue.
TEST(ColorSelector, AutomaticGivesSkyBlue) {
    AdjustAtTint50 adjust;
    adjust.selector->cell(1)->click();
    adjust.selector->automaticAction()->trigger();
    EXPECT_EQ(adjust.selector->color(), TColorSelector::kAutomaticColor);
    EXPECT_EQ(adjust.selector->color(), ColorValue(166, 202, 240));
}

// The chooser receives the current colour by reference. Returning true takes what it wrote: 255, 0
// and 51 give d1, d0, d0.2.
TEST(ColorSelector, MoreColorsTakesTheDialogsAnswer) {
    AdjustAtTint50 adjust;
    uint32_t offered = 0;
    adjust.selector->setColorChooser([&](QWidget*, uint32_t& color) {
        offered = color;
        color = ColorValue(255, 0, 51);
        return true;
    });
    adjust.selector->moreColorsAction()->trigger();
    EXPECT_EQ(offered, kDefaultTintColor);
    EXPECT_EQ(adjust.tintLine(), "Tint,x1,d0.5,d1,d0,d0.2");

    // Returning false keeps the previous colour, even though the chooser wrote 0.
    adjust.selector->setColorChooser([](QWidget*, uint32_t& color) {
        color = 0;
        return false; // cancelled
    });
    adjust.selector->moreColorsAction()->trigger();
    EXPECT_EQ(adjust.selector->color(), ColorValue(255, 0, 51));
}

// Two Downs pass Automatic and reach cell 1. Right moves to cell 2 and Down from there to cell 10,
// so a row holds 8 cells. Return takes the focused cell and closes the popup.
TEST(ColorSelector, CellsCanBeChosenWithTheKeyboard) {
    TColorSelector selector;
    selector.show();
    QMenu* popup = selector.popupMenu();
    popup->popup(selector.mapToGlobal(QPoint(0, selector.height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QTest::keyClick(popup, Qt::Key_Down); // "Automatic"
    QTest::keyClick(popup, Qt::Key_Down); // the cells
    ASSERT_EQ(QApplication::focusWidget(), selector.cell(1));
    QTest::keyClick(selector.cell(1), Qt::Key_Right);
    QTest::keyClick(selector.cell(2), Qt::Key_Down);
    QTest::keyClick(selector.cell(10), Qt::Key_Left);
    ASSERT_EQ(QApplication::focusWidget(), selector.cell(9));
    QTest::keyClick(selector.cell(9), Qt::Key_Return);
    EXPECT_EQ(selector.color(), ColorValue(0x80, 0, 0)); // 800000, first of the second row
    EXPECT_FALSE(popup->isVisible());
}

// Renders every page at the panel width into the folder named by LUMENADE_SCREENSHOTS.
TEST(EffectPages, Screenshots) {
    const QString folder = qEnvironmentVariable("LUMENADE_SCREENSHOTS");
    // Skipped unless the variable names a folder. mkpath creates it with any missing parents.
    if (folder.isEmpty()) GTEST_SKIP() << "set LUMENADE_SCREENSHOTS to a folder to render";
    QDir().mkpath(folder);
    for (const PageKind& kind : Pages()) {
        auto page = MakePage(kind.tab);
        page->resize(240, 520);
        page->show();
        // Each page is saved as page-<tab>.png at 240 × 520, and then the colour popup as
        // colour-popup.png.
        const QString file = folder + QStringLiteral("/page-%1.png").arg(kind.tab);
        EXPECT_TRUE(page->grab().save(file)) << file.toStdString();
    }
    TColorSelector selector;
    selector.show();
    selector.popupMenu()->popup(QPoint(0, 0));
    const QString file = folder + QStringLiteral("/colour-popup.png");
    EXPECT_TRUE(selector.popupMenu()->grab().save(file)) << file.toStdString();
    selector.popupMenu()->close();
}
