// Skins: Qt style sheets in AppFolder + "skins/", selected by name; "Default (internal)" is the
// built-in Fusion look, and with skinning off the platform's own style is used.
#pragma once

#include <QStringList>

#include <string>

class QLabel;

namespace lmd {

inline constexpr const char* kDefaultSkinName = "Default (internal)";

// The names offered: "Default (internal)" first, then the skin files found.
QStringList SkinNames();
// Applies the skin to the whole application (an unknown name falls back to the default).
void ApplySkin(const std::string& name, bool enabled);
// The "Preview:" header looks sunken while an effect is pending.
void SetPendingLook(QLabel* header, bool pending);

} // namespace lmd
