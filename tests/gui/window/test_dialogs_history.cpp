// "Save as Preset": the history rows, the stock warning and the preset file it writes.
#include "DialogsSandbox.h"

#include "dlgEffectHistory.h"

#include "engine/Preset.h"
#include "engine/Stock.h"
#include "engine/uImage.h"
#include "services/uFolders.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cstring>

namespace lmd::test {
namespace {

// A small image with distinct values in every channel.
std::unique_ptr<tChannelImage> SampleImage() {
    // Fills a 7 by 5 image with 3 channels, 35 pixels each, with (i * 37 + c * 91) mod 256 over
    // 255. For example, pixel 0 of channel 1 is 91/255 and pixel 1 is 128/255, while pixel 0 of
    // channel 3 wraps from 273 to 17/255. Every test in the fixture, and any image rebuilt for
    // comparison, starts from the same values.
    auto image = std::make_unique<tChannelImage>(7, 5, 3);
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < image->PixelCount(); ++i)
            image->Channel(c)[i] =
                static_cast<float>((i * 37 + static_cast<size_t>(c) * 91) % 256) / 255.0f;
    return image;
}

// The preset bytes built by hand: FF FE, then each ASCII line in UTF-16 LE with CR LF.
std::string Utf16File(const std::vector<std::string>& lines) {
    // Each character gets a zero high byte, so the result matches real UTF-16 LE only for ASCII
    // lines. For example, {"ab"} becomes FF FE 61 00 62 00 0D 00 0A 00.
    std::string out = "\xFF\xFE";
    for (const std::string& line : lines)
        for (char ch : line + "\r\n") {
            out += ch;
            out += '\0';
        }
    return out;
}

// Each test gets a fresh work image loaded with the sample in SetUp, and effects are applied to it
// before a dialog is built from it.
class EffectHistoryTest : public DialogsTest {
protected:
    tWorkImage work;

    void SetUp() override {
        DialogsTest::SetUp();
        work.SetImage(SampleImage());
    }
    // A line the engine rejects fails the test, with the line itself as the message.
    void Apply(const std::string& line) { ASSERT_TRUE(work.ApplyLine(line)) << line; }

    // The file chooser answers with name inside the presets folder and records its folder.
    QString chooserFolder;
    int chooserCalls = 0;
    // The path is captured by value, so the chooser can answer after the caller's string is gone.
    // Each later call replaces the chooser installed before it.
    void AnswerWith(const QString& path) {
        SetPresetNameChooser([this, path](QWidget*, const QString& folder) {
            ++chooserCalls;
            chooserFolder = folder;
            return path;
        });
    }
    QString PresetPath(const char* name) const {
        return QString::fromStdString(PresetsFolder()) + "/" + name;
    }
};

TEST_F(EffectHistoryTest, RowsListNameCountAndParametersOldestFirst) {
    // The rows keep the order of application. Two equal lines in a row merge into one row whose
    // count adds up. "Blur,x3,i2,i0" splits into the name, the number after x, and the rest as
    // parameters.
    Apply("Saturation,x1,d1.5");
    Apply("Negative,x1");
    Apply("Negative,x1"); // merged into the entry before: count 2
    Apply("Blur,x3,i2,i0");
    const std::vector<tHistoryRow> expected = {
        {"Saturation", "1", "d1.5"}, {"Negative", "2", ""}, {"Blur", "3", "i2,i0"}};
    EXPECT_EQ(HistoryRows(work), expected);

    TEffectHistoryDlg dlg(work);
    EXPECT_EQ(dlg.windowTitle(), "Save as Preset");
    auto* list = dlg.findChild<QTableWidget*>("ItemList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 3);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Count");
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Parameters");
    // Only the first two columns have fixed widths. The third is left to the dialog.
    EXPECT_EQ(list->columnWidth(0), 130);
    EXPECT_EQ(list->columnWidth(1), 40);
    for (int r = 0; r < 3; ++r) {
        const tHistoryRow& row = expected[static_cast<size_t>(r)];
        EXPECT_EQ(list->item(r, 0)->text(), row.Name);
        EXPECT_EQ(list->item(r, 1)->text(), row.Count);
        EXPECT_EQ(list->item(r, 2)->text(), row.Parameters);
        // Only the name column is checked for being read-only.
        EXPECT_FALSE(list->item(r, 0)->flags() & Qt::ItemIsEditable);
    }
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    // Lower bounds only, because the dialog may grow to fit larger captions.
    EXPECT_GE(dlg.width(), 327);
    EXPECT_GE(dlg.height(), 325);
    ExpectCaptionsFit(dlg);
}

TEST_F(EffectHistoryTest, StockWarningShowsOnlyWithImagesInStockAndDoesNotBlockSaving) {
    Apply("Negative,x1");
    {
        TEffectHistoryDlg dlg(work);
        EXPECT_EQ(dlg.findChild<QLabel*>("labelWarning")->text(), "");
    }
    // Storing the image to stock is what makes the count 1 and turns the warning on.
    Apply("SaveToStock,x1");
    ASSERT_EQ(StockCount(), 1);
    TEffectHistoryDlg dlg(work);
    EXPECT_EQ(dlg.findChild<QLabel*>("labelWarning")->text(),
              "Warning: There are images left in stock.");
    AnswerWith(PresetPath("stocked.lmx"));
    dlg.btnCreateFxClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(Exists(PresetPath("stocked.lmx").toStdString()));
}

TEST_F(EffectHistoryTest, SaveWritesCommentsThenLinesAsUtf16WithCrLfAndAddsTheExtension) {
    Apply("Saturation,x1,d1.5");
    Apply("Negative,x2");
    Apply("Blur,x1,i2,i0");
    // Removing the folder shows that saving creates the presets folder itself.
    std::filesystem::remove_all(PresetsFolder()); // the dialog makes it again
    TEffectHistoryDlg dlg(work);
    dlg.findChild<QPlainTextEdit*>("memoComments")->setPlainText("Warm glow\nsecond line");
    // The name comes back without ".lmx", so the saved path gains it, and no file under the bare
    // name is left behind.
    AnswerWith(PresetPath("mine")); // typed without extension
    dlg.btnCreateFxClick();

    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(chooserFolder.toStdString(), PresetsFolder());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.SavedPath(), PresetPath("mine.lmx"));
    EXPECT_FALSE(Exists(PresetPath("mine").toStdString()));
    // The layout is the header line first, then each comment line prefixed with "//", then the
    // invocation lines as applied. "Negative,x2" stays a single line because it was applied once.
    EXPECT_EQ(ReadFile(PresetPath("mine.lmx").toStdString()),
              Utf16File({"Lumenade FX Preset", "//Warm glow", "//second line", "Saturation,x1,d1.5",
                         "Negative,x2", "Blur,x1,i2,i0"}));
}

TEST_F(EffectHistoryTest, CommentBoxVariantsGiveTheseCommentLines) {
    struct tCase {
        QString text;
        std::vector<std::string> lines;
    };
    const tCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}}, // a final line break starts no line
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        // Every kind of break separates lines, so none can reach the file inside a comment.
        {"a\r\nb\rc" + QString(QChar(0x2028)) + "d" + QString(QChar(0x2029)) + "e",
         {"a", "b", "c", "d", "e"}},
        {QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"), {"Gr\xC3\xBC\xC3\x9F"}},
    };
    // Splitting drops only one trailing empty piece. For example, "a\n\n" yields "a", "" and "",
    // and losing the last one gives {"a", ""}, while "\n" keeps a single empty line.
    for (const tCase& c : cases) EXPECT_EQ(CommentLines(c.text), c.lines) << c.text.toStdString();

    // Written out: an empty box gives the invocation lines right after the magic line.
    Apply("Negative,x1");
    TEffectHistoryDlg dlg(work);
    AnswerWith(PresetPath("plain.lmx"));
    dlg.btnCreateFxClick();
    EXPECT_EQ(ReadFile(PresetPath("plain.lmx").toStdString()),
              Utf16File({"Lumenade FX Preset", "Negative,x1"}));
}

TEST_F(EffectHistoryTest, CancelledChoiceOrFailedWriteKeepsTheDialogOpenAndWritesNothing) {
    Apply("Negative,x1");
    // The same dialog is used for both attempts, which shows that a failed attempt leaves it
    // usable for another try.
    TEffectHistoryDlg dlg(work);
    AnswerWith("");
    dlg.btnCreateFxClick();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(dlg.SavedPath().isEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(PresetsFolder()));

    // The parent folders do not exist and the dialog does not create them, so the write fails.
    const QString unwritable = QString::fromStdString(root) + "no/such/folder/x.lmx";
    AnswerWith(unwritable);
    dlg.btnCreateFxClick();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(dlg.SavedPath().isEmpty());
    EXPECT_FALSE(Exists(unwritable.toStdString()));
    // The failure shows on the status line, as any uncaught error does.
    ASSERT_FALSE(statusTexts.empty());
    EXPECT_FALSE(statusTexts.back().empty());
}

TEST_F(EffectHistoryTest, ReplacesAnExistingFile) {
    // The old content is longer than the new file, so an exact match proves the file was truncated
    // and not only overwritten at its start.
    WriteFile(PresetPath("old.lmx").toStdString(), "something else entirely, and longer");
    Apply("Negative,x1");
    TEffectHistoryDlg dlg(work);
    AnswerWith(PresetPath("old.lmx"));
    dlg.btnCreateFxClick();
    EXPECT_EQ(ReadFile(PresetPath("old.lmx").toStdString()),
              Utf16File({"Lumenade FX Preset", "Negative,x1"}));
}

TEST_F(EffectHistoryTest, SavedPresetAppliedToTheOriginalGivesTheSameImage) {
    Apply("Saturation,x1,d1.7");
    Apply("Blur,x2,i3,i0");
    Apply("Posterize,x1,d5");
    Apply("Negative,x1");
    TEffectHistoryDlg dlg(work);
    dlg.findChild<QPlainTextEdit*>("memoComments")->setPlainText("round trip");
    AnswerWith(PresetPath("trip.lmx"));
    dlg.btnCreateFxClick();

    tPresetFile preset;
    // The comment line is not counted among the preset's lines, which leaves exactly the four
    // invocations.
    ASSERT_EQ(preset.LoadFromFile(PresetPath("trip.lmx").toStdString()), prOk);
    ASSERT_EQ(preset.Lines.Count(), 4);
    tWorkImage again;
    again.SetImage(SampleImage());
    again.ApplyPreset(preset, 1.0f);
    const tChannelImage& a = *work.Image();
    const tChannelImage& b = *again.Image();
    ASSERT_EQ(a.ChannelCount(), b.ChannelCount());
    // The images must match bit for bit, so applying the preset has to give exactly the same
    // floats, with no tolerance.
    for (int c = 1; c <= a.ChannelCount(); ++c)
        EXPECT_EQ(std::memcmp(a.Channel(c), b.Channel(c), a.PixelCount() * sizeof(float)), 0)
            << "channel " << c;
}

TEST(PresetExtension, AddedOnlyWhenTheNameHasNone) {
    // Only the last path component decides. A dot in a folder name, as in "/p.d", does not count
    // as an extension, and any existing extension, even ".txt", is kept.
    EXPECT_EQ(WithPresetExtension("/p/glow"), "/p/glow.lmx");
    EXPECT_EQ(WithPresetExtension("/p/glow.lmx"), "/p/glow.lmx");
    EXPECT_EQ(WithPresetExtension("/p/glow.txt"), "/p/glow.txt");
    EXPECT_EQ(WithPresetExtension("/p.d/glow"), "/p.d/glow.lmx");
}

} // namespace
} // namespace lmd::test
