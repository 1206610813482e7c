// INI settings files: sections and keys matched without regard to case, integers written in
// decimal and read in decimal or "0x" hexadecimal, booleans written as 1 and 0. Files are 8-bit
// text; strings pass through byte for byte, so UTF-8 paths survive unchanged. A file that is
// missing, unreadable or not text reads as empty, so every value takes its default.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lmd {

// Parses a whole INI integer: optional sign, then decimal digits or "0x" and hex digits.
// Decimal values must fit a signed 32-bit integer; unsigned hexadecimal ones may use all 32 bits
// and are taken as two's complement ("0xFF000008" is -16777208). Anything else gives nothing.
std::optional<int> ParseIniInteger(std::string_view text);

class tIniFile {
public:
    tIniFile();
    // Reads the file at path; see LoadFile.
    explicit tIniFile(const std::string& path);
    ~tIniFile();
    tIniFile(const tIniFile&) = delete;
    tIniFile& operator=(const tIniFile&) = delete;

    // Replaces the contents by the file at path and remembers the path for Save. Never throws:
    // a file that cannot be read or holds a zero byte (not text) reads as empty.
    void LoadFile(const std::string& path);
    // Replaces the contents by the given text (same rules as LoadFile).
    void LoadText(std::string_view text);
    const std::string& Path() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Any integer other than 0 reads as true; a value that is not an integer gives the default.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // A value holding a line break or a zero byte cannot be stored in one line; it is written
    // empty rather than letting it break the file into further keys.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> Sections() const; // in file order

    // The file's text as Save writes it.
    std::string Text() const;
    // Writes the contents to Path() through a temporary file renamed into place; throws
    // std::runtime_error when the file cannot be written. The folder must exist.
    void Save() const;

private:
    struct tImpl;
    std::unique_ptr<tImpl> impl_;
    std::string path_;
};

} // namespace lmd
