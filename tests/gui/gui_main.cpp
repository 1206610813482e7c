// Runs the widget tests inside one QApplication, offscreen unless LUMENADE_SCREENSHOTS asks
// for pictures of a real screen (scripts/screenshots.sh runs them under Xvfb).
#include "effects/RegisterAll.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("LUMENADE_SCREENSHOTS") ||
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lmd::RegisterAllEffects();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
