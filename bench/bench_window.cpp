// Times the real window, offscreen, on a photo of 12 and 24 megapixels:
//  - Escape: from the key to the window being idle again, while the Soften tab's default line
//    runs (Escape comes 300 ms after Apply);
//  - Apply: from the command to the result painted, for the Soften tab's line, and the
//    window's own share of it: that time minus the effect's own work (what the command-line
//    tool spends on the effect too), with where it goes (the window's timing points).
//  - Quick look: from selecting a default preset to its quick look being ready, for every
//    default preset (the first, which also makes the reduced copy, is timed apart).
// Usage: bench_window [RUNS]   (default 5; prints the median and the spread of each figure)
// Runs in a throw-away home: the XDG folders and the temporary folder point below /tmp.
#include "EffectPage.h"
#include "PreviewService.h"
#include "PreviewWidget.h"
#include "wndMain.h"

#include "effects/RegisterAll.h"
#include "engine/PresetReport.h"
#include "engine/uImage.h"
#include "foundation/uStatus.h"
#include "services/Product.h"
#include "services/uFolders.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace lmd;

namespace {

std::string MakePhoto(const std::string& folder, int width, int height) {
    auto image = std::make_unique<tChannelImage>(width, height, 3);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.04f, 0.04f);
    for (int c = 1; c <= 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->Channel(c)[static_cast<size_t>(y) * width + x] =
                    0.5f + 0.4f * static_cast<float>((x * c + y) % 997) / 997.0f + noise(rng);
    tWorkImage work;
    work.SetImage(std::move(image));
    const std::string path = folder + "/photo-" + std::to_string(width) + ".jpg";
    work.SaveToFile(path, 90);
    return path;
}

struct tFigures {
    std::vector<double> values;
    void Print(const char* what) {
        std::sort(values.begin(), values.end());
        std::printf("%-44s median %8.1f ms   min %8.1f   max %8.1f\n", what,
                    values[values.size() / 2], values.front(), values.back());
    }
};

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char pattern[] = "/tmp/lumenade-bench-window-XXXXXX";
    const std::string home = mkdtemp(pattern);
    for (const char* sub : {"/data", "/state", "/run", "/tmp"})
        std::filesystem::create_directories(home + sub);
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    setenv("TMPDIR", (home + "/tmp").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterAllEffects();

    for (auto size : {std::pair{4000, 3000}, std::pair{6000, 4000}}) {
        const std::string photo = MakePhoto(home, size.first, size.second);
        const std::string mp = std::to_string(size.first * size.second / 1000000) + " MP";
        TMainWnd wnd;
        wnd.SetShowOnlyPresetsTab(false);
        wnd.resize(1200, 800);
        wnd.show();
        QApplication::processEvents();
        if (!wnd.OpenImageFile(QString::fromStdString(photo))) return 1;
        wnd.PageControl()->setCurrentIndex(tpSoften);
        wnd.UpdateEffectActions();
        QAction* apply = wnd.Action("actEffectApply");
        QAction* reject = wnd.Action("actEffectUndo");

        tFigures escape, applied, overhead, undoPoint, snapshot, displayCopy, convert, paint, rest;
        for (int run = 0; run < runs; ++run) {
            // Escape 300 ms into the work; idle once Apply returns.
            QElapsedTimer sinceEscape;
            QTimer::singleShot(300, &wnd, [&] {
                sinceEscape.start();
                QTest::keyClick(wnd.windowHandle(), Qt::Key_Escape);
            });
            apply->trigger();
            escape.values.push_back(static_cast<double>(sinceEscape.nsecsElapsed()) / 1e6);

            QElapsedTimer whole;
            whole.start();
            apply->trigger();
            wnd.findChild<TPreviewWidget*>()->repaint();
            applied.values.push_back(static_cast<double>(whole.nsecsElapsed()) / 1e6);
            // The window's own share: everything but the effect itself, which the command-line
            // tool spends too.
            const TMainWnd::tApplyTimes& t = wnd.LastApplyTimes();
            overhead.values.push_back(applied.values.back() - t.Effect);
            undoPoint.values.push_back(t.UndoPoint);
            snapshot.values.push_back(t.Snapshot);
            displayCopy.values.push_back(t.DisplayCopy);
            convert.values.push_back(t.Convert);
            paint.values.push_back(t.Paint);
            rest.values.push_back(overhead.values.back() - t.UndoPoint - t.Snapshot -
                                  t.DisplayCopy - t.Convert - t.Paint);
            // The actions follow the state once the window is idle; then Reject is enabled.
            QApplication::processEvents();
            reject->trigger();
        }
        escape.Print(("Escape to idle, Soften tab, " + mp).c_str());
        applied.Print(("Apply to painted, Soften tab, " + mp).c_str());
        overhead.Print(("  the window's own (all but the effect), " + mp).c_str());
        undoPoint.Print("    undo point");
        snapshot.Print("    snapshot copy");
        displayCopy.Print("    display copy (reduced, to bytes)");
        convert.Print("    conversion for the screen");
        paint.Print("    painting");
        rest.Print("    the rest (job start and end, events)");

        if (size.first != 4000) continue;
        // Quick looks of the default presets on the 12 MP photo.
        std::vector<std::filesystem::path> presets;
        WalkPresetTree(LUMENADE_DATA "/defpresets", nullptr,
                       [&](const std::filesystem::path& p) { presets.push_back(p); });
        std::printf("Quick look on %s (preview area %dx%d):\n", mp.c_str(),
                    wnd.findChild<TPreviewWidget*>()->contentsRect().width(),
                    wnd.findChild<TPreviewWidget*>()->contentsRect().height());
        for (size_t i = 0; i < presets.size(); ++i) {
            QSignalSpy ready(wnd.Previews(), &TPreviewService::quickLookReady);
            QSignalSpy failed(wnd.Previews(), &TPreviewService::quickLookFailed);
            QElapsedTimer t;
            t.start();
            wnd.RequestQuickLook(QString::fromStdString(presets[i].string()), 1.0f);
            while (ready.isEmpty() && failed.isEmpty()) QTest::qWait(1);
            const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            std::printf(
                "  %-36s %8.1f ms%s\n",
                (presets[i].parent_path().filename().string() + "/" + PresetDisplayName(presets[i]))
                    .c_str(),
                ms, i == 0 ? "  (includes making the reduced copy)" : "");
        }
    }
    std::filesystem::remove_all(home);
    return 0;
}
