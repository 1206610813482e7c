// The main window as a user drives it: opening files, the apply cycle, the questions, saving,
// drops and the error reports.
#include "PageWindowSandbox.h"

#include "EffectPage.h"
#include "PreviewWidget.h"
#include "Skins.h"
#include "TabRows.h"
#include "foundation/Files.h"
#include "foundation/uStatus.h"
#include "image/Codecs.h"
#include "pages/PageOther.h"
#include "services/Settings.h"
#include "services/uFolders.h"
#include "services/uMRU.h"

#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lmd;
using namespace lmd::test;
namespace fs = std::filesystem;

namespace {

class MainWindowTest : public PageWindowTest {
protected:
    void SetUp() override {
        PageWindowTest::SetUp();
        MainSettings() = tMainSettings();
        CreateWindow();
    }

    // Chooses a special effect on the Other tab.
    void ChooseOther(const char* effect) {
        SelectTab(tpOther);
        auto* list = wnd->findChild<QTableWidget*>("lvSpecial");
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0)->text() == effect) list->selectRow(row);
        Update();
    }

    bool Enabled(const char* action) { return wnd->Action(action)->isEnabled(); }
    bool Pending() { return wnd->WorkImage() && wnd->WorkImage()->HasSnapshot(); }
};

} // namespace

TEST_F(MainWindowTest, OpeningShowsTheImageCaptionAndPanels) {
    EXPECT_FALSE(wnd->HasImage());
    EXPECT_EQ(wnd->windowTitle(), "Lumenade");
    EXPECT_FALSE(wnd->findChild<QWidget*>("MainEffectPanel")->isVisible());
    const std::string path = MakeImage("beach.bmp", 64, 48);
    wnd->ProcessParam(QString::fromStdString(path));
    ASSERT_TRUE(wnd->HasImage());
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - beach.bmp (64x48)");
    Update();
    EXPECT_TRUE(wnd->findChild<QWidget*>("MainEffectPanel")->isVisible());
    EXPECT_TRUE(wnd->findChild<QWidget*>("MainImagePanel")->isVisible());
    EXPECT_TRUE(Enabled("actFileSaveAs"));
    EXPECT_TRUE(Enabled("actFileClose"));
    EXPECT_FALSE(Enabled("actFileRevert"));
    EXPECT_FALSE(Enabled("actEffectAccept"));
    EXPECT_EQ(Preview(), Rendered(*wnd->WorkImage()->Image()));
    // It entered the recent files as the newest entry.
    ASSERT_FALSE(MRUPaths().empty());
    EXPECT_EQ(MRUPaths().back(), fs::absolute(path).string());
    EXPECT_TRUE(wnd->findChild<QAction*>("miRecent8")->text().startsWith("&1 ") ||
                wnd->findChild<QAction*>("miRecent1")->text().startsWith("&1 "));
}

TEST_F(MainWindowTest, ApplyRejectAcceptCycle) {
    Open(MakeImage("a.bmp", 40, 30));
    const auto original = CopyOf(*wnd->WorkImage()->Image());
    SelectTab(tpBlur);
    Trigger("actEffectApply");
    EXPECT_EQ(History(), (std::vector<std::string>{"Blur,x1,i10,i0"}));
    EXPECT_TRUE(Pending());
    EXPECT_EQ(Status(), "Effect applied.");
    EXPECT_TRUE(Enabled("actEffectAccept") && Enabled("actEffectCompare") &&
                Enabled("actEffectUndo"));
    EXPECT_TRUE(Enabled("actFileRevert"));
    EXPECT_EQ(Preview(), Rendered(*wnd->WorkImage()->Image()));

    // Applying again with other settings replaces the pending result.
    wnd->findChild<QSlider*>("tbBlurStrength")->setValue(3);
    Trigger("actEffectApply");
    EXPECT_EQ(History(), (std::vector<std::string>{"Blur,x1,i3,i0"}));

    Trigger("actEffectCompare"); // flashes the image before, then shows the result again
    EXPECT_EQ(Preview(), Rendered(*wnd->WorkImage()->Image()));
    EXPECT_FALSE(wnd->findChild<QPushButton*>("btnCompare")->isDown());

    Trigger("actEffectUndo");
    EXPECT_FALSE(Pending());
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *original));
    EXPECT_EQ(Status(), "Effect undone.");
    EXPECT_FALSE(Enabled("actEffectUndo"));

    // Accept keeps the line; the same line again raises its repeat count.
    ChooseOther("Negative");
    Trigger("actEffectApply");
    Trigger("actEffectAccept");
    EXPECT_EQ(Status(), "Effect accepted.");
    Trigger("actEffectApply");
    EXPECT_EQ(History(), (std::vector<std::string>{"Negative,x2"}));
    EXPECT_EQ(Status(), "Effect applied.");
}

// Alt with the underlined letter of Apply, Accept and Compare runs their commands; the buttons
// show the letters but leave the keys to the commands (two shortcuts for one key would
// cancel each other out).
TEST_F(MainWindowTest, AltKeysRunTheApplyCycle) {
    Open(MakeImage("a.bmp", 40, 30));
    const auto original = CopyOf(*wnd->WorkImage()->Image());
    SelectTab(tpBlur);
    auto alt = [&](Qt::Key key) {
        QTest::keyClick(wnd.get(), key, Qt::AltModifier);
        Update();
    };
    alt(Qt::Key_A);
    EXPECT_TRUE(Pending());
    EXPECT_EQ(History(), (std::vector<std::string>{"Blur,x1,i10,i0"}));
    EXPECT_EQ(Status(), "Effect applied.");
    alt(Qt::Key_C); // the flash of the image before ends by clearing the status line
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Preview(), Rendered(*wnd->WorkImage()->Image()));
    alt(Qt::Key_Z);
    EXPECT_FALSE(Pending());
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *original));
    alt(Qt::Key_A);
    alt(Qt::Key_E);
    EXPECT_FALSE(Pending());
    EXPECT_EQ(Status(), "Effect accepted.");
    EXPECT_EQ(History(), (std::vector<std::string>{"Blur,x1,i10,i0"}));
    for (const char* name : {"btnApply", "btnAccept", "btnCompare"})
        EXPECT_TRUE(wnd->findChild<QPushButton*>(name)->shortcut().isEmpty()) << name;
}

TEST_F(MainWindowTest, NeutralAdjustAppliesNothing) {
    Open(MakeImage("a.bmp", 20, 20));
    SelectTab(tpAdjust);
    Trigger("actEffectApply");
    EXPECT_EQ(Status(), "No effect was applied.");
    EXPECT_FALSE(Pending());
    EXPECT_TRUE(History().empty());
    EXPECT_FALSE(Enabled("actEffectAccept"));
}

TEST_F(MainWindowTest, ConfirmApplyAsksBeforeAnotherTabsEffect) {
    Open(MakeImage("a.bmp", 24, 24));
    const auto original = CopyOf(*wnd->WorkImage()->Image());
    MainSettings().ConfirmApply = true;
    struct Case {
        tAnswer answer;
        std::vector<std::string> history;
        bool softenApplied;
    } cases[] = {
        {tAnswer::Cancel, {"Blur,x1,i10,i0"}, false},
        {tAnswer::No, {"SoftenA,x1,i10,d1,i0,i0"}, true},
        {tAnswer::Yes, {"Blur,x1,i10,i0", "SoftenA,x1,i10,d1,i0,i0"}, true},
    };
    for (const Case& c : cases) {
        Open(MakeImage("a.bmp", 24, 24));
        SelectTab(tpBlur);
        Trigger("actEffectApply");
        SelectTab(tpSoften);
        questions.clear();
        answer = c.answer;
        Trigger("actEffectApply");
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].startsWith("Changes must be accepted or rejected at this time."));
        EXPECT_EQ(History(), c.history);
        EXPECT_TRUE(Pending());
    }
    // Without the preference the pending blur is rejected silently.
    MainSettings().ConfirmApply = false;
    Open(MakeImage("a.bmp", 24, 24));
    SelectTab(tpBlur);
    Trigger("actEffectApply");
    SelectTab(tpSoften);
    questions.clear();
    Trigger("actEffectApply");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(History(), (std::vector<std::string>{"SoftenA,x1,i10,d1,i0,i0"}));
    (void)original;
}

TEST_F(MainWindowTest, ChangingToBlendWithAPendingEffectAsks) {
    Open(MakeImage("a.bmp", 24, 24));
    SelectTab(tpBlur);
    Trigger("actEffectApply");
    answer = tAnswer::Cancel;
    wnd->PageControl()->setCurrentIndex(tpStock);
    EXPECT_EQ(wnd->PageControl()->currentIndex(), tpBlur);
    EXPECT_TRUE(Pending());
    answer = tAnswer::Yes;
    wnd->PageControl()->setCurrentIndex(tpStock);
    EXPECT_EQ(wnd->PageControl()->currentIndex(), tpStock);
    EXPECT_FALSE(Pending());
    EXPECT_EQ(History(), (std::vector<std::string>{"Blur,x1,i10,i0"}));
}

TEST_F(MainWindowTest, SaveAsAcceptsFlattensAndWritesByExtension) {
    Open(MakeImage("a.bmp", 32, 16));
    SelectTab(tpBlur);
    Trigger("actEffectApply");
    const QString jpg = QString::fromStdString(root + "out.JPG");
    answer = tAnswer::No;
    wnd->SaveImageFile(jpg, true);
    EXPECT_FALSE(fs::exists(jpg.toStdString()));
    EXPECT_TRUE(Pending());

    answer = tAnswer::Yes;
    wnd->SaveImageFile(jpg, true);
    Update();
    EXPECT_EQ(ReadFileBytes(jpg.toStdString()).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_FALSE(Pending());
    EXPECT_TRUE(History().empty());
    EXPECT_FALSE(Enabled("actFileRevert"));
    EXPECT_FALSE(Enabled("actEffectHistory"));
    EXPECT_EQ(StockCount(), 0);
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - out.JPG (32x16)");
    EXPECT_EQ(Status(), "Saved out.JPG");

    const QString bmp = QString::fromStdString(root + "copy.bmp");
    wnd->SaveImageFile(bmp, true);
    EXPECT_EQ(ReadFileBytes(bmp.toStdString()).substr(0, 2), "BM");

    // A failed save logs the error with the file's name and leaves the image open.
    wnd->SaveImageFile(QString::fromStdString(root + "missing/dir/x.jpg"), true);
    ASSERT_GT(ErrorLog().Count(), 0);
    EXPECT_EQ(ErrorLog().Get(ErrorLog().Count())->Text,
              "Error saving file " + root + "missing/dir/x.jpg");
    EXPECT_TRUE(ErrorOccurred());
    EXPECT_TRUE(wnd->HasImage());
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - copy.bmp (32x16)");
}

// A file that cannot be opened is reported, and the image that was open stays as it was: its
// values, history, pending effect, stock and caption.
TEST_F(MainWindowTest, FailedOpenIsReportedAndKeepsTheOpenImage) {
    const std::string good = MakeImage("good.jpg", 64, 48);
    const std::string bytes = ReadFileBytes(good);
    std::ofstream(root + "truncated.jpg", std::ios::binary)
        << bytes.substr(0, 150); // cut inside the headers
    std::ofstream(root + "bad.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0 not really";
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {MakeImage("narrow.bmp", 3, 500), "Image too small"},
        {MakeImage("low.bmp", 500, 3), "Image too small"},
        {root + "bad.jpg", "Error loading file " + root + "bad.jpg"},
        {root + "truncated.jpg", "Error loading file " + root + "truncated.jpg"},
    };
    for (const Case& c : cases) {
        ClearStock();
        Open(MakeImage("ok.bmp", 12, 10));
        ChooseOther("Negative");
        Trigger("actEffectApply");
        Trigger("actEffectAccept");
        ASSERT_TRUE(wnd->RunLine("SaveToStock,x1"));
        SelectTab(tpBlur);
        Trigger("actEffectApply");
        const auto values = CopyOf(*wnd->WorkImage()->Image());
        const auto history = History();
        try {
            wnd->ProcessParam(QString::fromStdString(c.path));
        } catch (const std::exception& e) {
            EXPECT_TRUE(IsAbort(e)) << e.what();
        }
        ASSERT_TRUE(wnd->HasImage()) << c.path;
        EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *values)) << c.path;
        EXPECT_EQ(History(), history) << c.path;
        EXPECT_TRUE(Pending()) << c.path;
        EXPECT_EQ(StockCount(), 1) << c.path;
        EXPECT_EQ(wnd->windowTitle(), "Lumenade - ok.bmp (12x10)");
        EXPECT_EQ(Preview(), Rendered(*wnd->WorkImage()->Image()));
        ASSERT_GT(ErrorLog().Count(), 0);
        EXPECT_EQ(ErrorLog().Get(ErrorLog().Count())->Text, c.error);
        EXPECT_TRUE(ErrorOccurred());
        // Reject still returns to the image before the pending effect.
        Trigger("actEffectUndo");
        EXPECT_EQ(History(), (std::vector<std::string>{"Negative,x1", "SaveToStock,x1"}));
        Trigger("actEffectUndo");
    }
    Open(MakeImage("tiny.bmp", 4, 4));
    EXPECT_EQ(Status(), "Loaded tiny.bmp (4x4)");
    EXPECT_EQ(StockCount(), 0);
}

TEST_F(MainWindowTest, DropsOpenTheFirstExistingFile) {
    fs::create_directories(root + "folder");
    const std::string second = MakeImage("second.bmp", 12, 10);
    const std::string third = MakeImage("third.bmp", 14, 10);
    wnd->OpenDroppedFiles({QUrl::fromLocalFile(QString::fromStdString(root + "folder")),
                           QUrl::fromLocalFile(QString::fromStdString(second)),
                           QUrl::fromLocalFile(QString::fromStdString(third))});
    ASSERT_TRUE(wnd->HasImage());
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - second.bmp (12x10)");

    // A dropped file that cannot be opened is reported in the log and goes no further.
    std::ofstream(root + "broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\nbroken";
    wnd->OpenDroppedFiles({QUrl::fromLocalFile(QString::fromStdString(root + "broken.png"))});
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - second.bmp (12x10)");
    EXPECT_TRUE(ErrorOccurred());
    wnd->OpenDroppedFiles({QUrl::fromLocalFile(QString::fromStdString(second))});

    // A folder alone, or a path that is gone, opens nothing.
    wnd->ProcessParam(QString::fromStdString(root + "folder"));
    wnd->ProcessParam(QString::fromStdString(root + "gone.bmp"));
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - second.bmp (12x10)");
}

TEST_F(MainWindowTest, ModifiedImageQuestions) {
    Open(MakeImage("a.bmp", 10, 10));
    MainSettings().ConfirmIfModified = true;
    ChooseOther("Negative");
    Trigger("actEffectApply"); // a pending effect counts as modified
    answer = tAnswer::No;
    questions.clear();
    Trigger("actFileClose");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Modifications to the image will be lost. Do you want to continue?");
    EXPECT_TRUE(wnd->HasImage());
    EXPECT_FALSE(wnd->ConfirmExit());
    answer = tAnswer::Yes;
    EXPECT_TRUE(wnd->ConfirmExit());
    Trigger("actFileClose");
    EXPECT_FALSE(wnd->HasImage());
    EXPECT_EQ(StockCount(), 0);
}

TEST_F(MainWindowTest, RevertOpensTheFileAgain) {
    const std::string path = MakeImage("r.bmp", 16, 16);
    Open(path);
    const auto original = CopyOf(*wnd->WorkImage()->Image());
    ChooseOther("Negative");
    Trigger("actEffectApply");
    Trigger("actEffectAccept");
    Trigger("actFileRevert");
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *original));
    EXPECT_EQ(Status(), "Reverted to r.bmp");
}

TEST_F(MainWindowTest, UncaughtErrorsShowInTheStatusBar) {
    uint32_t now = StatusNow() + 10000; // later than anything shown so far
    SetStatusTickSource([&] { return now; });
    const std::runtime_error boom("Something broke");
    wnd->HandleUncaught(&boom);
    now += 600; // the status line refreshes at most twice a second
    StatusTick();
    EXPECT_EQ(Status(), "Something broke");
    now += 14000;
    StatusTick();
    EXPECT_EQ(Status(), "Something broke"); // still within its 15 seconds
    now += 1500;
    StatusTick();
    EXPECT_EQ(Status(), " Lumenade 1.0");
    SetStatusTickSource(nullptr);
    const EAbort marker;
    ShowStatus("before", 5000);
    wnd->HandleUncaught(&marker);
    EXPECT_EQ(Status(), "before");
}

TEST_F(MainWindowTest, EscapeOnlySetsTheFlag) {
    Open(MakeImage("a.bmp", 8, 8));
    wnd->SetEscapePressed(false);
    QTest::keyClick(wnd->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(wnd->EscapePressed());
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_TRUE(wnd->HasImage());
}

TEST_F(MainWindowTest, PreviewKeepsALargePhotoSmall) {
    const std::string path = MakeImage("wide.bmp", 3000, 200);
    Open(path);
    auto* preview = wnd->findChild<TPreviewWidget*>();
    EXPECT_EQ(preview->SourceSize(), QSize(3000, 200));
    EXPECT_LE(preview->Image().width(), TPreviewWidget::kMaxDisplaySide);
    // The picture keeps its aspect ratio, fills the width inside the border and is centred.
    const QRect area = preview->contentsRect();
    const QRect r = preview->ImageRect();
    EXPECT_EQ(r.width(), area.width());
    EXPECT_NEAR(r.height(), area.width() / 15.0, 1.0);
    EXPECT_EQ(r.left(), area.left());
    EXPECT_NEAR(r.center().y(), area.center().y(), 1);
}

// Pictures smaller than the preview are shown at 100 %, centred; larger ones are reduced to
// fit; the picture always lies inside the preview's border.
TEST_F(MainWindowTest, PreviewFitsWithoutEnlargingAndCentres) {
    auto* preview = wnd->findChild<TPreviewWidget*>();
    for (QSize size : {QSize(4, 4), QSize(600, 400), QSize(400, 2000), QSize(2000, 400)}) {
        Open(MakeImage("p.bmp", size.width(), size.height()));
        QApplication::processEvents();
        const QRect area = preview->contentsRect();
        ASSERT_LT(area.width(), 2000);
        const QRect r = preview->ImageRect();
        EXPECT_TRUE(area.contains(r)) << size.width() << "x" << size.height();
        if (size.width() <= area.width() && size.height() <= area.height()) {
            EXPECT_EQ(r.size(), size);
        } else {
            EXPECT_TRUE(r.width() == area.width() || r.height() == area.height());
            EXPECT_NEAR(double(r.width()) / r.height(), double(size.width()) / size.height(), 0.02);
        }
        EXPECT_LE(std::abs(r.center().x() - area.center().x()), 1);
        EXPECT_LE(std::abs(r.center().y() - area.center().y()), 1);
        // What is painted there is the picture, pixel for pixel at 100 %.
        if (r.size() == size) {
            const QImage shown =
                preview->grab().toImage().copy(r).convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(shown, Preview());
        }
    }
}

// With no image open the window shows a hint instead of a plain grey area.
TEST_F(MainWindowTest, EmptyWindowShowsAHint) {
    auto* hint = wnd->findChild<QLabel*>("EmptyHint");
    ASSERT_NE(hint, nullptr);
    Update();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "Open a photo with Ctrl+O or drop one here");
    Open(MakeImage("a.bmp", 8, 8));
    Update();
    EXPECT_FALSE(hint->isVisible());
    wnd->CloseImage(false);
    Update();
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(MainWindowTest, TabCaptionsWrapIntoRowsAndFollowTheTabs) {
    Open(MakeImage("a.bmp", 8, 8));
    auto* rows = wnd->findChild<TTabRows*>("TabRows");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Button(tpBlur)->text(), "Blur");
    EXPECT_EQ(rows->Button(tpAdjust)->text(), "Adjust");
    rows->Button(tpBlur)->click();
    EXPECT_EQ(wnd->PageControl()->currentIndex(), tpBlur);
    wnd->PageControl()->setCurrentIndex(tpSketch);
    EXPECT_TRUE(rows->Button(tpSketch)->isChecked());
    // All ten captions fit in the panel on more than one row.
    EXPECT_GT(rows->height(), rows->Button(tpBlur)->height() * 2);
    for (int i = 0; i < tpCount; ++i)
        EXPECT_LE(rows->Button(i)->geometry().right(), rows->width()) << i;

    wnd->SetShowOnlyPresetsTab(true);
    EXPECT_EQ(wnd->PageControl()->currentIndex(), tpPresets);
    for (int i = 0; i < tpPresets; ++i) EXPECT_TRUE(rows->Button(i)->isHidden()) << i;
    EXPECT_FALSE(rows->Button(tpPresets)->isHidden());
    wnd->SetShowOnlyPresetsTab(false);
    EXPECT_FALSE(rows->Button(tpAdjust)->isHidden());
}

TEST_F(MainWindowTest, DraggedOutCopyHoldsTheCurrentResult) {
    struct Case {
        const char* name;
        const char* copy;
    } cases[] = {{"beach.jpg", "beach_fx.jpg"},
                 {"/pics/beach.png", "beach_fx.png"},
                 {"notes", "notes_fx"},
                 {"a.b.bmp", "a.b_fx.bmp"}};
    for (const Case& c : cases) EXPECT_EQ(TMainWnd::DragOutName(c.name), c.copy) << c.name;

    Open(MakeImage("beach.bmp", 16, 12));
    ChooseOther("Negative");
    Trigger("actEffectApply");
    const QString path = wnd->WriteDragOutCopy();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith("/beach_fx.bmp"));
    EXPECT_TRUE(path.startsWith(QString::fromStdString(TempFolder())));
    // The copy holds the pending result; the effect stays pending and the history unchanged.
    tWorkImage copy;
    copy.LoadFromFile(path.toStdString());
    tBitmap24 expected, written;
    wnd->WorkImage()->DrawTo(expected);
    copy.DrawTo(written);
    EXPECT_EQ(std::memcmp(expected.Data(), written.Data(), expected.ByteCount()), 0);
    EXPECT_TRUE(Pending());
    EXPECT_EQ(History(), (std::vector<std::string>{"Negative,x1"}));
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - beach.bmp (16x12)");
}

// Keys reach the window first and then pass through the focused control and its parents:
// whatever holds the focus, one F1 opens the help once, and Escape sets the flag.
TEST_F(MainWindowTest, F1OpensTheHelpOnceWhereverTheFocusIs) {
    Open(MakeImage("a.bmp", 40, 30));
    SetHelpMode(hmOnline);
    wnd->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd.get()));
    const struct {
        int tab;
        const char* name;
    } targets[] = {{tpBlur, "btnApply"},
                   {tpPresets, "PresetTree"},
                   {tpBlur, "tbBlurStrength"},
                   {tpBlur, "MainImage"},
                   {tpOther, "lvSpecial"}};
    for (const auto& t : targets) {
        SelectTab(t.tab);
        auto* target = wnd->findChild<QWidget*>(t.name);
        ASSERT_NE(target, nullptr) << t.name;
        target->setFocusPolicy(std::max(target->focusPolicy(), Qt::ClickFocus));
        target->setFocus(Qt::OtherFocusReason);
        openedUrls.clear();
        QTest::keyClick(wnd->windowHandle(), Qt::Key_F1);
        EXPECT_EQ(openedUrls.size(), 1u) << t.name;
        wnd->SetEscapePressed(false);
        QTest::keyClick(wnd->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(wnd->EscapePressed()) << t.name;
    }
    SetHelpMode(hmHelpFile);
}

// Within one view (the window with one tab showing) no two controls share an underlined letter: two
// owners of one Alt key would only pass the focus between them and neither would run. The menu
// titles count too.
TEST_F(MainWindowTest, NoTwoVisibleControlsShareAnUnderlinedLetter) {
    Open(MakeImage("a.bmp", 40, 30));
    ASSERT_TRUE(wnd->RunLine("SaveToStock,x1")); // the Blend tab shows its stock commands
    auto mnemonic = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '&') continue;
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return text[i + 1].toUpper();
        }
        return {};
    };
    for (int tab = 0; tab < tpCount; ++tab) {
        wnd->PageControl()->setCurrentIndex(tab);
        QApplication::processEvents();
        Update();
        std::map<QChar, QStringList> owners;
        for (QAction* menu : wnd->menuBar()->actions())
            if (QChar m = mnemonic(menu->text()); !m.isNull()) owners[m] << menu->text();
        for (QWidget* w : wnd->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                text = g->title();
            else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
                text = l->text();
            if (QChar m = mnemonic(text); !m.isNull()) owners[m] << text;
        }
        for (const auto& [letter, texts] : owners)
            EXPECT_EQ(texts.size(), 1) << "tab " << tab << ", Alt+" << QString(letter).toStdString()
                                       << ": " << texts.join(" | ").toStdString();
    }
}

// Compare held down with any mouse button shows the image before the effect until release,
// without the 300 ms flash; Space on the focused button runs the command (the flash, which
// ends by clearing the status line) also while the pointer rests on the button.
TEST_F(MainWindowTest, CompareHeldWithAnyButtonAndBySpace) {
    Open(MakeImage("a.bmp", 40, 30));
    const QImage before = Preview();
    SelectTab(tpBlur);
    Trigger("actEffectApply");
    const QImage after = Preview();
    ASSERT_NE(before, after);
    auto* compare = wnd->findChild<QPushButton*>("btnCompare");
    ASSERT_TRUE(compare->isEnabled());
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        ShowStatus("Effect applied.", 100000);
        QTest::mousePress(compare, button);
        EXPECT_EQ(Preview(), before) << button;
        EXPECT_TRUE(compare->isDown()) << button;
        QTest::mouseRelease(compare, button);
        EXPECT_EQ(Preview(), after) << button;
        EXPECT_FALSE(compare->isDown()) << button;
        EXPECT_EQ(Status(), "Effect applied.") << "no flash after a held compare";
    }
    QTest::mouseMove(compare);
    compare->setFocus(Qt::TabFocusReason);
    ShowStatus("Effect applied.", 100000);
    QTest::keyClick(compare, Qt::Key_Space);
    EXPECT_EQ(Status(), "") << "the command ran";
    EXPECT_EQ(Preview(), after);
    EXPECT_FALSE(compare->isDown());
}

// A recent file whose name holds "&" shows it as itself; the newest file is item 1.
TEST_F(MainWindowTest, RecentFileNamesShowAmpersandsAndKeepTheirFileName) {
    const std::string path = MakeImage("cats & dogs.bmp", 8, 8);
    wnd->ProcessParam(QString::fromStdString(path));
    QAction* first = nullptr;
    for (int i = 1; i <= 8; ++i)
        if (QAction* a = wnd->findChild<QAction*>(QString("miRecent%1").arg(i));
            a->isVisible() && a->text().startsWith("&1 "))
            first = a;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->text().endsWith("/cats && dogs.bmp")) << first->text().toStdString();
}

// The open and save dialogs start in the stored folder, else in the user's pictures folder
// (else home): never in the program's folder beside the installed sample image.
TEST_F(MainWindowTest, FileDialogsStartInThePicturesFolderUntilAFolderIsStored) {
    const QString home = QString::fromStdString(root + "home");
    SetEnv("XDG_CONFIG_HOME", root + "home/.config");
    EXPECT_EQ(TMainWnd::DialogFolder(""), home);
    fs::create_directories(root + "home/Pictures");
    EXPECT_EQ(TMainWnd::DialogFolder(""), home + "/Pictures");
    // A pictures folder named in the user's XDG folder settings wins.
    fs::create_directories(root + "home/Bilder");
    WriteFile(root + "home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(TMainWnd::DialogFolder(""), home + "/Bilder");
    EXPECT_EQ(TMainWnd::DialogFolder("/somewhere/stored"), "/somewhere/stored");
    // The program's own folder is what the settings hold until the user chooses one.
    EXPECT_EQ(TMainWnd::DialogFolder(QString::fromStdString(AppFolder())), home + "/Bilder");
}

// In every skin, every button of every tab has room for its whole caption: the style's
// contents area of the button is at least as wide as the text.
TEST_F(MainWindowTest, ButtonCaptionsAreNeverCutInAnySkin) {
    std::filesystem::copy(LUMENADE_DATA "/skins", app + "skins",
                          std::filesystem::copy_options::recursive);
    Open(MakeImage("a.bmp", 40, 30));
    ASSERT_TRUE(wnd->RunLine("SaveToStock,x1")); // the Blend tab shows its stock commands
    for (const char* skin : {kDefaultSkinName, "Daylight", "Midnight"}) {
        wnd->SetSkinsEnabled(true);
        wnd->SetSkinName(skin);
        for (int tab = 0; tab < tpCount; ++tab) {
            SelectTab(tab);
            QApplication::processEvents();
            for (auto* b : wnd->findChildren<QPushButton*>()) {
                if (!b->isVisible() || b->text().isEmpty()) continue;
                QStyleOptionButton option;
                option.initFrom(b);
                option.text = b->text();
                const QRect room =
                    b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
                QString text = b->text();
                text.remove('&');
                EXPECT_GE(room.width(), b->fontMetrics().horizontalAdvance(text))
                    << skin << ", tab " << tab << ": " << b->objectName().toStdString() << " \""
                    << text.toStdString() << "\"";
            }
        }
    }
    wnd->SetSkinsEnabled(false);
}
