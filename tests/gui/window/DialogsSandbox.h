// A throw-away home for the dialog tests (the services sandbox: XDG folders, TMPDIR and the
// application folder below one temporary folder) with the shipped skins in the application
// folder, a fresh error log, the status line and opened addresses captured, and the dialogs'
// file and font choosers restored afterwards.
#pragma once

#include "../../services/ServicesSandbox.h"

#include "dlgEffectHistory.h"
#include "dlgPreferences.h"

#include "engine/Stock.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "services/Product.h"
#include "services/uHelp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace lmd::test {

class DialogsTest : public ServicesTest {
protected:
    std::vector<std::string> statusTexts; // every text the status line showed
    std::vector<std::string> openedUrls;

    void SetUp() override {
        ServicesTest::SetUp();
        InitFolders(CompanyName, ProductName, ProductVersion, rmPerUser);
        std::filesystem::copy(LUMENADE_DATA "/skins", app + "skins",
                              std::filesystem::copy_options::recursive);
        ErrorLogInit(nullptr, nullptr);
        tStatusCallbacks cb;
        cb.ShowText = [this](const std::string& text) { statusTexts.push_back(text); };
        StatusInit(cb);
        SetUrlOpener([this](const std::string& url) {
            openedUrls.push_back(url);
            return true;
        });
        ClearStock();
    }

    void TearDown() override {
        SetPresetNameChooser({});
        SetFontChooser({});
        SetUrlOpener({});
        ClearStock();
        ErrorLogInit(nullptr, nullptr);
        StatusInit({});
        ServicesTest::TearDown();
    }

    bool StatusShown(const std::string& text) const {
        for (const std::string& s : statusTexts)
            if (s == text) return true;
        return false;
    }
};

// Every button, check box and one-line label of the dialog shows its whole caption.
inline void ExpectCaptionsFit(QWidget& dlg) {
    const bool shown = dlg.isVisible();
    dlg.show(); // lays out every page
    QApplication::processEvents();
    for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(&dlg) && !b->text().isEmpty()) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
    }
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
        if (l->isVisibleTo(&dlg) && !l->wordWrap() && !l->text().isEmpty()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        }
    }
    if (!shown) dlg.hide();
}

// Lets events run until done() holds or about two seconds have passed.
template <class Fn>
void WaitFor(Fn done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) QTest::qWait(10);
}

// Waits until a modal dialog runs, hands it to inspect (which closes it) and returns. Gives up
// (and fails the test) after a few seconds, closing whatever is modal.
inline void WhenModal(std::function<void(QWidget*)> inspect) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && clock->elapsed() < 5000) return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (!modal) {
            ADD_FAILURE() << "no modal dialog appeared";
            return;
        }
        inspect(modal);
    });
    timer->start();
}

} // namespace lmd::test
