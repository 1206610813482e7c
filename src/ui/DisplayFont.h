// The display font: the font of the status bar, the preset tree and the comments box, built
// from the stored font values.
#pragma once

#include <QFont>

namespace lmd {

struct tFontValues;

QFont DisplayQFont();
QFont FontFromValues(const tFontValues& values);
// The stored values of a font the user chose.
tFontValues ValuesFromFont(const QFont& font, int color);

} // namespace lmd
