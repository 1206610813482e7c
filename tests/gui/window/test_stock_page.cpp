// The Blend tab in the main window: saving, choosing, viewing, deleting, swapping and restoring
// stock images, and the blend applied as a pending effect.
#include "PageWindowSandbox.h"

#include "pages/PageStock.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

namespace lmd::test {
namespace {

class StockPageTest : public PageWindowTest {
protected:
    // The base SetUp runs first, then the window is created before Open, since Open loads into it;
    // every test therefore starts on the Blend tab with a 24 by 16 picture and an empty stock.
    void SetUp() override {
        PageWindowTest::SetUp();
        CreateWindow();
        Open(MakeImage("in.bmp", 24, 16));
        SelectTab(tpStock);
    }

    TPageStock* Page() const { return static_cast<TPageStock*>(wnd->Page(tpStock)); }
    QSpinBox* StockNo() const { return wnd->findChild<QSpinBox*>("seStockNo"); }
    QWidget* Group() const { return wnd->findChild<QGroupBox*>("gbStockImages"); }
    QWidget* Options() const { return wnd->findChild<QWidget*>("PanelBlendOptions"); }
    // Looks a widget up by object name, QPushButton unless told otherwise; EXPECT rather than
    // ASSERT is used because gtest's ASSERT macros only work in functions returning void, so a
    // missing name is reported and the pointer is still returned.
    template <class T = QPushButton>
    T* Control(const char* name) const {
        T* w = wnd->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The images saved so far, oldest first, so the test can tell them apart.
    void SaveDistinct(int count) {
        // Each pass saves and then alters the picture with AddAndMul, so consecutive stock images
        // differ and the work picture afterwards differs from all of them.
        for (int i = 0; i < count; ++i) {
            Trigger("actSaveToStock");
            ASSERT_TRUE(wnd->RunLine("AddAndMul,x1,d0.01,d1")); // changes the image a little
        }
    }
    // Gives an empty string for an empty history so the comparisons fail instead of reading back()
    // of an empty vector.
    std::string LastLine() {
        const std::vector<std::string> h = History();
        return h.empty() ? std::string() : h.back();
    }
};

TEST_F(StockPageTest, SavingTwiceMergesIntoOneHistoryEntry) {
    EXPECT_FALSE(StockNo()->isEnabled());
    EXPECT_TRUE(Group()->isHidden());
    EXPECT_TRUE(Options()->isHidden());
    EXPECT_FALSE(wnd->Action("actEffectApply")->isEnabled());

    // Two clicks of sButton3 both save, yet the history holds the single merged line
    // SaveToStock,x2, and the number field moves to 2, the newest.
    QTest::mouseClick(Control("sButton3"), Qt::LeftButton);
    Update();
    QTest::mouseClick(Control("sButton3"), Qt::LeftButton);
    Update();
    EXPECT_EQ(StockCount(), 2);
    EXPECT_EQ(StockNo()->value(), 2);
    EXPECT_TRUE(StockNo()->isEnabled());
    EXPECT_EQ(History(), std::vector<std::string>{"SaveToStock,x2"});
    EXPECT_FALSE(Group()->isHidden());
    EXPECT_FALSE(Options()->isHidden());
    EXPECT_TRUE(wnd->Action("actEffectApply")->isEnabled());
    // Saving is not a pending effect.
    EXPECT_FALSE(wnd->WorkImage()->HasSnapshot());
}

// The field counts from the oldest image while the line's last argument counts from the newest:
// choosing 1 of 3 writes i3, choosing 1 of 2 writes i2, and choosing the newest writes no position
// at all.
TEST_F(StockPageTest, NumbersCountFromTheOldestAndLinesFromTheNewest) {
    SaveDistinct(3);
    Update();
    ASSERT_EQ(StockCount(), 3);
    EXPECT_EQ(StockNo()->value(), 3);

    // Apply with the defaults on the oldest of three.
    StockNo()->setValue(1);
    Trigger("actEffectApply");
    // i1 is the first blend type and d0.5 the default mix of 50 divided by 100; i3 is the oldest
    // of three counted from the newest.
    EXPECT_EQ(LastLine(), "BlendWithStock,x1,i1,d0.5,i3");
    EXPECT_TRUE(wnd->WorkImage()->HasSnapshot());
    // Undo drops the pending blend so the next step starts with no snapshot.
    Trigger("actEffectUndo");

    // A stock command with an effect pending asks first; No cancels it.
    StockNo()->setValue(3);
    Trigger("actEffectApply");
    // The fixture answers questions with whatever answer holds at the time, so it is set to No
    // before the delete and back to Yes afterwards.
    answer = tAnswer::No;
    Trigger("actDeleteStockImage");
    EXPECT_EQ(questions.back(), "Current effect will be lost. Do you want to continue?");
    EXPECT_EQ(StockCount(), 3);
    EXPECT_TRUE(wnd->WorkImage()->HasSnapshot());
    answer = tAnswer::Yes;

    // Delete the newest: no position argument; the field then shows the newest left.
    Trigger("actDeleteStockImage");
    EXPECT_FALSE(wnd->WorkImage()->HasSnapshot());
    EXPECT_EQ(LastLine(), "DeleteStockImage,x1");
    EXPECT_EQ(StockCount(), 2);
    EXPECT_EQ(StockNo()->value(), 2);

    // Delete the oldest of the two left: position 2.
    const auto newest = CopyOf(*StockItem(2));
    StockNo()->setValue(1);
    Trigger("actDeleteStockImage");
    EXPECT_EQ(LastLine(), "DeleteStockImage,x1,i2");
    ASSERT_EQ(StockCount(), 1);
    EXPECT_TRUE(SameValues(*StockItem(1), *newest));
}

// Typed values are clamped to the stock's range: 7 with three images becomes 3, and 0 becomes 1;
// selectAll makes each keyClicks replace the text instead of appending.
TEST_F(StockPageTest, TypedNumbersStayWithinTheStock) {
    SaveDistinct(3);
    Update();
    QLineEdit* edit = StockNo()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    StockNo()->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(StockNo()->value(), 3);
    EXPECT_EQ(edit->text(), "3");
    edit->selectAll();
    QTest::keyClicks(edit, "0");
    EXPECT_EQ(StockNo()->value(), 1);
    edit->selectAll();
    QTest::keyClicks(edit, "2");
    EXPECT_EQ(StockNo()->value(), 2);
}

TEST_F(StockPageTest, DeletingTheOnlyImageHidesTheStockControls) {
    Trigger("actSaveToStock");
    ASSERT_EQ(StockCount(), 1);
    EXPECT_FALSE(Group()->isHidden());
    Trigger("actDeleteStockImage");
    EXPECT_EQ(StockCount(), 0);
    EXPECT_FALSE(StockNo()->isEnabled());
    EXPECT_TRUE(Group()->isHidden());
    EXPECT_TRUE(Options()->isHidden());
    EXPECT_FALSE(wnd->Action("actEffectApply")->isEnabled());
    // Deleting does not undo the save: both lines stay in the history.
    EXPECT_EQ(History(), (std::vector<std::string>{"SaveToStock,x1", "DeleteStockImage,x1"}));
    // With an empty stock the commands do nothing.
    for (const char* a :
         {"actDeleteStockImage", "actSwapStockImage", "actRestoreStockImage", "actViewStockImage"})
        Trigger(a);
    // Still two entries, so none of the four commands recorded anything on an empty stock.
    EXPECT_EQ(History().size(), 2u);
}

// The radios map in declared order to i1 through i12 and the slider to d equal to mix divided by
// 100, so 7 gives d0.07; with a single image no position follows.
TEST_F(StockPageTest, BlendTypesAndMixMakeTheLine) {
    SaveDistinct(1);
    Update();
    struct Case {
        const char* radio;
        int mix;
        const char* line;
    } cases[] = {
        {"rbBlendAdd", 0, "BlendWithStock,x1,i1,d0"},
        {"rbBlendAdd", 100, "BlendWithStock,x1,i1,d1"},
        {"rbBlendMultiply", 25, "BlendWithStock,x1,i2,d0.25"},
        {"rbBlendOverShadow", 50, "BlendWithStock,x1,i3,d0.5"},
        {"rbBlendOverHighlight", 50, "BlendWithStock,x1,i4,d0.5"},
        {"rbBlendUnderShadow", 50, "BlendWithStock,x1,i5,d0.5"},
        {"rbBlendUnderHighlight", 50, "BlendWithStock,x1,i6,d0.5"},
        {"rbBlendMaximum", 7, "BlendWithStock,x1,i7,d0.07"},
        {"rbBlendMinimum", 50, "BlendWithStock,x1,i8,d0.5"},
        {"rbMixGreyscale", 50, "BlendWithStock,x1,i9,d0.5"},
        {"rbMixNegGreyscale", 50, "BlendWithStock,x1,i10,d0.5"},
        {"rbBlendSum", 50, "BlendWithStock,x1,i11,d0.5"},
        {"rbBlendSub", 33, "BlendWithStock,x1,i12,d0.33"},
    };
    const std::vector<std::string> before = History();
    // Each expected history is before plus only one line, so a new Apply replaces the pending
    // blend instead of stacking another.
    for (const Case& c : cases) {
        Control<QRadioButton>(c.radio)->setChecked(true);
        Control<QSlider>("tbBlendMix")->setValue(c.mix);
        // The reset button's caption tracks the slider value.
        EXPECT_EQ(Control("btnResetBlendMix")->text().toInt(), c.mix);
        Trigger("actEffectApply");
        std::vector<std::string> expected = before;
        expected.push_back(c.line);
        EXPECT_EQ(History(), expected) << c.radio;
    }
    // Mix 0 is a recorded effect that changes nothing; the reset button brings back 50.
    QTest::mouseClick(Control("btnResetBlendMix"), Qt::LeftButton);
    EXPECT_EQ(Control<QSlider>("tbBlendMix")->value(), 50);
    // The captions do not follow the object names: rbBlendAdd reads Mix and rbBlendSum reads Add.
    EXPECT_EQ(Control<QRadioButton>("rbBlendAdd")->text(), "Mix");
    EXPECT_EQ(Control<QRadioButton>("rbBlendSum")->text(), "Add");
}

TEST_F(StockPageTest, SwapAndRestoreExchangeWithTheChosenImage) {
    Trigger("actSaveToStock");
    const auto saved = CopyOf(*wnd->WorkImage()->Image());
    ASSERT_TRUE(wnd->RunLine("Negative,x1"));
    const auto changed = CopyOf(*wnd->WorkImage()->Image());

    // Swap exchanges the picture with stock image 1: the picture becomes the saved one and the
    // stock gets the negated one, which Restore then brings back while keeping the count at 1.
    Trigger("actSwapStockImage");
    EXPECT_EQ(LastLine(), "SwapStockImage,x1");
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *saved));
    EXPECT_TRUE(SameValues(*StockItem(1), *changed));
    EXPECT_EQ(Preview(), Rendered(*saved));

    Trigger("actRestoreStockImage");
    EXPECT_EQ(LastLine(), "RestoreStockImage,x1");
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *changed));
    EXPECT_EQ(StockCount(), 1);
    EXPECT_EQ(Preview(), Rendered(*changed));
}

TEST_F(StockPageTest, ViewHeldAndViewByCommand) {
    Trigger("actSaveToStock");
    ASSERT_TRUE(wnd->RunLine("Negative,x1"));
    wnd->ShowCurrentImage();
    const QImage current = Rendered(*wnd->WorkImage()->Image());
    const QImage stock = Rendered(*StockItem(1));
    ASSERT_NE(current, stock);
    QPushButton* view = Control("btnViewStock");

    // Held with the mouse: the stored image until release, and no timed flash after it.
    QTest::mousePress(view, Qt::LeftButton);
    EXPECT_TRUE(Page()->StockViewHeld());
    EXPECT_EQ(Preview(), stock);
    QImage duringRelease;
    // The timer fires inside the qWait at 490, after the release, so it checks that letting go
    // shows the current picture with no delayed return of the stored one.
    QTimer::singleShot(300, [&] { duringRelease = Preview(); });
    QTest::mouseRelease(view, Qt::LeftButton);
    EXPECT_FALSE(Page()->StockViewHeld());
    EXPECT_EQ(Preview(), current);
    QTest::qWait(400);
    EXPECT_EQ(duringRelease, current);

    // As a command: the stored image for a second, then the current one again.
    QImage duringCommand;
    bool downDuringCommand = false;
    // This timer fires while Trigger is still running, so the command keeps the stored image on
    // view and the button down for longer than 300 ms, and puts both back before returning.
    QTimer::singleShot(300, [&] {
        duringCommand = Preview();
        downDuringCommand = view->isDown();
    });
    Trigger("actViewStockImage");
    EXPECT_EQ(duringCommand, stock);
    EXPECT_TRUE(downDuringCommand);
    EXPECT_FALSE(view->isDown());
    EXPECT_EQ(Preview(), current);
    // Viewing records nothing.
    EXPECT_EQ(History(), (std::vector<std::string>{"SaveToStock,x1", "Negative,x1"}));
}

TEST_F(StockPageTest, ANewImageStartsWithAnEmptyStock) {
    SaveDistinct(2);
    Update();
    ASSERT_FALSE(Group()->isHidden());
    Open(MakeImage("other.bmp", 20, 20, 5));
    Update();
    EXPECT_EQ(StockCount(), 0);
    EXPECT_FALSE(StockNo()->isEnabled());
    EXPECT_TRUE(Group()->isHidden());
    EXPECT_TRUE(Options()->isHidden());
    EXPECT_FALSE(wnd->Action("actEffectApply")->isEnabled());
    // The next save starts the numbering again.
    Trigger("actSaveToStock");
    EXPECT_EQ(StockNo()->value(), 1);
    EXPECT_EQ(History(), std::vector<std::string>{"SaveToStock,x1"});
}

} // namespace
} // namespace lmd::test

namespace lmd::test {
namespace {

// Renders the twelve blends of a pencil sketch with the stored photograph, and the tab itself,
// for looking at: LUMENADE_SCREENSHOTS names the folder.
TEST_F(StockPageTest, Screenshots) {
    // Skipped unless the variable names a folder, so ordinary runs write nothing.
    const QString folder = qEnvironmentVariable("LUMENADE_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set LUMENADE_SCREENSHOTS to a folder to render";
    QDir().mkpath(folder);
    Open(LUMENADE_DATA "/default.jpg");
    // The photograph is stored first; the four lines at 540 then turn the picture into a sketch to
    // blend against it.
    Trigger("actSaveToStock");
    for (const char* line : {"SoftenA,x1,i5,d1,i0,i0", "Blur,x1,i1,i0", "SketchA,x1,i1,i0,i0",
                             "SoftenA,x1,i10,d1,i0,i0"})
        ASSERT_TRUE(wnd->RunLine(line));
    wnd->ShowCurrentImage();
    for (int mode = 1; mode <= 12; ++mode) {
        static const char* radios[] = {
            "rbBlendAdd",           "rbBlendMultiply",    "rbBlendOverShadow",
            "rbBlendOverHighlight", "rbBlendUnderShadow", "rbBlendUnderHighlight",
            "rbBlendMaximum",       "rbBlendMinimum",     "rbMixGreyscale",
            "rbMixNegGreyscale",    "rbBlendSum",         "rbBlendSub"};
        // mode runs 1 to 12 and picks radios[mode - 1], so the line must carry i equal to mode;
        // mix 100 makes it d1, and files are named with two digits, blend-01 to blend-12.
        Control<QRadioButton>(radios[mode - 1])->setChecked(true);
        Control<QSlider>("tbBlendMix")->setValue(100);
        Trigger("actEffectApply");
        ASSERT_EQ(LastLine(), "BlendWithStock,x1,i" + std::to_string(mode) + ",d1");
        wnd->WorkImage()->SaveToFile(
            QString("%1/blend-%2.bmp").arg(folder).arg(mode, 2, 10, QChar('0')).toStdString(), 90);
    }
    // Two more saves, so the tab shown in the final picture has several stock images to choose
    // from.
    Trigger("actSaveToStock");
    Trigger("actSaveToStock");
    Update();
    EXPECT_TRUE(wnd->grab().save(folder + "/blend-tab.png"));
}

} // namespace
} // namespace lmd::test
