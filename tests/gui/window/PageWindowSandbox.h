// A main window in a throw-away home for the tests of the Presets and Blend tabs: the services
// sandbox (XDG folders, TMPDIR, application folder), questions answered by the test, opened
// addresses captured, all tabs shown, and helpers for images and the history.
#pragma once

#include "../../services/ServicesSandbox.h"
#include "engine/Invocation.h"

#include "Ask.h"
#include "PreviewWidget.h"
#include "wndMain.h"

#include "engine/Stock.h"
#include "engine/uEffect.h"
#include "engine/uImage.h"
#include "foundation/uError.h"
#include "services/Product.h"
#include "services/uHelp.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lmd::test {

inline std::unique_ptr<tChannelImage> CopyOf(const tChannelImage& image) {
    auto copy =
        std::make_unique<tChannelImage>(image.Width(), image.Height(), image.ChannelCount());
    copy->CopyFrom(image);
    return copy;
}

// Every value of both images has the same bits.
inline bool SameValues(const tChannelImage& a, const tChannelImage& b) {
    if (a.ChannelCount() != b.ChannelCount() || a.PixelCount() != b.PixelCount()) return false;
    for (int c = 1; c <= a.ChannelCount(); ++c)
        if (std::memcmp(a.Channel(c), b.Channel(c), a.PixelCount() * sizeof(float)) != 0)
            return false;
    return true;
}

class PageWindowTest : public ServicesTest {
protected:
    std::unique_ptr<TMainWnd> wnd;
    std::vector<QString> questions; // every question asked, in order
    tAnswer answer = tAnswer::Yes;  // how they are answered
    std::vector<std::string> openedUrls;

    void SetUp() override {
        ServicesTest::SetUp();
        InitFolders(CompanyName, ProductName, ProductVersion, rmPerUser);
        ClearStock();
        SetAskFunction([this](QWidget*, const QString& text, bool) {
            questions.push_back(text);
            return answer;
        });
        SetUrlOpener([this](const std::string& url) {
            openedUrls.push_back(url);
            return true;
        });
    }

    void TearDown() override {
        wnd.reset();
        SetAskFunction({});
        SetUrlOpener({});
        ClearStock();
        ErrorLogInit(nullptr, nullptr);
        ServicesTest::TearDown();
    }

    // The window as it starts, with every tab shown.
    void CreateWindow() {
        wnd = std::make_unique<TMainWnd>();
        wnd->SetShowOnlyPresetsTab(false);
        wnd->resize(900, 660);
        wnd->show();
        QApplication::processEvents();
    }

    // A picture of the given size with distinct values everywhere, saved as BMP.
    std::string MakeImage(const std::string& name, int width, int height, unsigned seed = 1) {
        tWorkImage w;
        auto image = std::make_unique<tChannelImage>(width, height, 3);
        for (int c = 1; c <= 3; ++c)
            for (size_t i = 0; i < image->PixelCount(); ++i)
                image->Channel(c)[i] =
                    static_cast<float>((i * (37 + seed) + static_cast<size_t>(c) * 91) % 256) /
                    255.0f;
        w.SetImage(std::move(image));
        const std::string path = root + name;
        w.SaveToFile(path, 90);
        return path;
    }

    void Open(const std::string& path) {
        ASSERT_TRUE(wnd->OpenImageFile(QString::fromStdString(path))) << path;
    }

    // The idle update of the actions, run now.
    void Update() {
        wnd->UpdateFileActions();
        wnd->UpdateEffectActions();
    }

    void SelectTab(int position) {
        wnd->PageControl()->setCurrentIndex(position);
        Update();
    }

    // Runs an action the way a shortcut or menu does.
    void Trigger(const char* name) {
        QAction* a = wnd->Action(name);
        if (!a) a = wnd->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
        Update();
    }

    std::vector<std::string> History() {
        std::vector<std::string> lines;
        tWorkImage* work = wnd->WorkImage();
        for (int n = 1; work && n <= work->HistoryCount(); ++n)
            lines.push_back(InvocationText(*work->HistoryItem(n)));
        return lines;
    }

    std::vector<std::string> Warnings() const {
        std::vector<std::string> texts;
        for (const auto& e : ErrorLog()) texts.push_back(e->Text);
        return texts;
    }

    std::string Status() const { return wnd->StatusText().toStdString(); }

    // What the preview shows, and the same picture rendered from channels.
    QImage Preview() const { return wnd->findChild<TPreviewWidget*>()->Image(); }
    static QImage Rendered(const tChannelImage& image) {
        tBitmap24 bitmap;
        image.SaveToBitmap(bitmap);
        return QImage(bitmap.Data(), bitmap.Width(), bitmap.Height(),
                      static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace lmd::test
