/*
 * Builds the preset test's HTML report and the ordered walk over a presets folder. tPresetReport
 * collects HTML lines: Begin resets them, AddCell wraps cells into rows by their summed image
 * widths, and End closes the open row and the page. Text or Save then join the lines with CR LF,
 * and captions and image names pass through HtmlEscape and UrlEncodeFileName. PresetTreeChildren
 * lists a folder's visible folders and regular files, sorted by PresetTreeLess. WalkPresetTree
 * recurses through those listings, enters each canonical folder once and hands each ".lmx" file to
 * the visitor.
 */
#include "PresetReport.h"

#include <set>

#include "../foundation/Files.h"

#include <algorithm>
#include <system_error>

namespace lmd {

namespace fs = std::filesystem;

namespace {

// Decodes the UTF-8 sequence at s[i]; advances i. Malformed input gives U+FFFD for one byte.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        ++i;
        return c;
    }
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are malformed too.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is the least value each length may carry: C0 80 decodes to 0, which is below 0x80, so
    // it is overlong and rejected.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Negative, zero or positive as a sorts before, with or after b: letter case ignored, digit
// runs compared by value.
int NaturalCompare(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            // The last digit of a run is kept, so '000' compares as '0'.
            size_t si = i, sj = j; // skip leading zeros
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            const size_t li = ei - si, lj = ej - sj;
            // Without leading zeros the longer run is the larger number, so runs of any length
            // compare without conversion: comparing 'Glow 2' with 'Glow 10', 2 comes first on
            // length.
            if (li != lj) return li < lj ? -1 : 1;
            if (const int c = a.substr(si, li).compare(b.substr(sj, lj)); c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        // Other bytes compare lower-cased; non-ASCII bytes compare by value.
        const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiLower(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name runs out first, it comes first: 'Glow' before 'Glow 2'.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

// Decodes whole code points, so each character becomes one reference: 'é' (C3 A9) gives '&#233;'
// and a stray byte gives '&#65533;'. Control characters below 0x80 pass through unchanged.
std::string HtmlEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodePoint(utf8, i);
        switch (cp) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            if (cp < 0x80)
                out += static_cast<char>(cp);
            else
                out += "&#" + std::to_string(cp) + ";";
        }
    }
    return out;
}

// Works byte by byte, so 'é' becomes '%C3%A9' and a space becomes '%20'; '/' is encoded too, so
// the name stays a single path segment.
std::string UrlEncodeFileName(std::string_view utf8) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Writes the page and table openings and resets the row state; it must come before AddCell, and it
// lets one object build several reports.
void tPresetReport::Begin() {
    lines_ = {"<html><head></head><body>", "<table border=5>"};
    rowWidth_ = 0;
    rowOpen_ = false;
}

void tPresetReport::AddCell(const std::string& caption, const std::string& imageFile,
                            int imageWidth) {
    // The check uses the image width without the gap and runs before the cell is counted, so the
    // first cell of a row is placed even when it is wider than the limit. With 600-pixel images
    // each cell adds 625: the second fits (1225 ≤ 1280) and the third starts a new row.
    if (rowWidth_ + imageWidth > kRowLimit) {
        if (rowOpen_) {
            lines_.push_back("</tr>");
            rowOpen_ = false;
        }
        rowWidth_ = 0;
    }
    if (!rowOpen_) {
        lines_.push_back("<tr>");
        rowOpen_ = true;
    }
    lines_.push_back("<td>");
    lines_.push_back("<table>");
    lines_.push_back("<tr><td>" + HtmlEscape(caption) + "</td></tr>");
    lines_.push_back("<tr><td><img src=\"" + UrlEncodeFileName(imageFile) + "\"></td></tr>");
    lines_.push_back("</table>");
    lines_.push_back("</td>");
    rowWidth_ += imageWidth + kCellGap;
}

// Closes the row only if one is open, so a report without cells still ends as an empty table.
void tPresetReport::End() {
    if (rowOpen_) {
        lines_.push_back("</tr>");
        rowOpen_ = false;
    }
    lines_.push_back("</table>");
    lines_.push_back("</body></html>");
}

std::string tPresetReport::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void tPresetReport::Save(const fs::path& fileName) const {
    WriteFileAtomic(fileName, Text());
}

bool IsPresetFileName(const fs::path& path) {
    std::string ext = path.extension().string();
    // Only the last extension counts: 'A.LMX' is a preset and 'a.lmx.bak' is not.
    std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLower);
    return ext == ".lmx";
}

std::string PresetDisplayName(const fs::path& path) {
    std::string name = path.filename().string();
    // The extension is exactly four bytes here, so cutting four characters removes it.
    if (IsPresetFileName(path)) name.resize(name.size() - 4);
    return name;
}

bool PresetTreeLess(std::string_view nameA, bool folderA, std::string_view nameB, bool folderB) {
    // True exactly when a is a folder and b is not.
    if (folderA != folderB) return folderA;
    if (const int c = NaturalCompare(nameA, nameB); c != 0) return c < 0;
    // E.g. 'a' and 'A' tie in natural order, and byte order then puts 'A' (65) first.
    return nameA < nameB; // names differing only in case or leading zeros: a fixed order
}

bool PresetTreeHidden(std::string_view name) {
    return !name.empty() && name[0] == '.';
}

std::vector<tPresetTreeEntry> PresetTreeChildren(const fs::path& folder) {
    std::vector<tPresetTreeEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened gives no entries; an error partway ends the listing with the
    // entries read so far.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        tPresetTreeEntry entry;
        entry.Path = e.path();
        entry.Name = e.path().filename().string();
        if (PresetTreeHidden(entry.Name)) continue;
        // Links are followed: a shared collection may be linked into the presets folder.
        // Broken links, devices and sockets are left out.
        std::error_code kindError;
        const fs::file_status st = e.status(kindError);
        if (kindError) continue;
        if (fs::is_directory(st))
            entry.Folder = true;
        else if (!fs::is_regular_file(st))
            continue;
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return PresetTreeLess(a.Name, a.Folder, b.Name, b.Folder);
    });
    return entries;
}

namespace {

// `walked` holds the real paths of the folders entered so far: a folder reached again
// through a link (a loop, or one collection linked twice) is not walked again.
void WalkNode(const fs::path& node, bool folder, const std::function<bool()>& cancelled,
              const std::function<void(const fs::path&)>& visit, std::set<fs::path>& walked) {
    // Asked before every node, files included, so a cancel takes effect at the next item.
    if (cancelled && cancelled()) return;
    if (!folder) {
        if (IsPresetFileName(node)) visit(node);
        return;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(node, ec);
    // A folder whose canonical path cannot be resolved is skipped along with its contents.
    if (ec || !walked.insert(real).second) return;
    for (const tPresetTreeEntry& child : PresetTreeChildren(node))
        WalkNode(child.Path, child.Folder, cancelled, visit, walked);
}

} // namespace

void WalkPresetTree(const fs::path& node, const std::function<bool()>& cancelled,
                    const std::function<void(const fs::path&)>& visit) {
    // The starting node was chosen by the user and may itself be reached through a link.
    std::error_code ec;
    const fs::file_status st = fs::status(node, ec);
    if (ec || !(fs::is_directory(st) || fs::is_regular_file(st))) {
        if (cancelled) cancelled();
        return;
    }
    std::set<fs::path> walked;
    // The walked set lives only for this call, so separate walks share nothing.
    WalkNode(node, fs::is_directory(st), cancelled, visit, walked);
}

} // namespace lmd
