// Seeing a preset before applying it: the quick look, the gallery, the split view and the zoom.
#include "PageWindowSandbox.h"

#include "PresetGallery.h"
#include "PreviewService.h"
#include "pages/PagePresets.h"

#include "foundation/Random.h"
#include "services/uFolders.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeView>

namespace lmd::test {
namespace {

class PreviewsTest : public PageWindowTest {
protected:
    std::string presets;

    void SetUp() override {
        PageWindowTest::SetUp();
        presets = PresetsFolder();
    }
    std::string Write(const std::string& rel, const std::string& lines, bool preset = true) {
        const std::string path = presets + "/" + rel;
        WriteFile(path, (preset ? std::string("Lumenade FX Preset\r\n") : std::string()) + lines);
        return path;
    }
    TPagePresets* Page() const { return static_cast<TPagePresets*>(wnd->Page(tpPresets)); }
    TPreviewWidget* PreviewWidget() const { return wnd->findChild<TPreviewWidget*>(); }
    QString Header() const { return wnd->findChild<QLabel*>("PreviewHeader")->text(); }
    void Select(const std::string& rel) {
        ASSERT_TRUE(Page()->SelectPath(QString::fromStdString(presets + "/" + rel))) << rel;
        Update();
    }
    void Start() {
        CreateWindow();
        Page()->ShapeTree();
        SelectTab(tpPresets);
    }
    // A picture of one colour, so that sides of the split view are told apart by a pixel.
    std::string Uniform(const std::string& name, int w, int h, float r, float g, float b) {
        tWorkImage work;
        auto image = std::make_unique<tChannelImage>(w, h, 3);
        for (size_t i = 0; i < image->PixelCount(); ++i) {
            image->Channel(1)[i] = r;
            image->Channel(2)[i] = g;
            image->Channel(3)[i] = b;
        }
        work.SetImage(std::move(image));
        work.SaveToFile(root + name, 90);
        return root + name;
    }
    // What Apply of the preset gives on this picture (run on a copy from this generator state).
    static QImage AppliedRendering(const tChannelImage& image, const std::string& path,
                                   uint32_t state) {
        tPresetFile preset;
        EXPECT_EQ(preset.LoadFromFile(path), prOk);
        tWorkImage work;
        work.SetImage(CopyOf(image));
        const uint32_t saved = RandomState();
        SetRandomState(state);
        work.ApplyPreset(preset, 1.0f);
        SetRandomState(saved);
        return Rendered(*work.Image());
    }
};

} // namespace

// Selecting a preset shows its quick look, which predicts Apply exactly on a picture that fits
// the preview; browsing changes nothing of the picture, its history, the stock or the generator;
// Apply and leaving the preset drop the quick look.
TEST_F(PreviewsTest, QuickLookShowsThePresetAndChangesNothing) {
    const std::string negative = Write("Negative.lmx", "Negative,x1\r\n");
    const std::string noisy = Write("Noisy.lmx", "Noise,x1\r\nBlur,x1,i2,i0\r\n");
    Write("Sub/Other.lmx", "GreyScale,x1\r\n");
    Start();
    Open(MakeImage("a.bmp", 120, 90));
    ASSERT_TRUE(wnd->RunLine("SaveToStock,x1"));
    const auto image = CopyOf(*wnd->WorkImage()->Image());
    const auto history = History();
    SetRandomState(0xABCDEFu);

    Select("Negative.lmx");
    QTRY_VERIFY(wnd->QuickLookShown());
    EXPECT_EQ(Header(), QString("Preview: Negative \u2014 quick look"));
    EXPECT_EQ(PreviewWidget()->Override(), AppliedRendering(*image, negative, 0xABCDEFu));
    Select("Noisy.lmx");
    QTRY_VERIFY(Header().startsWith("Preview: Noisy"));
    const QImage look = PreviewWidget()->Override();
    EXPECT_EQ(look, AppliedRendering(*image, noisy, 0xABCDEFu));
    Select("Sub");
    EXPECT_FALSE(wnd->QuickLookShown());
    EXPECT_EQ(Header(), "Preview:");

    // Browsing left everything as it was.
    EXPECT_TRUE(SameValues(*wnd->WorkImage()->Image(), *image));
    EXPECT_EQ(History(), history);
    EXPECT_EQ(StockCount(), 1);
    EXPECT_EQ(RandomState(), 0xABCDEFu);

    // Apply gives what the quick look showed, and the preview shows Apply's result.
    Select("Noisy.lmx");
    QTRY_VERIFY(wnd->QuickLookShown());
    Trigger("actEffectApply");
    EXPECT_FALSE(wnd->QuickLookShown());
    EXPECT_EQ(Header(), "Preview:");
    EXPECT_EQ(Preview(), look);
}

// A file that is not a preset says why in place of the quick look: no dialog, nothing logged.
TEST_F(PreviewsTest, NoPreviewForAFileThatIsNotAPreset) {
    Write("Broken.lmx", "this is not a preset\r\n", false);
    Start();
    Open(MakeImage("a.bmp", 60, 40));
    Select("Broken.lmx");
    QTRY_COMPARE(Header(), QString("No preview: not a preset file"));
    EXPECT_FALSE(wnd->QuickLookShown());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(ErrorLog().Count(), 0);
}

// The gallery shows one tile per preset of the folder in tree order, each thumbnail the preset
// applied to a small copy; a broken preset gets a marked tile; a double click applies the
// preset; thumbnails are kept for the same picture and dropped when it changes.
TEST_F(PreviewsTest, GalleryFillsInTreeOrderAndAppliesOnDoubleClick) {
    Write("Cat/b Second.lmx", "GreyScale,x1\r\n");
    Write("Cat/a First.lmx", "Negative,x1\r\n");
    Write("Cat/c Broken.lmx", "nothing\r\n", false);
    Write("Cat/Inner/d Deep.lmx", "Darken,x1\r\n");
    Start();
    Open(MakeImage("a.bmp", 300, 200));
    Select("Cat");
    Trigger("actViewGallery");
    ASSERT_TRUE(wnd->GalleryShown());
    TPresetGallery* gallery = wnd->Gallery();
    const QStringList expected = {QString::fromStdString(presets + "/Cat/Inner/d Deep.lmx"),
                                  QString::fromStdString(presets + "/Cat/a First.lmx"),
                                  QString::fromStdString(presets + "/Cat/b Second.lmx"),
                                  QString::fromStdString(presets + "/Cat/c Broken.lmx")};
    EXPECT_EQ(gallery->Paths(), expected);
    EXPECT_EQ(gallery->item(1)->text(), "a First");
    QTRY_VERIFY(gallery->HasThumbnail(expected[0]) && gallery->HasThumbnail(expected[1]) &&
                gallery->HasThumbnail(expected[2]));
    EXPECT_TRUE(gallery->IsFailed(expected[3]));
    const QSize icon = gallery->item(1)->icon().availableSizes().value(0);
    EXPECT_LE(std::max(icon.width(), icon.height()), TPreviewService::kThumbnailSide);
    EXPECT_EQ(wnd->Previews()->CachedThumbnails(), 3);

    // Out and in again: the thumbnails come from the cache at once.
    Trigger("actViewGallery");
    EXPECT_FALSE(wnd->GalleryShown());
    Trigger("actViewGallery");
    EXPECT_TRUE(gallery->HasThumbnail(expected[1]));

    // A click picks the preset in the tree; a double click applies it.
    emit gallery->presetClicked(expected[2]);
    EXPECT_EQ(Page()->SelectedPresetPath(), expected[2]);
    emit gallery->presetActivated(expected[1]);
    EXPECT_FALSE(wnd->GalleryShown());
    EXPECT_EQ(History(), (std::vector<std::string>{"Negative,x1"}));
    // A new picture drops the cache.
    EXPECT_EQ(wnd->Previews()->CachedThumbnails(), 0);
}

// Split view: before the pending effect left of the divider, the result right of it; the
// divider follows a drag; with nothing pending the picture shows alone.
TEST_F(PreviewsTest, SplitViewShowsBeforeLeftAndAfterRight) {
    Start();
    Open(Uniform("u.jpg", 400, 300, 0.2f, 0.4f, 0.6f));
    SelectTab(tpOther);
    wnd->Page(tpOther)->findChild<QTableWidget*>("lvSpecial")->selectRow(0); // Negative
    Update();
    Trigger("actEffectApply");
    Trigger("actViewSplit");
    ASSERT_TRUE(wnd->SplitView());
    TPreviewWidget* preview = PreviewWidget();
    QApplication::processEvents();
    auto pixel = [&](int x) {
        const QImage shot = preview->grab().toImage();
        return QColor(shot.pixel(x, preview->ImageRect().center().y()));
    };
    const QRect r = preview->ImageRect();
    const int divider = preview->DividerX();
    const QColor before = pixel(r.left() + 5), after = pixel(r.right() - 5);
    EXPECT_NEAR(before.red(), 51, 3);
    EXPECT_NEAR(after.red(), 255 - 51, 3);
    EXPECT_GT(divider, r.left() + 5);
    // Dragging the divider to a quarter of the width moves the border between the sides.
    const QPoint grip(divider, r.center().y());
    QTest::mousePress(preview, Qt::LeftButton, {}, grip);
    QTest::mouseMove(
        preview,
        QPoint(preview->contentsRect().left() + preview->contentsRect().width() / 4, grip.y()));
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(preview->DividerX(), grip.y()));
    EXPECT_NEAR(preview->SplitPosition(), 0.25, 0.01);
    EXPECT_NEAR(pixel(preview->DividerX() + 10).red(), 255 - 51, 3);
    EXPECT_NEAR(pixel(preview->DividerX() - 10).red(), 51, 3);
    // Accepted: nothing pending, the picture alone on both sides.
    Trigger("actEffectAccept");
    EXPECT_NEAR(pixel(r.left() + 5).red(), 255 - 51, 3);
}

// Zoom: Fit and 100 % by their keys, the steps stop at 800 % and at the fitted size, and at
// 100 % the preview shows the photo's own pixels, not the reduced display copy.
TEST_F(PreviewsTest, ZoomCommandsLimitsAndFullSizePixels) {
    Start();
    // Wider than the display copy keeps, with a pattern that reduction would blur.
    tWorkImage source;
    auto image = std::make_unique<tChannelImage>(3000, 400, 3);
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < image->PixelCount(); ++i)
            image->Channel(c)[i] = (i % 2 == 0) ? 1.0f : 0.0f;
    source.SetImage(std::move(image));
    source.SaveToFile(root + "stripes.bmp", 90);
    Open(root + "stripes.bmp");
    TPreviewWidget* preview = PreviewWidget();
    auto* label = wnd->findChild<QLabel*>("ZoomLabel");
    EXPECT_TRUE(preview->Fitted());
    EXPECT_TRUE(label->text().startsWith("Fit ("));

    Trigger("actView100");
    EXPECT_DOUBLE_EQ(preview->Zoom(), 1.0);
    EXPECT_EQ(label->text(), "100 %");
    QApplication::processEvents();
    const QImage shot = preview->grab().toImage();
    const QPoint c = preview->contentsRect().center();
    // Neighbouring screen pixels alternate between white and black, as the photo does.
    EXPECT_NE(QColor(shot.pixel(c)).red() > 128, QColor(shot.pixel(c + QPoint(1, 0))).red() > 128);

    for (int i = 0; i < 20; ++i) Trigger("actViewZoomIn");
    EXPECT_DOUBLE_EQ(preview->Zoom(), TPreviewWidget::kMaxZoom);
    EXPECT_EQ(label->text(), "800 %");
    for (int i = 0; i < 40; ++i) Trigger("actViewZoomOut");
    EXPECT_TRUE(preview->Fitted());
    Trigger("actView100");
    Trigger("actViewFit");
    EXPECT_TRUE(preview->Fitted());
    EXPECT_LT(preview->Zoom(), 1.0);
}

// A left drag still drags the result out; the middle button pans instead.
TEST_F(PreviewsTest, LeftDragStillDragsOutAndMiddleDragPans) {
    Start();
    Open(MakeImage("a.bmp", 200, 150));
    TPreviewWidget* preview = PreviewWidget();
    QSignalSpy drags(preview, &TPreviewWidget::dragStarted);
    const QPoint c = preview->ImageRect().center();
    QTest::mousePress(preview, Qt::MiddleButton, {}, c);
    QTest::mouseMove(preview, c + QPoint(40, 0));
    QTest::mouseRelease(preview, Qt::MiddleButton, {}, c + QPoint(40, 0));
    EXPECT_EQ(drags.count(), 0);
    // The drag-out itself (a file dragged out of the window) is not run here: only its start.
    QObject::disconnect(preview, &TPreviewWidget::dragStarted, wnd.get(), nullptr);
    QTest::mousePress(preview, Qt::LeftButton, {}, c);
    QTest::mouseMove(preview, c + QPoint(40, 0));
    QTest::mouseRelease(preview, Qt::LeftButton, {}, c + QPoint(40, 0));
    EXPECT_EQ(drags.count(), 1);
}

} // namespace lmd::test
