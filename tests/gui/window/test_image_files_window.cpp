// The formats the file dialogs offer, the camera data preference, and what the window does with
// a photo's camera data and with damaged photos.
#include "PageWindowSandbox.h"

#include "../../camera_test_data.h"
#include "../../core/format_test_builders.h"
#include "FileDialogs.h"
#include "dlgPreferences.h"

#include "foundation/Files.h"
#include "image/Codecs.h"
#include "services/IniFile.h"
#include "services/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace lmd;
using namespace lmd::test;
namespace fs = std::filesystem;

namespace {

// Each test starts with a window built from default main settings; the helpers drive Qt's own file
// dialog as a user would.
class ImageFilesWindowTest : public PageWindowTest {
protected:
    void SetUp() override {
        PageWindowTest::SetUp();
        // Resets the main settings before the window is created, so preferences changed by an
        // earlier test do not reach this window.
        MainSettings() = tMainSettings();
        CreateWindow();
    }

    // A 24 x 16 photo with a phone's camera data, written as JPEG.
    std::string MakePhoto(const std::string& name) {
        tWorkImage w;
        auto image = std::make_unique<tChannelImage>(24, 16, 3);
        // Only the green channel varies, as i % 7 / 7 (pixel 8 gets 1/7), so the picture is not
        // flat; the other channels stay at their initial values.
        for (size_t i = 0; i < image->PixelCount(); ++i) image->Channel(1)[i] = float(i % 7) / 7;
        w.SetImage(std::move(image));
        tCameraData camera;
        camera.Exif = TestExif(1, 24, 16);
        camera.Xmp = TestXmp(1, 24, 16);
        camera.Icc = TestIccProfile();
        // Exif, XMP and the ICC profile are all set before saving, so the JPEG at quality 90
        // carries each of them for the tests to read back.
        w.SetCameraData(camera);
        w.SaveToFile(root + name, 90);
        return root + name;
    }

    // Runs `act` on the modal file dialog as soon as the window's command has opened it.
    void OnFileDialog(std::function<void(QFileDialog&)> act) {
        // The timer is a child of the window, so it is deleted with it; it keeps firing after the
        // dialog is handled.
        auto* poll = new QTimer(wnd.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
            // Polling every 10 ms finds the dialog even though Trigger blocks inside the dialog's
            // own modal loop.
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Only an unexpected question comes up here; it must not hang the test.
                ADD_FAILURE() << "asked: " << box->text().toStdString();
                box->reject();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // The "done" property makes act run once, on the first visible dialog, even though the
            // timer keeps firing afterwards.
            if (!dialog || !dialog->isVisible() || poll->property("done").toBool()) return;
            poll->setProperty("done", true);
            act(*dialog);
            // A dialog left open would keep Trigger waiting forever; rejecting it lets the test go
            // on and report the failure.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was not accepted";
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        poll->start(10);
    }

    // Waits until the dialog has listed its folder, as it has by the time a user acts.
    static void WaitForListing(QFileDialog& dialog) {
        // The model is the dialog's own, found by type; the dialog lists the folder through it.
        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        const QModelIndex folder = model->index(dialog.directory().absolutePath());
        // It waits only while the folder shows no rows and can still fetch more, because
        // directoryLoaded may never come once the folder is loaded; the wait ends after 2 s at
        // most.
        if (model->rowCount(folder) == 0 && model->canFetchMore(folder)) {
            QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
            loaded.wait(2000); // an empty folder may have been loaded already
        }
        // Lets the view take in the rows that have just arrived.
        QApplication::processEvents();
    }

    // Picks the save dialog's filter the way the user does: from the list, with the keyboard.
    static void ChooseFilter(QFileDialog& dialog, int index) {
        WaitForListing(dialog);
        // The object name belongs to the filter list of Qt's widget-based dialog, so these helpers
        // need that dialog rather than a native one.
        auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        types->setFocus();
        // Down is pressed at most 10 times and never Up, so a target index below the current one
        // fails the ASSERT that follows.
        for (int i = 0; i < 10 && types->currentIndex() < index; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        ASSERT_EQ(types->currentIndex(), index);
        // The list takes in the new filter a moment later, as the user sees it.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Types the name as the user does, unless it is empty, and presses Save.
    static void TypeNameAndAccept(QFileDialog& dialog, const QString& name) {
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        // Activating the dialog and processing events first gives it keyboard focus, so the typed
        // keys reach the name field.
        dialog.activateWindow();
        QApplication::processEvents();
        // With an empty name, the name the dialog proposes stays as it is, together with the
        // extension the chosen filter gave it.
        if (!name.isEmpty()) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, name);
        }
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Save), nullptr);
        // If either ASSERT fails, the helper returns before clicking, and OnFileDialog then
        // rejects the dialog.
        buttons->button(QDialogButtonBox::Save)->click();
    }
};

} // namespace

TEST(FileDialogs, OpenOffersEveryFormatReadWithALineForEach) {
    const QStringList lines = OpenDialogFilter().split(";;");
    ASSERT_FALSE(lines.isEmpty());
    const QString all = lines.first();
    EXPECT_TRUE(all.startsWith("Supported Formats (")) << all.toStdString();
    for (const char* ext : {"jpg", "jpeg", "jpe", "jfif", "bmp", "png", "tif", "tiff", "webp",
                            "heic", "heif", "hif", "avif", "pfm"})
        EXPECT_TRUE(all.contains(QString("*.") + ext + " ") ||
                    all.contains(QString("*.") + ext + ")"))
            << ext;
    // The original lines stand as they were, and every other format has its own.
    for (const char* line :
         {"JPEG Files (*.jpg)", "BMP Files (*.bmp)", "PNG Files (*.png)",
          "TIFF Files (*.tif *.tiff)", "WebP Files (*.webp)", "HEIF Files (*.heic *.heif *.hif)",
          "AVIF Files (*.avif)", "PFM Files (*.pfm)", "All Files (*)"})
        EXPECT_TRUE(lines.contains(line)) << line;
    // The catch-all entry must come last, after every format line.
    EXPECT_EQ(lines.last(), "All Files (*)");
}

TEST_F(ImageFilesWindowTest, SaveAsFilterGivesTheNameItsExtension) {
    Open(MakeImage("beach.bmp", 16, 12));
    // Filter index i maps to suffixes[i] and formats[i]; indexes 0 and 5 both give a JPEG.
    const char* suffixes[] = {"jpg", "bmp", "png", "tif", "webp", "jpg"};
    const tImageFormat formats[] = {tImageFormat::Jpeg, tImageFormat::Bmp,  tImageFormat::Png,
                                    tImageFormat::Tiff, tImageFormat::Webp, tImageFormat::Jpeg};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(suffixes[i]);
        // The name is typed without an extension, e.g. root + "result2"; with filter 2 the
        // expected file is root + "result2.png".
        const QString typed = QString::fromStdString(root) + "result" + QString::number(i);
        OnFileDialog([&](QFileDialog& d) {
            EXPECT_EQ(d.nameFilters(), SaveDialogFilters());
            ChooseFilter(d, i);
            TypeNameAndAccept(d, typed);
        });
        Trigger("actFileSaveAs");
        const std::string written = typed.toStdString() + "." + suffixes[i];
        ASSERT_TRUE(fs::exists(written));
        // The format is judged from the first 16 bytes of the file, so the content must match the
        // extension and not only the name.
        EXPECT_EQ(DetectImageFormat(ReadFileBytes(written).substr(0, 16)), formats[i]);
        EXPECT_EQ(wnd->windowTitle().toStdString(),
                  "Lumenade - result" + std::to_string(i) + "." + suffixes[i] + " (16x12)");
    }
    // The proposed name, with only the filter chosen: the file of that name with the old
    // extension stays as it was.
    OnFileDialog([&](QFileDialog& d) {
        // After the loop the window holds result5.jpg; choosing filter 2 with the proposed name
        // writes result5.png and leaves the JPEG file beside it.
        ChooseFilter(d, 2);
        TypeNameAndAccept(d, "");
    });
    Trigger("actFileSaveAs");
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - result5.png (16x12)");
    EXPECT_EQ(DetectImageFormat(ReadFileBytes(root + "result5.png").substr(0, 16)),
              tImageFormat::Png);
    EXPECT_EQ(DetectImageFormat(ReadFileBytes(root + "result5.jpg").substr(0, 16)),
              tImageFormat::Jpeg);
    // A typed extension is kept, whatever the filter.
    OnFileDialog([&](QFileDialog& d) {
        // Filter 1 is the BMP one, yet the typed .webp extension decides both the name and the
        // encoder.
        ChooseFilter(d, 1);
        TypeNameAndAccept(d, QString::fromStdString(root + "typed.webp"));
    });
    Trigger("actFileSaveAs");
    EXPECT_EQ(DetectImageFormat(ReadFileBytes(root + "typed.webp").substr(0, 16)),
              tImageFormat::Webp);
}

TEST_F(ImageFilesWindowTest, KeepCameraDataPreferenceIsStoredAndHonoured) {
    // The dialog is built with a default host; clicking its checkbox writes MainSettings at once,
    // with no OK needed.
    TPreferencesDlg dlg(tPreferencesHost{});
    auto* keep = dlg.findChild<QCheckBox*>("cbKeepCameraData");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->text(), "Keep camera data (EXIF and XMP) when saving");
    EXPECT_TRUE(keep->isChecked());
    keep->click();
    EXPECT_FALSE(MainSettings().KeepCameraData);
    SaveMainSettings();
    // The default passed to ReadBool is true, so reading false proves that SaveMainSettings wrote
    // the value.
    EXPECT_FALSE(tIniFile(UserSettingsFile()).ReadBool("Main", "KeepCameraData", true));
    MainSettings().KeepCameraData = true;
    // Loading replaces the true set just before with the stored false.
    LoadMainSettings();
    EXPECT_FALSE(MainSettings().KeepCameraData);

    Open(MakePhoto("photo.jpg"));
    // With the preference off, the date and the XMP are dropped, but the ICC profile is still
    // written.
    wnd->SaveImageFile(QString::fromStdString(root + "without.png"), true);
    const tReadBack without = ReadBackWithExiv2(root + "without.png");
    EXPECT_TRUE(without.date.empty());
    EXPECT_FALSE(without.hasXmp);
    EXPECT_EQ(without.icc, TestIccProfile()); // the colour stays right

    // The dialog is still alive, so the same checkbox turns the preference back on.
    keep->click();
    EXPECT_TRUE(MainSettings().KeepCameraData);
    wnd->SaveImageFile(QString::fromStdString(root + "with.tif"), true);
    const tReadBack with = ReadBackWithExiv2(root + "with.tif");
    EXPECT_EQ(with.date, kPhotoDate);
    EXPECT_NE(with.title.find(kPhotoTitle), std::string::npos);
    EXPECT_EQ(with.icc, TestIccProfile());

    // The drag-out copy follows the same rule.
    const QString copy = wnd->WriteDragOutCopy();
    EXPECT_TRUE(copy.endsWith("/with_fx.tif"));
    EXPECT_EQ(ReadBackWithExiv2(copy.toStdString()).latitude, kPhotoLatitude);
}

TEST_F(ImageFilesWindowTest, AHeicPhotoOpensAndItsDraggedCopyIsAJpeg) {
    // HEIC and AVIF copies become JPEG names, while other extensions are kept as they are.
    EXPECT_EQ(TMainWnd::DragOutName("IMG_0042.HEIC"), "IMG_0042_fx.jpg");
    EXPECT_EQ(TMainWnd::DragOutName("clip.avif"), "clip_fx.jpg");
    EXPECT_EQ(TMainWnd::DragOutName("scan.tiff"), "scan_fx.tiff");
    lmd::testing::tHeifSpec s;
    s.width = 32, s.height = 24;
    // 32 × 24 × 3 = 2304 samples, each set to i % 251.
    for (int i = 0; i < 32 * 24 * 3; ++i) s.rgb.push_back(uint16_t(i % 251));
    s.exif = TestExif(1, 32, 24);
    const std::string heic = lmd::testing::MakeHeif(s);
    // MakeHeif returns an empty string when the libheif build cannot encode HEVC, so the test is
    // skipped.
    if (heic.empty()) GTEST_SKIP() << "no HEVC encoder in this libheif";
    WriteFileAtomic(root + "IMG_0042.HEIC", heic);
    Open(root + "IMG_0042.HEIC");
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - IMG_0042.HEIC (32x24)");
    const QString copy = wnd->WriteDragOutCopy();
    ASSERT_TRUE(copy.endsWith("/IMG_0042_fx.jpg"));
    // FF D8 FF is the JPEG start-of-image marker followed by the next marker's prefix.
    EXPECT_EQ(ReadFileBytes(copy.toStdString()).substr(0, 3), "\xFF\xD8\xFF");
    // The camera make read from the copy's Exif shows that the HEIC's camera data reached the JPEG
    // copy.
    EXPECT_EQ(ReadBackWithExiv2(copy.toStdString()).make, kPhotoMake);
}

TEST_F(ImageFilesWindowTest, ADamagedPhotoOpensWithAWarningNamingIt) {
    tWorkImage w;
    auto image = std::make_unique<tChannelImage>(64, 48, 3);
    for (size_t i = 0; i < image->PixelCount(); ++i) image->Channel(2)[i] = float(i % 97) / 97;
    w.SetImage(std::move(image));
    w.SaveToFile(root + "whole.jpg", 90);
    std::string jpeg = ReadFileBytes(root + "whole.jpg");
    // Two bytes 300 from the end of the file become FF D6, a JPEG restart marker the decoder does
    // not expect there.
    jpeg[jpeg.size() - 300] = char(0xFF), jpeg[jpeg.size() - 299] = char(0xD6); // a stray marker
    WriteFileAtomic(root + "damaged.jpg", jpeg);

    Open(root + "damaged.jpg");
    EXPECT_TRUE(wnd->HasImage());
    EXPECT_EQ(wnd->windowTitle(), "Lumenade - damaged.jpg (64x48)");
    // The damage is logged only as a warning: the image still opens with its full size, and no
    // error is raised.
    EXPECT_FALSE(ErrorOccurred());
    EXPECT_TRUE(WarningOccurred());
    ASSERT_EQ(ErrorLog().Count(), 1);
    EXPECT_EQ(ErrorLog().Get(1)->Kind, ekWarning);
    // rfind with start position 0 checks that the text begins with the file's path followed by the
    // decoder's message.
    EXPECT_EQ(ErrorLog().Get(1)->Text.rfind(root + "damaged.jpg: Corrupt JPEG data", 0), 0u)
        << ErrorLog().Get(1)->Text;
    // An undamaged photo opened next leaves no warning behind.
    Open(root + "whole.jpg");
    // Opening the undamaged file clears the log, so the count drops back to zero.
    EXPECT_EQ(ErrorLog().Count(), 0);
}
