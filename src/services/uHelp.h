// Help: a folder of HTML pages shipped with the program (the "help file") or the help pages of
// the maker's web site, chosen by the help mode. Pages open in the user's browser.
//
// Every request names a topic; the program asks for "all". The web address of a topic is
// site address + URL prefix + topic + URL suffix; the local page is help folder + topic + ".html".
#pragma once

#include <functional>
#include <string>

namespace lmd {

enum : int {
    hmOnline = 1,             // the web site only
    hmHelpFile = 2,           // the help folder only; nothing happens when its page is missing
    hmHelpFileThenOnline = 3, // the help folder's page when it exists, else the web site
};

// Composes the help state: the site address baseUrl (with "/" added when missing) + the first
// 16 characters of sitePath in lower case + "/"; from the section "Help" of the configuration
// file: "CHM_File" (the help folder, relative to the configuration file's folder; default
// "help"), "URL_Prefix" (default "help/en/index.html?p="; an empty value becomes "/help/en/")
// and "URL_Suffix" (default ".html"). A missing or unreadable file leaves the defaults.
void HelpInit(const std::string& configPath, const std::string& sitePath);
void HelpInit(const std::string& configPath, const std::string& sitePath,
              const std::string& baseUrl);

// A mode outside 1 ... 3 selects hmOnline. The mode is hmHelpFile until this is called.
void SetHelpMode(int mode);
int HelpMode();

// Shows the topic by the current mode; returns true when a page was handed to the browser.
bool ShowHelp(const std::string& topic);
// Called at exit. Help pages are shown by the user's browser, which the program does not own,
// so there is no help window of the program's own to close.
void CloseHelp();

std::string HelpSiteAddress(); // e.g. "https://lumenade.example/lumenade/"
std::string HelpFilePath();    // the help folder, with "/"
std::string HelpWebAddress(const std::string& topic);
std::string HelpFilePage(const std::string& topic); // the local page's file path
bool HelpFilePageExists(const std::string& topic);

// Opens an address (web page, file:// or mailto:) with the user's default program, showing
// the busy cursor meanwhile when a GUI application runs. Errors are not reported beyond the
// result.
bool OpenUrl(const std::string& url);
// Replaces what OpenUrl calls (tests capture the address); an empty function restores the
// default, QDesktopServices::openUrl.
using tUrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(tUrlOpener opener);

} // namespace lmd
