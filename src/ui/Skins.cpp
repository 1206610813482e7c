/*
 * Switches the whole application's look between the platform's style and Fusion with a skin.
 * ApplySkin reads the skin's sheet from the skins folder and pulls its "@palette" colours out with
 * SkinPaletteFromSheet. It then passes style, palette and sheet to UseLook, which sets all three
 * on the application. The platform style's name is recorded once, before the first change, so that
 * turning skinning off can restore it.
 */
#include "Skins.h"

#include "services/uFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

namespace lmd {

namespace {

QString SkinsDir() {
    return QString::fromUtf8(SkinsFolder().c_str());
}

// The style the application started with: the platform's own look, used with skinning off.
const QString& PlatformStyleName() {
    // Captured on the first call only; a later first call would see the style UseLook had set.
    static const QString name = QApplication::style() ? QApplication::style()->name() : QString();
    return name;
}

QStyle* CreateStyle(const QString& name) {
    QStyle* style = name.isEmpty() ? nullptr : QStyleFactory::create(name);
    // An empty or unknown name falls back to Fusion.
    return style ? style : QStyleFactory::create("Fusion");
}

// A skin (or the built-in look) is Fusion with its own palette and the skin's sheet; with
// skinning off the platform's style takes the platform's palette again.
void UseLook(const QString& styleName, bool ownPalette, const QString& sheet,
             const tSkinPalette& colours) {
    QStyle* style = CreateStyle(styleName);
    if (!style) return;
    QApplication::setStyle(style); // the application owns it from here
    QPalette palette;              // empty: every role from the platform
    if (ownPalette) {
        // The style's standard palette is the base, and each declared colour then overrides one
        // group and role.
        palette = style->standardPalette();
        for (const tSkinColour& c : colours) palette.setColor(c.Group, c.Role, c.Colour);
    }
    QApplication::setPalette(palette);
    // Set after the palette; with skinning off the empty sheet removes the previous skin's rules.
    qApp->setStyleSheet(sheet);
}

struct tRoleName {
    const char* Name;
    QPalette::ColorRole Role;
};
// Role names as written after "@palette", compared case-sensitively; a name not listed here is
// ignored.
constexpr tRoleName kRoles[] = {
    {"Window", QPalette::Window},
    {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"AlternateBase", QPalette::AlternateBase},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
    {"PlaceholderText", QPalette::PlaceholderText},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText},
    {"BrightText", QPalette::BrightText},
    {"Light", QPalette::Light},
    {"Midlight", QPalette::Midlight},
    {"Mid", QPalette::Mid},
    {"Dark", QPalette::Dark},
    {"Shadow", QPalette::Shadow},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"Link", QPalette::Link},
    {"LinkVisited", QPalette::LinkVisited},
};

} // namespace

tSkinPalette SkinPaletteFromSheet(const QString& sheet) {
    tSkinPalette colours;
    // The group is optional, and the colour must be "#" plus exactly six hex digits; "@palette
    // Disabled:Text #7a7a7a" gives one entry, while "@palette Window #2b2d31" gives two, for
    // Active and Inactive.
    static const QRegularExpression line(QStringLiteral(
        "@palette\\s+(?:(Active|Inactive|Disabled):)?([A-Za-z]+)\\s+(#[0-9A-Fa-f]{6})"));
    for (auto it = line.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString group = m.captured(1);
        for (const tRoleName& r : kRoles) {
            if (m.captured(2) != QLatin1String(r.Name)) continue;
            const QColor colour(m.captured(3));
            if (group.isEmpty()) {
                for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
                    colours.push_back({g, r.Role, colour});
            } else {
                const QPalette::ColorGroup g = group == "Disabled"   ? QPalette::Disabled
                                               : group == "Inactive" ? QPalette::Inactive
                                                                     : QPalette::Active;
                colours.push_back({g, r.Role, colour});
            }
            break;
        }
    }
    return colours;
}

QStringList SkinNames() {
    QStringList names{kDefaultSkinName};
    const QDir dir(SkinsDir());
    QStringList files = dir.entryList({"*" + QString(kSkinExtension)}, QDir::Files, QDir::Name);
    // Drops the four characters of ".asz"; the entries come sorted by name.
    for (const QString& file : files) names << file.left(file.size() - 4);
    return names;
}

QString SkinFilePath(const std::string& name) {
    return SkinsDir() + QString::fromUtf8(name.c_str()) + kSkinExtension;
}

void ApplySkin(const std::string& name, bool enabled) {
    (void)PlatformStyleName(); // remembered before the first change
    if (!enabled) {
        UseLook(PlatformStyleName(), false, {}, {});
        return;
    }
    QString sheet;
    // The default name and an empty name use no sheet, so only Fusion's standard palette applies.
    if (!name.empty() && name != kDefaultSkinName) {
        QFile file(SkinFilePath(name));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            sheet = QString::fromUtf8(file.readAll());
    }
    // An unknown or unreadable skin shows the built-in look.
    UseLook("Fusion", true, sheet, SkinPaletteFromSheet(sheet));
}

void SetPendingLook(QLabel* header, bool pending) {
    if (!header) return;
    const bool was = header->property("pending").toBool();
    header->setFrameShadow(pending ? QFrame::Sunken : QFrame::Raised);
    // On the first call the property is unset, so it is set and polished even when pending is
    // false; later calls with an unchanged state skip the re-polish.
    if (was == pending && header->property("pending").isValid()) return;
    header->setProperty("pending", pending);
    // Style sheets that select on the property see the change only after a re-polish.
    header->style()->unpolish(header);
    header->style()->polish(header);
    header->update();
}

} // namespace lmd
