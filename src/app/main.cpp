// Lumenade: the desktop program.
#include "wndMain.h"

#include "effects/RegisterAll.h"
#include "foundation/uError.h"
#include "foundation/uStatus.h"
#include "services/Product.h"

#include <QApplication>
#include <QIcon>

namespace {

// Errors that escape an event handler end here: the abort marker is already in the error log;
// any other message shows in the status bar for 15 seconds.
class TLumenadeApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (!lmd::IsAbort(e)) lmd::SetStatus(e.what(), 15000);
        } catch (...) {
            lmd::SetStatus("Unexpected error", 15000);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    TLumenadeApp app(argc, argv);
    QApplication::setApplicationName("Lumenade");
    QGuiApplication::setDesktopFileName(lmd::ApplicationId);
    QApplication::setWindowIcon(QIcon::fromTheme(lmd::ApplicationId));
    lmd::RegisterAllEffects();
    lmd::AddErrorTextSource([](int code) {
        return code == lmd::ecApplication ? std::string("An error occured") : std::string();
    });
    int result = 0;
    {
        lmd::TMainWnd wnd;
        wnd.show();
        result = app.exec();
    }
    lmd::StatusDone();
    return result;
}
