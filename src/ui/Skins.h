// Skins: Qt style sheets in AppFolder + "skins/", selected by name; "Default (internal)" is the
// built-in Fusion look, and with skinning off the platform's own style is used.
#pragma once

#include <QColor>
#include <QPalette>
#include <QStringList>

#include <string>
#include <vector>

class QLabel;

namespace lmd {

inline constexpr const char* kDefaultSkinName = "Default (internal)";
inline constexpr const char* kSkinExtension = ".asz";

// The colours a skin declares for the palette, in comment lines of its sheet such as
// "@palette Window #2b2d31" or "@palette Disabled:Text #7a7a7a" (no group: active and inactive).
// Widgets that a sheet does not style (check marks, slider handles) then match the skin.
struct tSkinColour {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
    QColor Colour;
};
using tSkinPalette = std::vector<tSkinColour>;
tSkinPalette SkinPaletteFromSheet(const QString& sheet);

// SkinsFolder() + name + ".asz".
QString SkinFilePath(const std::string& name);

// The names offered: "Default (internal)" first, then the skin files found.
QStringList SkinNames();
// Applies the skin to the whole application (an unknown name falls back to the default).
void ApplySkin(const std::string& name, bool enabled);
// The "Preview:" header looks sunken while an effect is pending.
void SetPendingLook(QLabel* header, bool pending);

} // namespace lmd
