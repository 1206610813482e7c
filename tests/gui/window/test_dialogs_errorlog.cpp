// " Error Log": cell texts and images, the copy text and the clipboard, Clear & Close, and the
// size and column widths kept in the local settings file.
#include "DialogsSandbox.h"

#include "DialogLaunchers.h"
#include "dlgErrorLog.h"

#include "services/IniFile.h"
#include "services/Settings.h"

#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>

namespace lmd::test {
namespace {

// The clear callback counts its calls, which lets Clear & Close be checked to notify exactly once.
class ErrorLogTest : public DialogsTest {
protected:
    int cleared = 0;
    void SetUp() override {
        DialogsTest::SetUp();
        ErrorLogInit([this] { ++cleared; }, nullptr);
    }
    // LogError throws EAbort after logging, and catching it lets a test log errors and carry on.
    static void Error(int code, const std::string& text) {
        try {
            LogError(code, text);
        } catch (const EAbort&) {}
    }
    // Positions are 1-based, the first entry being position 1, as the row table shows.
    static QString Cell(int position, int column) {
        return ErrorLogCellText(ErrorLog(), position, column);
    }
};

TEST_F(ErrorLogTest, CellTextsForOrdinaryTextOnlyAndSummaryEntries) {
    LogWarning(7, "line one\r\nline two");
    LogWarning(-1, "The description itself");
    Error(12, "bell\a tab\t end");
    // The log ends with 3 distinct entries, plus 4 of the repeats, plus one summary entry for the
    // remaining 3, giving 3 + 4 + 1 = 8.
    for (int i = 0; i < 7; ++i) LogWarning(1000, "repeated"); // 4 entries and a summary of 3
    ASSERT_EQ(ErrorLog().Count(), 8);

    struct tRow {
        int position;
        const char* number;
        const char* description;
        const char* info;
    };
    // Code -1 makes the text itself the description and leaves the info empty; "\r\n" becomes two
    // spaces, and the summary at position 8 counts the 3 repeats that were not logged.
    const tRow rows[] = {
        {1, "1", "Error 7.", "line one  line two"},       {2, "2", "The description itself", ""},
        {3, "3", "Error 12.", "bell  tab  end"},          {4, "4", "Error 1000.", "repeated"},
        {8, "8", "Error 1000.", "Occured 3 more times."},
    };
    for (const tRow& r : rows) {
        EXPECT_EQ(Cell(r.position, elcNumber), r.number) << r.position;
        EXPECT_EQ(Cell(r.position, elcDescription), r.description) << r.position;
        EXPECT_EQ(Cell(r.position, elcInfo), r.info) << r.position;
    }
    // Position 9 lies past the 8 entries and yields empty text.
    EXPECT_EQ(Cell(9, elcNumber), ""); // beyond the log
}

TEST(ErrorLogTexts, FlattenReplacesBellTabLineFeedAndReturnEachByOneSpace) {
    // Each of bell, tab, line feed and return maps to exactly one space, with no merging of
    // neighbours.
    EXPECT_EQ(FlattenControlChars("a\ab\tc\nd\re"), "a b c d e");
    EXPECT_EQ(FlattenControlChars("\r\n"), "  ");
    // Vertical tab and the Unicode line separator are left untouched.
    EXPECT_EQ(FlattenControlChars(QString("keep\x0B") + QChar(0x2028)),
              QString("keep\x0B") + QChar(0x2028));
}

TEST(ErrorLogTexts, KindsMapToInformationWarningAndErrorImages) {
    // Kinds 0 and 1 map to image 0, kinds 2 and 3 to image 1, kind 4 to image 2, and any other
    // kind to -1.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, -1}, {-1, -1}};
    for (auto [kind, image] : cases) EXPECT_EQ(ErrorLogImageIndex(kind), image) << kind;
}

TEST(ErrorLogTexts, ImagesAreSixteenPixelsWithTheirColours) {
    struct tCase {
        int index;
        QPoint sign;       // a pixel of the sign (letter, mark, cross)
        QColor signColour; // its colour
        QPoint ground;     // a pixel of the disc, triangle or square
        int hue;           // its hue
    };
    const tCase cases[] = {
        {0, {8, 10}, Qt::white, {3, 8}, 215}, // white i on a blue disc
        {1, {8, 7}, Qt::black, {3, 13}, 46},  // black ! on a yellow triangle
        {2, {8, 8}, Qt::white, {8, 2}, 0},    // white x on a red square
    };
    // The sign is checked by lightness within 60, and the ground by hue within 25 degrees on the
    // circle: a hue of 355 against 0 gives 355 % 360 = 355, then min(355, 5) = 5, which passes.
    for (const tCase& c : cases) {
        const QImage image = ErrorLogImage(c.index).pixmap(16, 16).toImage();
        ASSERT_EQ(image.size(), QSize(16, 16));
        EXPECT_TRUE(image.hasAlphaChannel());
        // The corner pixel must be mostly transparent, since each shape does not reach the image
        // border.
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 128) << c.index; // outside the shape
        const QColor sign = image.pixelColor(c.sign);
        EXPECT_LT(std::abs(sign.lightness() - c.signColour.lightness()), 60) << c.index;
        const QColor ground = image.pixelColor(c.ground);
        EXPECT_EQ(ground.alpha(), 255) << c.index;
        const int hueDistance = std::abs(ground.hsvHue() - c.hue) % 360;
        EXPECT_LT(std::min(hueDistance, 360 - hueDistance), 25) << c.index;
    }
    // Index 3 has no image and yields a null icon.
    EXPECT_TRUE(ErrorLogImage(3).isNull());
}

TEST_F(ErrorLogTest, CopyTextHasTheCaptionLineAndOneLinePerEntry) {
    // An empty log still gives the caption line; fields are separated by tabs and lines end in
    // CRLF.
    EXPECT_EQ(ErrorLogCopyText(ErrorLog()), "#\tDescription\tInfo\r\n");
    LogWarning(7, "first\nsecond");
    LogWarning(-1, "Only text");
    // An entry with empty info still ends its line with a tab.
    EXPECT_EQ(ErrorLogCopyText(ErrorLog()), "#\tDescription\tInfo\r\n"
                                            "1\tError 7.\tfirst second\r\n"
                                            "2\tOnly text\t\r\n");
}

TEST_F(ErrorLogTest, CopyPutsTheTextOnTheClipboardAndSaysSo) {
    LogWarning(7, "first");
    Error(1000, "second");
    TErrorLogDlg dlg;
    // The clipboard is preset so that the check proves btnCopyClick replaced its text.
    QGuiApplication::clipboard()->setText("old");
    dlg.btnCopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "#\tDescription\tInfo\r\n1\tError 7.\tfirst\r\n2\tError 1000.\tsecond\r\n");
    EXPECT_TRUE(StatusShown("Error Log copied to clipboard"));
}

TEST_F(ErrorLogTest, ModelShowsOneRowPerEntryWithTheImageInTheDescriptionColumn) {
    LogWarning(7, "warned");
    Error(8, "failed");
    // Model rows are 0-based while log positions are 1-based, so row 1 is the second entry.
    TErrorLogModel model(ErrorLog());
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  kErrorLogCaptions[c]);
    EXPECT_EQ(model.data(model.index(1, elcDescription), Qt::DisplayRole).toString(), "Error 8.");
    EXPECT_TRUE(model.data(model.index(0, elcNumber), Qt::DecorationRole).isNull());
    EXPECT_TRUE(model.data(model.index(0, elcInfo), Qt::DecorationRole).isNull());
    const QIcon warning =
        model.data(model.index(0, elcDescription), Qt::DecorationRole).value<QIcon>();
    const QIcon error =
        model.data(model.index(1, elcDescription), Qt::DecorationRole).value<QIcon>();
    // Icons are compared by their rendered 16-pixel images: the warning shows image 1 and the
    // error shows image 2.
    EXPECT_EQ(warning.pixmap(16).toImage(), ErrorLogImage(1).pixmap(16).toImage());
    EXPECT_EQ(error.pixmap(16).toImage(), ErrorLogImage(2).pixmap(16).toImage());
    // The "#" column has the button-face background.
    EXPECT_TRUE(model.data(model.index(0, elcNumber), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, elcInfo), Qt::BackgroundRole).isValid());
}

TEST_F(ErrorLogTest, FirstRowIsSelectedAndClearAndCloseEmptiesTheLog) {
    LogWarning(7, "a");
    LogWarning(8, "b");
    TErrorLogDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), " Error Log");
    QTreeView* list = dlg.List();
    ASSERT_EQ(list->model()->rowCount(), 2);
    // On opening, the dialog makes the first row both current and selected.
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(0, {}));
    // In the caption, "&e" marks the mnemonic and "&&" shows a literal ampersand.
    EXPECT_EQ(dlg.findChild<QPushButton*>("btnClear")->text(), "Cl&ear && Close");
    EXPECT_TRUE(dlg.findChild<QPushButton*>("btnClose")->isDefault());

    const int clearedBefore = cleared;
    // One click empties the log, calls the clear callback once, accepts the dialog, and leaves the
    // view's model with zero rows.
    dlg.findChild<QPushButton*>("btnClear")->click();
    EXPECT_EQ(ErrorLog().Count(), 0);
    EXPECT_EQ(cleared, clearedBefore + 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(list->model()->rowCount(), 0);
}

// A message longer than its column wraps onto more lines: the row grows until the whole text
// fits, again after the column is made narrower; short messages keep one line.
TEST_F(ErrorLogTest, LongMessagesWrapInsteadOfBeingCut) {
    LogWarning(ecApplication, "short");
    LogWarning(ecApplication, "Cannot read /home/ann/Pictures/2026/holidays/beach at dawn.jpg: "
                              "Premature end of JPEG file, the file may have been cut short "
                              "while it was copied from the camera");
    TErrorLogDlg dlg;
    dlg.resize(420, 320);
    dlg.show();
    QApplication::processEvents();
    auto* list = dlg.findChild<QTreeView*>("vsList");
    ASSERT_NE(list, nullptr);
    // The last column fills the rest of the list: narrow the list's first columns instead.
    for (int width : {260, 140}) {
        list->setColumnWidth(elcDescription, 420 - width - list->columnWidth(elcNumber));
        QApplication::processEvents();
        const QRect shortRow = list->visualRect(list->model()->index(0, elcInfo));
        const QRect longRow = list->visualRect(list->model()->index(1, elcInfo));
        const QString text = list->model()->index(1, elcInfo).data().toString();
        // The style keeps this margin on either side of an item's text.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        // The huge height lets boundingRect report the full height that the wrapped text needs at
        // the item's text width.
        const QRect needed = list->fontMetrics().boundingRect(
            QRect(0, 0, longRow.width() - 2 * margin, 100000), Qt::TextWordWrap, text);
        // Taking more than two short rows shows that the long message spans several lines.
        EXPECT_GT(longRow.height(), 2 * shortRow.height()) << width;
        EXPECT_GE(longRow.height(), needed.height()) << width;
    }
}

TEST_F(ErrorLogTest, EmptyLogGivesAnEmptyList) {
    TErrorLogDlg dlg;
    EXPECT_EQ(dlg.List()->model()->rowCount(), 0);
    dlg.btnCopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#\tDescription\tInfo\r\n");
}

// Destroying the dialog at the end of this block writes its size and column widths to the local
// settings file; the defaults are 460 x 360 with columns of 35 and 150.
TEST_F(ErrorLogTest, SizeAndColumnWidthsComeBackFromTheLocalSettingsFile) {
    {
        TErrorLogDlg dlg;
        EXPECT_EQ(dlg.size(), QSize(460, 360));
        EXPECT_EQ(dlg.List()->columnWidth(0), 35);
        EXPECT_EQ(dlg.List()->columnWidth(1), 150);
        EXPECT_EQ(dlg.minimumSize(), QSize(290, 290));
        dlg.resize(520, 410);
        dlg.List()->setColumnWidth(0, 44);
        dlg.List()->setColumnWidth(1, 201);
    }
    const tIniFile ini(LocalSettingsFile());
    EXPECT_EQ(ini.ReadInteger("ErrorLogDialog", "Width", 0), 520);
    EXPECT_EQ(ini.ReadInteger("ErrorLogDialog", "Height", 0), 410);
    EXPECT_EQ(ini.ReadInteger("ErrorLogDialog", "Column1Width", 0), 44);
    EXPECT_EQ(ini.ReadInteger("ErrorLogDialog", "Column2Width", 0), 201);
    // The third column's width is stored as well, though its value is not checked.
    EXPECT_TRUE(ini.ValueExists("ErrorLogDialog", "Column3Width"));

    TErrorLogDlg again;
    EXPECT_EQ(again.size(), QSize(520, 410));
    EXPECT_EQ(again.List()->columnWidth(0), 44);
    EXPECT_EQ(again.List()->columnWidth(1), 201);
}

TEST_F(ErrorLogTest, StoredSizesBelowTheMinimumAreRaised) {
    ForceLocalDataFolder();
    // A width of 10 and a height of -5 are both raised to the 290 minimum, and a column width of 0
    // is replaced by a positive one.
    WriteFile(LocalSettingsFile(), "[ErrorLogDialog]\nWidth=10\nHeight=-5\nColumn1Width=0\n");
    TErrorLogDlg dlg;
    EXPECT_EQ(dlg.size(), QSize(290, 290));
    EXPECT_GT(dlg.List()->columnWidth(0), 0); // a column never vanishes
}

TEST_F(ErrorLogTest, OpenedCentredOverItsOwnerAndDestroyedAfterwards) {
    LogWarning(7, "a");
    QWidget owner;
    owner.setGeometry(100, 80, 900, 700);
    owner.show();
    QPoint shownAt;
    QSize shownSize;
    WhenModal([&](QWidget* modal) {
        shownAt = modal->pos();
        shownSize = modal->frameGeometry().size();
        EXPECT_NE(qobject_cast<TErrorLogDlg*>(modal), nullptr);
        // Closing with close() rather than Clear & Close keeps the logged entry.
        modal->close();
    });
    // This blocks until the inspector closes the dialog; afterwards no dialog is left as the
    // owner's child.
    ShowErrorLogDialogFor(&owner);
    EXPECT_EQ(shownAt, CenteredPosition(owner.frameGeometry(), shownSize));
    EXPECT_TRUE(owner.findChildren<TErrorLogDlg*>().isEmpty());
    EXPECT_EQ(ErrorLog().Count(), 1); // Close does not clear
}

} // namespace
} // namespace lmd::test
