/*
 * Reads and writes preset files. Loading decodes the bytes by their byte order mark into UTF-8
 * lines and compares the first line with kPresetMagic, ignoring ASCII case. It then skips lines
 * starting with '//' and hands every other line to ParseInvocation, collecting the results in
 * Lines. Writing goes the other way: the magic line, each comment behind '//', then one
 * InvocationText per history entry, each line encoded separately as UTF-16 LE. PresetResultMessage
 * turns load results into the messages callers show.
 */
#include "Preset.h"
#include "Invocation.h"

#include "../foundation/Files.h"

#include <cctype>

namespace lmd {

namespace {

// Picks the byte count from the code point's range, so U+00E9 becomes C3 A9; values from
// Utf16ToUtf8 never exceed 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads 16-bit units from start in the chosen byte order and drops a final odd byte.
std::string Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian) {
    std::string out;
    out.reserve((bytes.size() - start) / 2);
    auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        // The low unit is read only if both of its bytes exist; a high surrogate at the very end
        // becomes U+FFFD below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // E.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD; // unpaired surrogate
        AppendUtf8(out, u);
    }
    return out;
}

// UTF-8 to UTF-16 LE; malformed bytes become U+FFFD.
void AppendUtf16Le(std::string& out, const std::string& text) {
    auto put = [&](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // A sequence cut off by the end, or one with a bad continuation byte, yields U+FFFD
            // for the lead byte alone; the bytes after it are then read on their own.
            if (i + len > text.size()) {
                len = 1;
            } else {
                // Keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2-, 3- or 4-byte
                // sequences.
                cp = c & (0xFF >> (len + 1));
                for (size_t k = 1; k < len; ++k) {
                    const auto cc = static_cast<unsigned char>(text[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        len = 1;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
                // Surrogates and values past U+10FFFF have no UTF-16 form, so they become U+FFFD.
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
        i += len;
    }
}

std::string AsciiLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// FF FE means UTF-16 LE, FE FF means UTF-16 BE, and EF BB BF means UTF-8 with the mark dropped;
// other bytes are used as UTF-8 unchanged.
std::vector<std::string> DecodeTextLines(const std::string& bytes) {
    std::string text;
    const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        text = Utf16ToUtf8(bytes, 2, false);
    } else if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        text = Utf16ToUtf8(bytes, 2, true);
    } else if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }
    std::vector<std::string> lines;
    std::string line;
    bool open = false; // characters since the last break
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        size_t breakLen = 0;
        if (c == '\r')
            breakLen = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        else if (c == '\n')
            breakLen = 1;
        else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                 text[i + 2] == '\xA8')
            breakLen = 3;
        if (breakLen) {
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            i += breakLen - 1;
        } else {
            line += c;
            open = true;
        }
    }
    // A break always ends a line, even an empty one, but text after the last break counts only if
    // there is some: 'a\r\n' gives one line, and 'a\r\n\r\n' gives 'a' and ''.
    if (open) lines.push_back(std::move(line));
    return lines;
}

// Any exception from reading becomes prReadFailed; the bytes then take the same path as
// LoadFromBytes.
int tPresetFile::LoadFromFile(const std::filesystem::path& fileName) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(fileName);
    } catch (...) {
        return prReadFailed;
    }
    return LoadFromBytes(bytes);
}

int tPresetFile::LoadFromBytes(const std::string& bytes) {
    try {
        const std::vector<std::string> lines = DecodeTextLines(bytes);
        // Cleared before the magic check, so every load that gets past decoding starts from an
        // empty list, whatever its result.
        Lines.Clear();
        if (lines.empty()) return prNotPreset;
        // Case is ignored for ASCII letters only; blanks around the magic line make it fail.
        if (AsciiLower(lines[0]) != AsciiLower(kPresetMagic)) return prNotPreset;
        bool failed = false;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Only '//' at the very start marks a comment; a blank line goes to ParseInvocation,
            // which gets no items from it, so the file is marked prParseFailed.
            if (line.size() >= 2 && line[0] == '/' && line[1] == '/') continue;
            if (auto effect = ParseInvocation(line))
                Lines.Add(std::move(effect));
            else
                failed = true;
        }
        // Lines that parsed stay in Lines even when others failed.
        return failed ? prParseFailed : prOk;
    } catch (...) {
        return prReadFailed;
    }
}

// Each line is encoded on its own and followed by CR LF, so DecodeTextLines reads back the same
// lines; a comment holding a line break would come back as several lines.
std::string PresetFileBytes(const std::vector<std::string>& comments,
                            const std::vector<const tEffect*>& history) {
    std::string out = "\xFF\xFE";
    auto line = [&](const std::string& text) {
        AppendUtf16Le(out, text);
        AppendUtf16Le(out, "\r\n");
    };
    line(kPresetMagic);
    for (const std::string& c : comments) line("//" + c);
    for (const tEffect* e : history) line(InvocationText(*e));
    return out;
}

void WritePresetFile(const std::filesystem::path& fileName,
                     const std::vector<std::string>& comments,
                     const std::vector<const tEffect*>& history) {
    WriteFileAtomic(fileName, PresetFileBytes(comments, history));
}

// prOk and any other code give an empty string.
std::string PresetResultMessage(int result, const std::string& fileName) {
    switch (result) {
    case prNotPreset:
        return "Not a valid lmx: " + fileName;
    case prReadFailed:
        return "Error loading lmx: " + fileName;
    case prParseFailed:
        return "Error parsing lmx: " + fileName;
    default:
        return {};
    }
}

} // namespace lmd
