// The product's names and its addresses on the web, kept in one place.
#pragma once

namespace lmd {

// The three words of the per-user data sub-path, in this order.
inline constexpr char CompanyName[] = "Kestrelsoft";
inline constexpr char ProductName[] = "Lumenade";
inline constexpr char ProductVersion[] = "1.0";

// The name of the desktop file, the icon and the AppStream entry (data/), and the window's
// application id.
inline constexpr char ApplicationId[] = "org.lumenade.Lumenade";

// The maker's site (ends with "/") and the product's path on it; help builds the site address
// HelpBaseURL + the site path in lower case + "/" from them.
inline constexpr char HelpBaseURL[] = "https://lumenade.example/";
inline constexpr char HelpSitePath[] = "Lumenade";

inline constexpr char SupportMailAddress[] = "support@lumenade.example";
// The subject of a support mail, already percent-encoded for a mailto address.
inline constexpr char SupportMailSubject[] = "Lumenade%20support%20request";

// The version-check page; ver carries the program version 1.0 as 100.
inline constexpr char VersionCheckURL[] = "https://lumenade.example/lumenade/version.html?ver=100";

} // namespace lmd
