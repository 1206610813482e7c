// Skins, the pending look of the "Preview:" header, the magnifier and the placing of dialogs.
#include "DialogsSandbox.h"

#include "DialogLaunchers.h"
#include "Magnifier.h"
#include "Skins.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>

namespace lmd::test {
namespace {

// The position is the owner's corner plus half the size difference, using integer division. For
// example, 100 + (851 - 327) / 2 gives 362, and 50 + (660 - 325) / 2 gives 50 + 167, which is 217.
// Only a negative result is clamped, to 0. In the last case the top of 667 is kept even though it
// lies below the owner's top.
TEST(CenterOverOwner, HalvesTheSizeDifferenceTruncatingTowardZeroAndKeepsOnScreen) {
    struct tCase {
        QRect owner;
        QSize dialog;
        QPoint place;
    };
    const tCase cases[] = {
        {{100, 50, 851, 660}, {327, 325}, {362, 217}},
        {{0, 0, 851, 660}, {460, 360}, {195, 150}},
        // A dialog wider than its owner: -127 / 2 is -63, not -64.
        {{100, 100, 200, 200}, {327, 325}, {37, 38}},
        // A negative left or top becomes 0.
        {{10, 10, 200, 200}, {327, 325}, {0, 0}},
        {{-400, -300, 851, 660}, {327, 325}, {0, 0}},
        {{-100, 500, 851, 660}, {327, 325}, {162, 667}},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(CenteredPosition(c.owner, c.dialog), c.place)
            << c.owner.x() << "," << c.owner.y() << " " << c.dialog.width();
}

TEST(CenterOverOwner, MovesTheDialogOverTheOwnersWindow) {
    QWidget owner;
    owner.setGeometry(120, 90, 800, 600);
    // The owner argument may be any widget inside the window. The position is taken from that
    // widget's top-level window.
    auto* child = new QWidget(&owner); // any widget of the window names it
    QWidget dialog;
    dialog.resize(300, 200);
    CenterOverOwner(child, &dialog);
    EXPECT_EQ(dialog.pos(), CenteredPosition(owner.frameGeometry(), QSize(300, 200)));
    // With no owner the dialog keeps the place it was given before.
    CenterOverOwner(nullptr, &dialog); // no owner: stays
    EXPECT_EQ(dialog.pos(), CenteredPosition(owner.frameGeometry(), QSize(300, 200)));
    // Once shown, the owner's and the dialog's outer sizes count, frames included.
    owner.show();
    dialog.show();
    CenterOverOwner(child, &dialog);
    // After showing, both frame geometries include the window frames, so the expected position is
    // recomputed from the dialog's frame size and not from 300 by 200.
    EXPECT_EQ(dialog.pos(), CenteredPosition(owner.frameGeometry(), dialog.frameGeometry().size()));
}

class SkinsTest : public DialogsTest {
protected:
    // Skins change the style sheet and palette of the whole application, so each test restores the
    // platform look to keep later tests independent.
    void TearDown() override {
        ApplySkin("", false); // back to the platform's look for the other tests
        DialogsTest::TearDown();
    }
    static QColor WindowColour() { return QApplication::palette().color(QPalette::Window); }
};

TEST_F(SkinsTest, NamesAreTheBuiltInSkinThenTheSkinFilesSorted) {
    // A file without the skin extension and a folder with it are both ignored. Only the two skin
    // files already in the sandbox's skins folder are listed, sorted after the built-in entry.
    WriteFile(app + "skins/readme.txt", "not a skin");
    std::filesystem::create_directories(app + "skins/Folder.asz");
    EXPECT_EQ(SkinNames(), (QStringList{"Default (internal)", "Daylight", "Midnight"}));
    std::filesystem::remove_all(app + "skins");
    EXPECT_EQ(SkinNames(), QStringList{"Default (internal)"});
}

TEST(SkinPalette, ReadsThePaletteLinesOfASheet) {
    // A role with no group yields two entries, one for Active and one for Inactive.
    // "Disabled:Text" yields one entry. An unknown role and a five-digit colour are skipped, and
    // CSS outside the palette lines is ignored, which leaves three entries.
    const tSkinPalette colours = SkinPaletteFromSheet("/* @palette Window #102030\n"
                                                      "   @palette Disabled:Text #777777\n"
                                                      "   @palette Nonsense #112233\n"
                                                      "   @palette Base #12345\n */\n"
                                                      "QWidget { color: red; }");
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0].Group, QPalette::Active);
    EXPECT_EQ(colours[1].Group, QPalette::Inactive);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(colours[static_cast<size_t>(i)].Role, QPalette::Window);
        EXPECT_EQ(colours[static_cast<size_t>(i)].Colour, QColor(0x10, 0x20, 0x30));
    }
    EXPECT_EQ(colours[2].Group, QPalette::Disabled);
    EXPECT_EQ(colours[2].Role, QPalette::Text);
    EXPECT_EQ(colours[2].Colour, QColor(0x77, 0x77, 0x77));
}

TEST(SkinPalette, ShippedSkinsDeclareTheMainRolesAndOneIsDark) {
    // The shipped skin files are checked directly, not the sandbox copies.
    const QDir dir(LUMENADE_DATA "/skins");
    const QStringList files = dir.entryList({"*.asz"}, QDir::Files);
    ASSERT_GE(files.size(), 2);
    int dark = 0, light = 0;
    for (const QString& file : files) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromUtf8(f.readAll());
        QPalette palette;
        for (const tSkinColour& c : SkinPaletteFromSheet(sheet))
            palette.setColor(c.Group, c.Role, c.Colour);
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base,
                                         QPalette::Text, QPalette::Button, QPalette::ButtonText,
                                         QPalette::Highlight, QPalette::HighlightedText})
            EXPECT_TRUE(palette.isBrushSet(QPalette::Active, role))
                << file.toStdString() << " role " << role;
        // A skin counts as dark when its window lightness is under 100. Its text must differ from
        // the window by more than 120; for example, a window of 40 and text of 200 differ by 160
        // and pass.
        const int window = palette.color(QPalette::Window).lightness();
        const int text = palette.color(QPalette::WindowText).lightness();
        EXPECT_GT(std::abs(window - text), 120) << file.toStdString() << ": text must stand out";
        (window < 100 ? dark : light) += 1;
    }
    EXPECT_GE(dark, 1);
    EXPECT_GE(light, 1);
}

TEST_F(SkinsTest, SkinDefaultAndOffEachSetStyleSheetAndPalette) {
    ApplySkin("", false);
    // The platform's style is recorded before any skin, so that turning skinning off can be
    // compared against it.
    const QString platformStyle = QApplication::style()->name();

    ApplySkin("Midnight", true);
    EXPECT_TRUE(qApp->styleSheet().contains("PreviewHeader"));
    EXPECT_EQ(WindowColour(), QColor(0x2b, 0x2e, 0x34));

    // The built-in skin uses the Fusion style with no sheet and Fusion's standard palette.
    ApplySkin("Default (internal)", true);
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(WindowColour(), QApplication::style()->standardPalette().color(QPalette::Window));

    ApplySkin("Daylight", true);
    EXPECT_EQ(WindowColour(), QColor(0xee, 0xf2, 0xf7));
    // An unknown name gives the same result as the built-in skin and raises no error.
    ApplySkin("No such skin", true); // falls back to the built-in look
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(WindowColour(), QApplication::style()->standardPalette().color(QPalette::Window));

    // Disabling overrides the skin name that is passed in.
    ApplySkin("Midnight", false); // skinning off: the platform's style, no sheet
    EXPECT_EQ(QApplication::style()->name(), platformStyle);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_NE(WindowColour(), QColor(0x2b, 0x2e, 0x34));
}

TEST_F(SkinsTest, PendingLookSinksTheHeaderAndTheSkinColoursIt) {
    ApplySkin("Midnight", true);
    QLabel header("Preview:");
    header.setObjectName("PreviewHeader");
    header.setFrameShape(QFrame::Panel);
    header.resize(200, 21);
    // The pending state switches the frame shadow and sets a dynamic "pending" property. The
    // skin's sheet selects on that property, which is why the pixel at the label's middle changes
    // colour.
    SetPendingLook(&header, false);
    EXPECT_EQ(header.frameShadow(), QFrame::Raised);
    const QColor idle = header.grab().toImage().pixelColor(100, 10);
    SetPendingLook(&header, true);
    EXPECT_EQ(header.frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(header.property("pending").toBool());
    const QColor pending = header.grab().toImage().pixelColor(100, 10);
    EXPECT_NE(idle, pending);
    SetPendingLook(&header, false);
    // Clearing the state must restore exactly the idle colour.
    EXPECT_EQ(header.grab().toImage().pixelColor(100, 10), idle);
    // A null header is ignored.
    SetPendingLook(nullptr, true); // nothing to mark
}

TEST(Magnifier, FramelessOnTopFollowsThePointerAndClosesItself) {
    QWidget owner;
    owner.setGeometry(50, 50, 851, 660);
    owner.show();
    TMagnifier magnifier(&owner);
    EXPECT_TRUE(magnifier.isWindow());
    EXPECT_TRUE(magnifier.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(magnifier.windowFlags() & Qt::WindowStaysOnTopHint);
    QSignalSpy closed(&magnifier, &TMagnifier::closedByUser);

    magnifier.ShowAtDefaultPlace();
    EXPECT_TRUE(magnifier.isVisible());
    if (QScreen* screen = owner.screen()) {
        EXPECT_TRUE(screen->availableGeometry().contains(magnifier.frameGeometry()));
    }
    // Waiting lets the capture timer run, so a failing screen grab would show up here.
    QTest::qWait(120); // a few timer ticks: taking pictures must not fail here
    // Zoom is clamped to the range 2 to 8, so 1 becomes 2 and 20 becomes 8.
    magnifier.SetZoom(1);
    EXPECT_EQ(magnifier.Zoom(), 2);
    magnifier.SetZoom(20);
    EXPECT_EQ(magnifier.Zoom(), 8);
    magnifier.SetZoom(4);
    // The picture, when the platform gives one, fills the view with whole enlarged pixels.
    if (!magnifier.View().isNull()) {
        // Both 240 and 180 divide by the zoom of 4, so the view holds only whole enlarged pixels.
        EXPECT_EQ(magnifier.View().size(), QSize(240, 180));
    }

    // Escape hides the magnifier and emits closedByUser. The close button does the same.
    QTest::keyClick(&magnifier, Qt::Key_Escape);
    EXPECT_FALSE(magnifier.isVisible());
    EXPECT_EQ(closed.count(), 1);

    // Reopening after Escape shows that closing only hides the widget, so the same object shows
    // again.
    magnifier.ShowAtDefaultPlace();
    EXPECT_TRUE(magnifier.isVisible());
    auto* close = magnifier.findChild<QToolButton*>("btnMagnifierClose");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(magnifier.isVisible());
    EXPECT_EQ(closed.count(), 2);
}

} // namespace
} // namespace lmd::test
