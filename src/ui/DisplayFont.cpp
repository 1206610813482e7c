#include "DisplayFont.h"

#include "services/Settings.h"

#include <QFontDatabase>

#include <cmath>

namespace lmd {

QFont FontFromValues(const tFontValues& v) {
    // A family that is not installed (the stored default "Tahoma" on most Linux desktops)
    // gives way to the desktop's interface font, under its own name, so that what the
    // window uses and what Preferences names are the same font. The stored value stays.
    const QString family = QString::fromUtf8(v.Name.c_str());
    QFont font = QFontDatabase::hasFamily(family)
                     ? QFont(family)
                     : QFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // A negative height is the character height in pixels; a positive one is in points.
    if (v.Height < 0)
        font.setPixelSize(-v.Height);
    else if (v.Height > 0)
        font.setPointSize(v.Height);
    font.setBold(v.Style & fsBold);
    font.setItalic(v.Style & fsItalic);
    font.setUnderline(v.Style & fsUnderline);
    font.setStrikeOut(v.Style & fsStrikeOut);
    return font;
}

QFont DisplayQFont() {
    return FontFromValues(DisplayFontValues());
}

tFontValues ValuesFromFont(const QFont& font, int color) {
    tFontValues v;
    v.Name = font.family().toUtf8().toStdString();
    v.Height = font.pixelSize() > 0
                   ? -font.pixelSize()
                   : -static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    v.Height = ClampFontHeight(v.Height);
    v.Style = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
              (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    v.Color = color;
    return v;
}

} // namespace lmd
