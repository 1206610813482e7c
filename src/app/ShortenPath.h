// Fitting a file path into a given width, as menus show recent files.
#pragma once

#include <QFontMetrics>
#include <QString>

namespace lmd {

// The path unchanged when it fits into `width` pixels; otherwise folders in its middle are
// replaced by "..." so that its start and its whole last component remain ("/home/ann/.../
// beach.jpg"). Only when even ".../" and the last component do not fit is the last component
// itself shortened at its end.
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width);

// Text for a menu item or button caption: every "&" doubled, so it shows as itself and does
// not underline the next letter.
QString LiteralMnemonicText(QString text);

} // namespace lmd
