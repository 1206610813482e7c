/*
 * Fits a file path into a pixel width by dropping folders from the right end of its folder part
 * while always keeping the last component, and doubles ampersands so captions show them literally.
 */
#include "ShortenPath.h"

namespace lmd {

QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype slash = path.lastIndexOf('/');
    const QString last = path.mid(slash + 1);
    // The tail is "..." plus the last component with its slash; for "/a/b/c.jpg" the slash is at 4
    // and the tail is ".../c.jpg", while a path without a slash gets "..." plus the whole name.
    const QString tail = "..." + (slash >= 0 ? path.mid(slash) : last);
    // The longest start of the folders that still fits before the ellipsis.
    const QString folders = slash >= 0 ? path.left(slash) : QString();
    for (qsizetype keep = folders.size(); keep > 0; --keep) {
        const QString candidate = folders.left(keep) + tail;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    if (metrics.horizontalAdvance(tail) <= width) return tail;
    // Only reached when even the bare tail is too wide, so the ellipsis and last component are cut
    // at their right end.
    return metrics.elidedText(tail, Qt::ElideRight, width);
}

QString LiteralMnemonicText(QString text) {
    return text.replace('&', QStringLiteral("&&"));
}

} // namespace lmd
