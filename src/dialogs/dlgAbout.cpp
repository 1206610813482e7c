#include "dlgAbout.h"

#include "services/Product.h"
#include "services/uHelp.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace lmd {

namespace {

// Links are navy; on a dark skin navy cannot be read, and the skin's link colour is used.
QString LinkHtml(const QString& href, const QString& text, const QPalette& palette) {
    // A window lightness of 128 or more out of 255 counts as a light skin. A window colour of
    // lightness 200 gives navy; one of 40 gives the palette's Link colour as a "#rrggbb" name.
    const bool light = palette.color(QPalette::Window).lightness() >= 128;
    const QString colour = light ? QStringLiteral("navy") : palette.color(QPalette::Link).name();
    // Both href and text are HTML-escaped, so an ampersand, angle bracket or quote in an address
    // cannot break the attribute or the markup.
    return QString("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
        .arg(href.toHtmlEscaped(), colour, text.toHtmlEscaped());
}

QLabel* LinkLabel(const char* name, const QString& href, const QString& text, QWidget* parent) {
    // The colour is taken from the parent's palette at construction and baked into the HTML, so a
    // later palette change does not recolour the link.
    auto* label = new QLabel(LinkHtml(href, text, parent->palette()), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // External opening is off, so activating a link only emits linkActivated, which the dialog
    // connects to its own click handlers.
    label->setOpenExternalLinks(false);
    return label;
}

// A four-pointed glitter star.
void DrawStar(QPainter& p, QPointF c, double r, const QColor& color) {
    QPainterPath star;
    // w is the half-width of the waist. The path alternates between four tips at distance r and
    // four inner corners at (±w, ±w), which gives thin points. For r = 10 the inner corners sit
    // 1.8 from the centre on each axis.
    const double w = r * 0.18;
    star.moveTo(c.x(), c.y() - r);
    star.lineTo(c.x() + w, c.y() - w);
    star.lineTo(c.x() + r, c.y());
    star.lineTo(c.x() + w, c.y() + w);
    star.lineTo(c.x(), c.y() + r);
    star.lineTo(c.x() - w, c.y() + w);
    star.lineTo(c.x() - r, c.y());
    star.lineTo(c.x() - w, c.y() - w);
    star.closeSubpath();
    // The pen and brush set here stay on the painter after return, so any caller that draws
    // afterwards sets its own.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(star);
}

// The decorative picture: an evening landscape with a blooming sun and a few glitter stars.
QPixmap DecorativePicture() {
    // The 192×158 size matches the fixed size of the imgPicture label, so changing one without the
    // other crops or pads the picture.
    QPixmap pixmap(192, 158);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel offset puts the 1-pixel outline on pixel centres, and the clip keeps every
    // later fill inside the rounded corners.
    frame.addRoundedRect(QRectF(0.5, 0.5, 191, 157), 6, 6);
    p.setClipPath(frame);

    QLinearGradient sky(0, 0, 0, 158);
    sky.setColorAt(0.0, QColor(0x23, 0x2A, 0x5C));
    sky.setColorAt(0.45, QColor(0xB8, 0x4A, 0x62));
    sky.setColorAt(0.75, QColor(0xF2, 0x9E, 0x4C));
    sky.setColorAt(1.0, QColor(0xFF, 0xD8, 0x8A));
    p.fillRect(pixmap.rect(), sky);

    // The bloom is centred on the same point as the largest star drawn below, so that star sits in
    // the middle of the glow.
    const QPointF sun(118, 98);
    QRadialGradient bloom(sun, 70);
    bloom.setColorAt(0.0, QColor(255, 250, 220, 255));
    bloom.setColorAt(0.18, QColor(255, 236, 170, 230));
    bloom.setColorAt(0.45, QColor(255, 190, 110, 90));
    bloom.setColorAt(1.0, QColor(255, 160, 90, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(bloom);
    p.drawEllipse(sun, 70, 70);

    // The far hills are drawn before the near ones so that the nearer, darker silhouette overlaps
    // them. Both paths close along the bottom edge at y = 158.
    QPainterPath far;
    far.moveTo(0, 112);
    far.cubicTo(40, 92, 70, 118, 110, 104);
    far.cubicTo(140, 94, 170, 108, 192, 100);
    far.lineTo(192, 158);
    far.lineTo(0, 158);
    far.closeSubpath();
    p.setBrush(QColor(0x6A, 0x3A, 0x5A));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(0, 132);
    near.cubicTo(50, 116, 90, 142, 140, 128);
    near.cubicTo(165, 121, 180, 126, 192, 124);
    near.lineTo(192, 158);
    near.lineTo(0, 158);
    near.closeSubpath();
    p.setBrush(QColor(0x2E, 0x1E, 0x3A));
    p.drawPath(near);

    DrawStar(p, QPointF(38, 30), 9, QColor(255, 255, 255, 230));
    DrawStar(p, QPointF(160, 24), 6, QColor(255, 255, 255, 200));
    DrawStar(p, QPointF(76, 54), 4, QColor(255, 240, 220, 190));
    DrawStar(p, QPointF(118, 98), 22, QColor(255, 255, 255, 200));

    // Clipping is turned off before the outline is stroked so that the stroke is not cut in half
    // by the clip path it traces.
    p.setClipping(false);
    p.setPen(QPen(QColor(0, 0, 0, 70), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    return pixmap;
}

// The portable-mode marker: a small carry case.
QPixmap PortableImage() {
    // A handle outline above a filled case body. The 28×24 size matches imgPort's fixed size and
    // the geometry given to labelPort.
    QPixmap pixmap(28, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3C, 0x3C, 0x3C), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9.5, 1.5, 9, 6), 2, 2);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1));
    p.setBrush(QColor(0x4F, 0x8E, 0xD8));
    p.drawRoundedRect(QRectF(1.5, 5.5, 25, 17), 3, 3);
    return pixmap;
}

} // namespace

// QLocale() is the default locale, so the date's short format follows whatever locale the
// application has set as default.
QString AboutVersionLine() {
    return QStringLiteral("Version 1.0   Build date: ") +
           QLocale().toString(kBuildDate, QLocale::ShortFormat);
}

QString AboutCopyrightLine() {
    return QStringLiteral("Copyright \u00A9 2010 ") + QString::fromUtf8(CompanyName);
}

std::string ProductSiteAddress() {
    const std::string site = HelpSiteAddress();
    // Only an empty help address falls through. The composed address then uses at most the first
    // 16 characters of HelpSitePath, lower-cased, between HelpBaseURL and a closing slash.
    if (!site.empty()) return site;
    // Before help is set up: the address help would compose from the same constants.
    return std::string(HelpBaseURL) +
           QString::fromUtf8(HelpSitePath).left(16).toLower().toStdString() + "/";
}

std::string SupportMailUrl() {
    // The result is both the support link's href and the URL that OpenUrl receives; the link's
    // visible text is the bare mail address.
    return std::string("mailto:") + SupportMailAddress + "?subject=" + SupportMailSubject;
}

QString AddressWithoutScheme(const QString& address) {
    QString shown = address;
    const qsizetype scheme = shown.indexOf(QStringLiteral("://"));
    // Only the first "://" counts, and an address without one keeps all its text.
    if (scheme >= 0) shown = shown.mid(scheme + 3);
    while (shown.endsWith(u'/')) shown.chop(1);
    return shown;
}

QString PortableHint(int runMode) {
    // Only run modes 1 and 2 have hints. Mode 0 and any other value give an empty text, which
    // hides the marker in the dialog.
    switch (runMode) {
    case 1:
        return "Running in portable mode";
    case 2:
        return "Running in strict portable mode";
    default:
        return {};
    }
}

QPixmap LumenadeEmblem(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing happens in a 64-unit square scaled to size, so size 32 halves every coordinate and
    // pen width.
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient body(0, 0, 64, 64);
    body.setColorAt(0.0, QColor(0xFF, 0xB3, 0x47));
    body.setColorAt(1.0, QColor(0xC8, 0x3E, 0x6E));
    p.setPen(QPen(QColor(0x8A, 0x2A, 0x4E), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
    QRadialGradient glow(QPointF(32, 32), 24);
    glow.setColorAt(0.0, QColor(255, 255, 240, 255));
    glow.setColorAt(0.4, QColor(255, 244, 200, 170));
    glow.setColorAt(1.0, QColor(255, 230, 180, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(32, 32), 24, 24);
    // The central star is drawn over the glow, with the glow's centre, and a smaller star sits
    // near the top-right corner.
    DrawStar(p, QPointF(32, 32), 22, QColor(255, 255, 255, 235));
    DrawStar(p, QPointF(47, 17), 6, QColor(255, 255, 255, 200));
    return pixmap;
}

// runMode only selects the portable marker's visibility, digit and tooltip; the rest of the dialog
// is the same in every mode.
TAboutDlg::TAboutDlg(int runMode, QWidget* owner) : QDialog(owner) {
    setObjectName("AboutDlg");
    setWindowTitle("About Lumenade");
    // Removes the title-bar help button, since help comes from F1 instead.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 10);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);

    // Left: the icon beside the name, then the version, copyright and links below both.
    auto* texts = new QGridLayout;
    texts->setHorizontalSpacing(12);
    texts->setVerticalSpacing(4);
    auto* icon = new QLabel(this);
    icon->setObjectName("imgIcon");
    const QIcon appIcon = QApplication::windowIcon();
    // The application's window icon is used when it is set; otherwise the painted emblem is used
    // at the same 64 pixels.
    icon->setPixmap(appIcon.isNull() ? LumenadeEmblem(64) : appIcon.pixmap(64, 64));
    icon->setFixedSize(64, 64);
    auto* lblAppName = new QLabel("Lumenade", this);
    lblAppName->setObjectName("lblAppName");
    QFont big = lblAppName->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    lblAppName->setFont(big);
    auto* lblAppVersion = new QLabel(AboutVersionLine(), this);
    lblAppVersion->setObjectName("lblAppVersion");
    auto* sCopyright = new QLabel(AboutCopyrightLine(), this);
    sCopyright->setObjectName("sCopyright");
    sCopyright->setWordWrap(true);
    // The same address serves as the href and, stripped of its scheme and trailing slashes, as the
    // visible text.
    const QString site = QString::fromStdString(ProductSiteAddress());
    auto* sSite = LinkLabel("sSite", site, AddressWithoutScheme(site), this);
    auto* sSupport = LinkLabel("sSupport", QString::fromStdString(SupportMailUrl()),
                               QString::fromUtf8(SupportMailAddress), this);
    texts->addWidget(icon, 0, 0);
    texts->addWidget(lblAppName, 0, 1, Qt::AlignVCenter | Qt::AlignLeft);
    texts->setRowMinimumHeight(1, 6);
    texts->addWidget(lblAppVersion, 2, 0, 1, 2);
    texts->setRowMinimumHeight(3, 14);
    texts->addWidget(sCopyright, 4, 0, 1, 2);
    texts->setRowMinimumHeight(5, 10);
    texts->addWidget(sSite, 6, 0, 1, 2);
    texts->addWidget(sSupport, 7, 0, 1, 2);
    texts->setRowStretch(8, 1);
    // Column 1 takes the spare width, so the icon column stays at 64 pixels and the name sits
    // right beside it.
    texts->setColumnStretch(1, 1);
    top->addLayout(texts, 1);

    auto* picture = new QLabel(this);
    picture->setObjectName("imgPicture");
    picture->setPixmap(DecorativePicture());
    picture->setFixedSize(192, 158);
    top->addWidget(picture, 0, Qt::AlignTop);
    outer->addLayout(top, 1);

    // The portable-mode marker: the digit of the mode over a small picture, both with the hint.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* imgPort = new QLabel(this);
    imgPort->setObjectName("imgPort");
    imgPort->setPixmap(PortableImage());
    imgPort->setFixedSize(28, 24);
    // labelPort is a child of imgPort, placed over the case body from y = 5, so the digit is drawn
    // on the case rather than in the layout.
    auto* labelPort = new QLabel(imgPort);
    labelPort->setObjectName("labelPort");
    labelPort->setAlignment(Qt::AlignCenter);
    labelPort->setGeometry(0, 5, 28, 19);
    QFont digit = labelPort->font();
    digit.setBold(true);
    labelPort->setFont(digit);
    QPalette white = labelPort->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    labelPort->setPalette(white);
    const QString hint = PortableHint(runMode);
    // The marker is hidden in any mode without a hint, that is, mode 0 or an unknown mode.
    imgPort->setVisible(!hint.isEmpty());
    // Any mode other than 2 shows "1"; in the modes where the marker is hidden, the digit is never
    // seen.
    labelPort->setText(runMode == 2 ? "2" : "1");
    // While the marker is hidden, the tooltip falls back to mode 1's hint. The digit label copies
    // the tooltip because it covers most of the image and would otherwise take the hover.
    imgPort->setToolTip(hint.isEmpty() ? PortableHint(1) : hint);
    labelPort->setToolTip(imgPort->toolTip());
    bottom->addWidget(imgPort, 0, Qt::AlignVCenter);
    bottom->addSpacing(10);
    auto* bClose = new QPushButton("&Close", this);
    bClose->setObjectName("bClose");
    bClose->setDefault(true);
    bottom->addWidget(bClose);
    outer->addLayout(bottom);

    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
    // The link text passed by linkActivated is ignored, because the handlers recompute the address
    // themselves.
    connect(sSite, &QLabel::linkActivated, this, [this] { sSiteClick(); });
    connect(sSupport, &QLabel::linkActivated, this, [this] { sSupportClick(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ShowHelp("all"); });

    // The designed size, grown where the fonts need more room for a caption.
    setFixedSize(QSize(498, 278).expandedTo(minimumSizeHint()));
}

void TAboutDlg::sSiteClick() {
    // The address is recomputed through ProductSiteAddress, so it follows help's current address
    // rather than the text shown when the dialog was built.
    OpenUrl(ProductSiteAddress());
}

void TAboutDlg::sSupportClick() {
    OpenUrl(SupportMailUrl());
}

} // namespace lmd
