// Runs the widget tests inside one offscreen QApplication.
#include "effects/RegisterAll.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lmd::RegisterAllEffects();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
