// What the open and save dialogs offer: the formats Lumenade reads, and one filter for each
// format it writes.
#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;

namespace lmd {

// "Supported Formats (...)" with every extension read, then a line for each format.
QString OpenDialogFilter();
// One filter for each written format, then "All Files (*)".
QStringList SaveDialogFilters();
// The extension a name typed without one gets under the filter ("jpg" for "All Files (*)").
QString SuffixForFilter(const QString& filter);
// Sets the save dialog's filters and makes its default extension follow the chosen filter.
void SetUpSaveDialog(QFileDialog& dialog);

} // namespace lmd
