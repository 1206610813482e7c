/*
 * Supplies the filter texts of the open and save dialogs and keeps a save dialog's default
 * extension in step with the chosen filter.
 */
#include "FileDialogs.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>

namespace lmd {

QString OpenDialogFilter() {
    return QStringLiteral(
        "Supported Formats (*.jpg *.bmp *.png *.jpeg *.jpe *.jfif *.tif *.tiff *.webp *.heic "
        "*.heif *.hif *.avif *.pfm);;"
        "JPEG Files (*.jpg);;BMP Files (*.bmp);;PNG Files (*.png);;"
        "TIFF Files (*.tif *.tiff);;WebP Files (*.webp);;HEIF Files (*.heic *.heif *.hif);;"
        "AVIF Files (*.avif);;PFM Files (*.pfm);;All Files (*)");
}

QStringList SaveDialogFilters() {
    return {"JPEG Files (*.jpg)", "BMP Files (*.bmp)",   "PNG Files (*.png)",
            "TIFF Files (*.tif)", "WebP Files (*.webp)", "All Files (*)"};
}

QString SuffixForFilter(const QString& filter) {
    // Takes the extension of the first "(*.ext": "TIFF Files (*.tif)" gives "tif", while "All
    // Files (*)" has no dot after the star and falls back to "jpg".
    static const QRegularExpression firstPattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = firstPattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("jpg");
}

void SetUpSaveDialog(QFileDialog& dialog) {
    dialog.setNameFilters(SaveDialogFilters());
    dialog.setDefaultSuffix(SuffixForFilter(dialog.selectedNameFilter()));
    // The dialog is the context object, so the connection ends with the dialog and the captured
    // reference never outlives it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& f) { dialog.setDefaultSuffix(SuffixForFilter(f)); });
}

} // namespace lmd
