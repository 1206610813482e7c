// The Presets tab in the main window: the tree and its comments, Apply with the effect percent,
// the warnings for files that are not presets, and the preset test with its report.
#include "PageWindowSandbox.h"

#include "../../report_captions.h"

#include "pages/PagePresets.h"

#include "foundation/Files.h"
#include "services/uFolders.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <cmath>
#include <filesystem>

namespace lmd::test {
namespace {

namespace fs = std::filesystem;

// Cells per table row of the report.
std::vector<int> CellsPerRow(const std::string& page) {
    std::vector<int> rows;
    size_t pos = 0;
    while ((pos = page.find("\r\n", pos)) != std::string::npos) {
        const size_t start = page.rfind("\r\n", pos - 1);
        const std::string line = page.substr(start == std::string::npos ? 0 : start + 2,
                                             pos - (start == std::string::npos ? 0 : start + 2));
        if (line == "<tr>") rows.push_back(0);
        if (line == "<td>") ++rows.back();
        pos += 2;
    }
    return rows;
}

class PresetsPageTest : public PageWindowTest {
protected:
    std::string presets; // the presets folder, without "/"

    void SetUp() override {
        PageWindowTest::SetUp();
        presets = PresetsFolder();
    }

    // A file in the presets folder; preset files get the magic line first.
    std::string Write(const std::string& rel, const std::string& text, bool preset = true) {
        const std::string path = presets + "/" + rel;
        WriteFile(path, (preset ? std::string("Lumenade FX Preset\r\n") : std::string()) + text);
        return path;
    }

    TPagePresets* Page() const { return static_cast<TPagePresets*>(wnd->Page(tpPresets)); }
    QTreeView* Tree() const { return wnd->findChild<QTreeView*>("PresetTree"); }
    QSlider* Mix() const { return wnd->findChild<QSlider*>("tbPresetMix"); }
    QString Comments() const {
        return wnd->findChild<QPlainTextEdit*>("memoCustomFx")->toPlainText();
    }
    QToolButton* Button(const char* name) const { return wnd->findChild<QToolButton*>(name); }

    void Select(const std::string& rel) {
        ASSERT_TRUE(Page()->SelectPath(QString::fromStdString(presets + "/" + rel))) << rel;
        Update();
    }
    int ImageIndex() const {
        return Tree()->currentIndex().data(TPagePresets::ImageIndexRole).toInt();
    }
    bool ApplyEnabled() const { return wnd->Action("actEffectApply")->isEnabled(); }

    std::string TempFile(const char* file) const { return ReadFile(TempFolder() + file); }
};

TEST_F(PresetsPageTest, SelectionShowsCommentsAndResetsTheEffectPercent) {
    Write("Glow.lmx", "//Warm soft glow\r\n//\r\n/\r\n//x\r\nNegative,x1\r\n");
    Write("notes.txt", "//hello\r\nplain\r\n", false);
    Write("gone.lmx", "//soon gone\r\n");
    Write("Cat/Inner.lmx", "Negative,x1\r\n");
    CreateWindow();
    Open(MakeImage("in.bmp", 40, 30));
    SelectTab(tpPresets);

    // At start the presets folder itself is selected: a folder, so the test is possible.
    EXPECT_EQ(Tree()->currentIndex().data().toString().toStdString(), "presets");
    EXPECT_TRUE(Button("sButton1x")->isEnabled());
    EXPECT_FALSE(ApplyEnabled());

    Select("Glow.lmx");
    EXPECT_EQ(Comments(), "Warm soft glow\n\nx"); // "//" alone is an empty line, "/" nothing
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_FALSE(Button("sButton1x")->isEnabled());
    EXPECT_FALSE(wnd->Action("actEffectTestAll")->isEnabled());

    Mix()->setValue(4);
    EXPECT_EQ(wnd->findChild<QPushButton*>("btnPresetMix")->text(), "40");
    Select("notes.txt"); // any file shows its "//" lines
    EXPECT_EQ(Comments(), "hello");
    EXPECT_EQ(Mix()->value(), 10);
    EXPECT_EQ(wnd->findChild<QPushButton*>("btnPresetMix")->text(), "100");
    EXPECT_TRUE(ApplyEnabled()); // a plain file, whatever its extension

    Select("Cat");
    EXPECT_EQ(Comments(), "");
    EXPECT_TRUE(Button("sButton1x")->isEnabled());
    EXPECT_TRUE(wnd->Action("actEffectTestAll")->isEnabled());
    EXPECT_FALSE(ApplyEnabled());

    // A file that has gone since the tree read the folder.
    Select("gone.lmx");
    Select("Glow.lmx");
    fs::remove(presets + "/gone.lmx");
    Select("gone.lmx");
    EXPECT_EQ(Comments(), "Error reading file");

    // The test is only offered on the Presets tab.
    Select("Cat");
    SelectTab(tpBlur);
    EXPECT_FALSE(wnd->Action("actEffectTestAll")->isEnabled());
    EXPECT_FALSE(Button("sButton1x")->isEnabled());
    SelectTab(tpPresets);

    // Refresh reads the folder afresh and selects the presets folder again.
    Write("New.lmx", "//fresh\r\n");
    QTest::mouseClick(Button("sButton4x"), Qt::LeftButton);
    EXPECT_EQ(Tree()->currentIndex().data().toString().toStdString(), "presets");
    EXPECT_EQ(Status(), "Presets refreshed.");
    QTest::mouseClick(Button("sButton5x"), Qt::LeftButton);
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0],
              QUrl::fromLocalFile(QString::fromStdString(presets)).toString().toStdString());
    EXPECT_EQ(Status(), "Preset folder opened.");
}

TEST_F(PresetsPageTest, EffectPercentDecidesWhatEntersTheHistory) {
    Write("Neg.lmx", "//Inverts\r\nNegative,x1\r\n");
    Write("Cat/Other.lmx", "GreyScale,x1\r\n");
    CreateWindow();
    Open(MakeImage("in.bmp", 40, 30));
    SelectTab(tpPresets);
    const auto original = CopyOf(*wnd->WorkImage()->Image());

    // Enter in the tree applies the selected preset at 100 percent: its lines only.
    Select("Neg.lmx");
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Return);
    Update();
    EXPECT_EQ(History(), (std::vector<std::string>{"Negative,x1"}));
    EXPECT_TRUE(wnd->WorkImage()->HasSnapshot());
    EXPECT_EQ(Status(), "Effect applied.");
    EXPECT_FLOAT_EQ(wnd->WorkImage()->Image()->Channel(1)[5], 1.0f - original->Channel(1)[5]);

    // At 50 percent the image before the preset is mixed back through the stock.
    Trigger("actEffectUndo");
    Mix()->setValue(5);
    Trigger("actEffectApply");
    EXPECT_EQ(History(),
              (std::vector<std::string>{"SaveToStock,x1", "Negative,x1",
                                        "BlendWithStock,x1,i1,d0.5", "DeleteStockImage,x1"}));
    EXPECT_EQ(StockCount(), 0);
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(wnd->WorkImage()->Image()->Channel(c)[7], 0.5f, 1e-6f);
    // The preview shows the result.
    EXPECT_EQ(Preview(), Rendered(*wnd->WorkImage()->Image()));

    // A double click on a folder applies nothing: Apply is disabled there.
    Trigger("actEffectAccept");
    const std::vector<std::string> accepted = History();
    Select("Cat");
    const QRect rect = Tree()->visualRect(Tree()->currentIndex());
    QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    Update();
    EXPECT_EQ(History(), accepted);
    EXPECT_FALSE(wnd->WorkImage()->HasSnapshot());
}

TEST_F(PresetsPageTest, FilesThatAreNotPresetsWarnAndChangeNothing) {
    const std::string notes = Write("notes.txt", "just some text\r\n", false);
    const std::string bad = Write("Bad.lmx", "Negative,x1\r\nSparkle,x1\r\n");
    const std::string gone = Write("Gone.lmx", "Negative,x1\r\n");
    Write("Cat/x.LMX", "Negative,x1\r\n");
    CreateWindow();
    Open(MakeImage("in.bmp", 40, 30));
    SelectTab(tpPresets);

    // The tree's images: 0 a plain file, 1 a folder, 2 a preset by its extension.
    Select("notes.txt");
    EXPECT_EQ(ImageIndex(), 0);
    Select("Cat");
    EXPECT_EQ(ImageIndex(), 1);
    Select("Cat/x.LMX");
    EXPECT_EQ(ImageIndex(), 2);
    Select("Bad.lmx");
    EXPECT_EQ(ImageIndex(), 2);
    Select("Gone.lmx"); // shown in the tree before it goes

    struct Case {
        const char* item;
        std::string warning;
    } cases[] = {
        {"notes.txt", "Not a valid lmx: " + notes},
        {"Bad.lmx", "Error parsing lmx: " + bad},
        {"Gone.lmx", "Error loading lmx: " + gone},
    };
    fs::remove(gone);
    for (const Case& c : cases) {
        Select(c.item);
        ClearErrorLog();
        EXPECT_FALSE(wnd->WarningIconShown());
        Trigger("actEffectApply");
        EXPECT_EQ(Warnings(), std::vector<std::string>{c.warning}) << c.item;
        EXPECT_EQ(ErrorLog().Get(1)->Kind, ekWarning);
        EXPECT_EQ(ErrorLog().Get(1)->Code, ecApplication);
        EXPECT_TRUE(wnd->WarningIconShown()) << c.item;
        EXPECT_EQ(Status(), "No effect was applied.") << c.item;
        EXPECT_TRUE(History().empty()) << c.item;
        EXPECT_FALSE(wnd->WorkImage()->HasSnapshot()) << c.item;
    }
}

TEST_F(PresetsPageTest, FolderTestWritesEveryResultInTreeOrder) {
    Write("Cat/b.lmx", "Negative,x1\r\n");
    Write("Cat/A.lmx", "GreyScale,x1\r\n");
    Write("Cat/Sub/C.lmx", "Darken,x1\r\n");
    Write("Cat/Broken.lmx", "Sparkle,x1\r\n");
    Write("Cat/readme.txt", "//not tested\r\n", false);
    Write("Top.lmx", "ShiftUp,x1\r\n");
    CreateWindow();
    Open(MakeImage("in.bmp", 40, 30));
    SelectTab(tpPresets);

    // An effect is pending: answering No cancels the test.
    Select("Top.lmx");
    Trigger("actEffectApply");
    ASSERT_TRUE(wnd->WorkImage()->HasSnapshot());
    Select("Cat");
    answer = tAnswer::No;
    QTest::mouseClick(Button("sButton1x"), Qt::LeftButton);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Current effect will be lost. Do you want to continue?");
    EXPECT_TRUE(wnd->WorkImage()->HasSnapshot());
    EXPECT_FALSE(fs::exists(TempFolder() + "test.html"));
    EXPECT_TRUE(openedUrls.empty());

    // Yes rejects the pending effect, then every preset of the folder is tested.
    answer = tAnswer::Yes;
    const auto before = CopyOf(*wnd->WorkImage()->Snapshot());
    QTest::mouseClick(Button("sButton1x"), Qt::LeftButton);
    Update();
    EXPECT_FALSE(wnd->WorkImage()->HasSnapshot());
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *before));
    EXPECT_EQ(Preview(), Rendered(*before));
    EXPECT_FALSE(wnd->ActionsSuspended());
    EXPECT_FALSE(BatchRunning());

    for (const char* f : {"original.jpg", "C.jpg", "A.jpg", "b.jpg"})
        EXPECT_TRUE(fs::is_regular_file(TempFolder() + f)) << f;
    EXPECT_FALSE(fs::exists(TempFolder() + "Top.jpg"));
    const std::string page = TempFile("test.html");
    EXPECT_EQ(ReportCaptions(page), (std::vector<std::string>{"Original (40x30)", "C", "A", "b"}));
    EXPECT_EQ(CellsPerRow(page), std::vector<int>{4});
    EXPECT_EQ(Status(), "Saved test.html");
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0], QUrl::fromLocalFile(QString::fromStdString(TempFolder() + "test.html"))
                                 .toString()
                                 .toStdString());
    // The broken preset was passed over with its warning.
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"Error parsing lmx: " + presets + "/Cat/Broken.lmx"});
    EXPECT_TRUE(wnd->WarningIconShown());
}

TEST_F(PresetsPageTest, EscapeEndsTheTestAfterThePresetInHand) {
    Write("Cat/A.lmx", "Negative,x1\r\n");
    Write("Cat/B.lmx", "GreyScale,x1\r\n");
    Write("Cat/C.lmx", "Darken,x1\r\n");
    CreateWindow();
    Open(MakeImage("in.bmp", 40, 30));
    SelectTab(tpPresets);
    Select("Cat");

    // The user presses Escape while the first preset's result is showing.
    int tested = 0;
    bool suspendedMeanwhile = false, batchMeanwhile = false;
    QObject::connect(Page(), &TPagePresets::presetTested, [&] {
        ++tested;
        suspendedMeanwhile = wnd->ActionsSuspended();
        batchMeanwhile = BatchRunning();
        // Other input is held back while the test runs.
        QCoreApplication::postEvent(Tree(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, {}));
        QCoreApplication::postEvent(Tree(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    });
    Trigger("actEffectTestAll");
    EXPECT_EQ(tested, 1);
    EXPECT_TRUE(suspendedMeanwhile);
    EXPECT_TRUE(batchMeanwhile);
    EXPECT_FALSE(wnd->ActionsSuspended());
    EXPECT_EQ(ReportCaptions(TempFile("test.html")),
              (std::vector<std::string>{"Original (40x30)", "A"}));
    EXPECT_FALSE(fs::exists(TempFolder() + "B.jpg"));
    EXPECT_EQ(Status(), "Test cancelled (Escape pressed)");
    EXPECT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(Tree()->currentIndex().data().toString().toStdString(), "Cat");
    EXPECT_TRUE(History().empty());
}

TEST_F(PresetsPageTest, WideImageGetsOneCellPerRow) {
    Write("Cat/A.lmx", "Negative,x1\r\n");
    Write("Cat/B.lmx", "GreyScale,x1\r\n");
    CreateWindow();
    Open(MakeImage("wide.bmp", 1300, 6));
    SelectTab(tpPresets);
    Select("Cat");
    Trigger("actEffectTestAll");
    const std::string page = TempFile("test.html");
    EXPECT_EQ(ReportCaptions(page), (std::vector<std::string>{"Original (1300x6)", "A", "B"}));
    EXPECT_EQ(CellsPerRow(page), (std::vector<int>{1, 1, 1}));
}

} // namespace
} // namespace lmd::test

namespace lmd::test {
namespace {

// The tab with the default presets and a selected preset, and the report of the whole presets
// folder as a text browser renders it, for looking at: LUMENADE_SCREENSHOTS names the folder.
TEST_F(PresetsPageTest, Screenshots) {
    const QString folder = qEnvironmentVariable("LUMENADE_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set LUMENADE_SCREENSHOTS to a folder to render";
    QDir().mkpath(folder);
    fs::create_directories(presets);
    fs::copy(LUMENADE_DATA "/defpresets", presets, fs::copy_options::recursive);
    CreateWindow();
    Open(LUMENADE_DATA "/default.jpg");
    SelectTab(tpPresets);
    Select("Soft and dreamy/Dreamy glow.lmx");
    Trigger("actEffectApply");
    EXPECT_TRUE(wnd->grab().save(folder + "/presets-tab.png"));
    Trigger("actEffectAccept");
    ASSERT_TRUE(Page()->SelectPath(QString::fromStdString(presets)));
    Update();
    Trigger("actEffectTestAll");
    QTextBrowser browser;
    browser.setSearchPaths({QString::fromStdString(TempFolder())});
    browser.setSource(QUrl::fromLocalFile(QString::fromStdString(TempFolder() + "test.html")));
    browser.resize(1400, 1000);
    browser.show();
    QApplication::processEvents();
    EXPECT_TRUE(browser.grab().save(folder + "/report-top.png"));
    browser.verticalScrollBar()->setValue(browser.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(browser.grab().save(folder + "/report-end.png"));
}

// A shared collection linked into the presets folder shows as a folder and its presets apply;
// a link back to a folder above it is left out (it would nest the tree without end).
TEST_F(PresetsPageTest, LinkedFoldersShowAndApplyWithoutLoops) {
    Write("Own/Mine.lmx", "Negative,x1\r\n");
    const std::string shared = root + "shared";
    WriteFile(shared + "/Theirs.lmx", "Lumenade FX Preset\r\nGreyScale,x1\r\n");
    fs::create_directory_symlink(shared, presets + "/Linked");
    fs::create_directory_symlink(presets, shared + "/Back");
    fs::create_symlink(presets + "/Own/Mine.lmx", presets + "/Shortcut.lmx");
    fs::create_symlink(presets + "/nowhere.lmx", presets + "/Broken.lmx");
    CreateWindow();
    Open(MakeImage("in.bmp", 40, 30));
    SelectTab(tpPresets);

    Select("Linked");
    EXPECT_EQ(ImageIndex(), 1);
    EXPECT_TRUE(wnd->Action("actEffectTestAll")->isEnabled());
    Select("Linked/Theirs.lmx");
    EXPECT_EQ(ImageIndex(), 2);
    ASSERT_TRUE(ApplyEnabled());
    Trigger("actEffectApply");
    EXPECT_EQ(History(), (std::vector<std::string>{"GreyScale,x1"}));
    Trigger("actEffectUndo");
    Select("Shortcut.lmx");
    EXPECT_TRUE(ApplyEnabled());

    // The loop and the broken link are not in the tree.
    auto rowNames = [&](const QModelIndex& parent) {
        std::set<std::string> names;
        Tree()->expand(parent);
        for (int r = 0; r < Tree()->model()->rowCount(parent); ++r)
            names.insert(Tree()->model()->index(r, 0, parent).data().toString().toStdString());
        return names;
    };
    Select("Linked");
    QTRY_VERIFY(rowNames(Tree()->currentIndex()).count("Theirs.lmx"));
    EXPECT_EQ(rowNames(Tree()->currentIndex()), (std::set<std::string>{"Theirs.lmx"}));
    Select("Own");
    const QModelIndex top = Tree()->currentIndex().parent();
    QTRY_VERIFY(rowNames(top).count("Shortcut.lmx"));
    EXPECT_EQ(rowNames(top).count("Broken.lmx"), 0u);
}

// After a preset is saved the tree is read afresh, but the folders the user opened stay open
// and the new preset is selected; Refresh returns to the starting shape.
TEST_F(PresetsPageTest, SavingAPresetKeepsTheTreeAsTheUserLeftIt) {
    Write("A/Deep/One.lmx", "Negative,x1\r\n");
    Write("B/Two.lmx", "Negative,x1\r\n");
    CreateWindow();
    Open(MakeImage("in.bmp", 40, 30));
    SelectTab(tpPresets);
    Select("A/Deep/One.lmx");
    Select("B/Two.lmx");
    // Whether a folder is open (selecting it opens only the folders above it).
    auto expanded = [&](const std::string& rel) {
        EXPECT_TRUE(Page()->SelectPath(QString::fromStdString(presets + "/" + rel)));
        return Tree()->isExpanded(Tree()->currentIndex());
    };
    ASSERT_TRUE(expanded("A/Deep"));
    ASSERT_TRUE(expanded("B"));
    Write("A/Deep/New.lmx", "Negative,x1\r\n");
    Page()->ShapeTree(true);
    Page()->SelectPath(QString::fromStdString(presets + "/A/Deep/New.lmx"));
    EXPECT_EQ(Tree()->currentIndex().data().toString(), "New.lmx");
    EXPECT_TRUE(expanded("A"));
    EXPECT_TRUE(expanded("A/Deep"));
    EXPECT_TRUE(expanded("B"));
    // Refresh: the presets folder selected and open, everything below it closed.
    QTest::mouseClick(Button("sButton4x"), Qt::LeftButton);
    EXPECT_EQ(Tree()->currentIndex().data().toString().toStdString(), "presets");
    EXPECT_TRUE(Tree()->isExpanded(Tree()->currentIndex()));
    for (int r = 0; r < Tree()->model()->rowCount(Tree()->currentIndex()); ++r)
        EXPECT_FALSE(Tree()->isExpanded(Tree()->model()->index(r, 0, Tree()->currentIndex())));
}

} // namespace
} // namespace lmd::test
