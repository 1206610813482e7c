// The About box: product name, version and build date, the portable-mode marker, the copyright
// line and the links to the product's web site and to support by e-mail.
#pragma once

#include <QDate>
#include <QDialog>
#include <QPixmap>
#include <QString>

#include <string>

namespace lmd {

// The release's build date, shown in the locale's short date format.
inline const QDate kBuildDate{2010, 10, 18};

// "Version 1.0   Build date: " and the build date in the default locale's short format.
QString AboutVersionLine();
QString AboutCopyrightLine();
// The product's web page (the help site address) and the support mail address with its subject.
std::string ProductSiteAddress();
std::string SupportMailUrl();
// An address as shown in a link: without its scheme and without a trailing "/".
QString AddressWithoutScheme(const QString& address);
// The hint of the portable-mode marker: empty in run mode 0.
QString PortableHint(int runMode);

// The program's emblem at the given size (the About box shows it when the application has no
// window icon of its own).
QPixmap LumenadeEmblem(int size);

class TAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAboutDlg(int runMode, QWidget* owner = nullptr);

    // The two links.
    void sSiteClick();
    void sSupportClick();
};

} // namespace lmd
