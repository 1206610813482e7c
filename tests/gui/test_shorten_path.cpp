// Paths fitted into a menu's width: folders go, the file name stays.
#include "ShortenPath.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace lmd;

TEST(ShortenPath, KeepsTheStartAndTheWholeFileName) {
    const QFontMetrics fm(QApplication::font());
    const QString name = "beach at dawn.jpg";
    const QString deep = "/home/ann/Pictures/2026/Holidays/Coast/Best of the trip/" + name;
    const int width = fm.horizontalAdvance("/home/ann/Pic.../" + name) + 1;

    struct Case {
        QString path;
        int width;
        QString expected; // empty: only the properties below are checked
    } cases[] = {
        {"/tmp/a.jpg", 220, "/tmp/a.jpg"},
        {deep, fm.horizontalAdvance(deep), deep},
        {deep, width, "/home/ann/Pic.../" + name},
        {deep, fm.horizontalAdvance(".../" + name), ".../" + name},
    };
    for (const Case& c : cases) {
        const QString got = ShortenPath(c.path, fm, c.width);
        EXPECT_EQ(got.toStdString(), c.expected.toStdString()) << c.width;
        EXPECT_LE(fm.horizontalAdvance(got), c.width);
    }
    // A file name too long for the width on its own is cut at its end, after ".../".
    const QString huge = "/x/" + QString(200, 'w') + ".jpg";
    const QString got = ShortenPath(huge, fm, 220);
    EXPECT_TRUE(got.startsWith(".../www")) << got.toStdString();
    EXPECT_LE(fm.horizontalAdvance(got), 220);
    // Every shortening of a path that does not fit ends with its whole file name while one
    // fits.
    for (int w = fm.horizontalAdvance(".../" + name); w < fm.horizontalAdvance(deep); w += 7) {
        const QString s = ShortenPath(deep, fm, w);
        EXPECT_TRUE(s.endsWith("/" + name)) << w;
        EXPECT_TRUE(s.contains("...")) << w;
        EXPECT_LE(fm.horizontalAdvance(s), w);
    }
}

TEST(ShortenPath, AmpersandsShowAsThemselves) {
    EXPECT_EQ(LiteralMnemonicText("cats & dogs.jpg"), "cats && dogs.jpg");
    EXPECT_EQ(LiteralMnemonicText("a&&b"), "a&&&&b");
    EXPECT_EQ(LiteralMnemonicText("plain"), "plain");
}
