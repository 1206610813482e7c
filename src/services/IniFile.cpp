/*
 * Wraps a SimpleIni document behind tIniFile to load, query, change and write back settings files
 * as plain 8-bit text. Loading goes through LoadText, which starts from an empty document and
 * leaves it empty for oversized, unreadable, binary or unparsable input, so every read then falls
 * back to its default. Integers and booleans are read through ParseIniInteger, which accepts
 * decimal or hexadecimal 32-bit values. Writes change only the document in memory; Text and Save
 * turn it back into a file, and Save writes it to the loaded path through WriteFileAtomic.
 */
#include "IniFile.h"

#include "foundation/Files.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <list>
#include <stdexcept>
#include <system_error>

// Debian's SimpleIni needs the converter choice and the implementation switch before the
// include. No conversion: the files are 8-bit, and UTF-8 values pass through untouched.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace lmd {

namespace {

// Settings files are a few kilobytes; anything far larger is not one of ours.
constexpr std::uintmax_t MaxIniFileSize = 16u << 20;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Accepts an optional sign, then either decimal digits or 0x followed by hexadecimal digits. Any
// other character, an empty number or a value past the limit yields nullopt. Testing the limit
// after every digit keeps the value small enough that the 64-bit arithmetic cannot overflow.
std::optional<int> ParseIniInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    // A minus sign allows one more than the positive decimal range, so -2147483648 parses.
    // Hexadecimal allows the full 32 bits, so 0xFFFFFFFF becomes -1.
    const uint64_t limit = negative ? 0x80000000ull : (hex ? 0xFFFFFFFFull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (char c : text) {
        const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > limit) return std::nullopt;
    }
    // Two's complement wrap: hexadecimal values above 0x7FFFFFFF are negative numbers.
    uint32_t bits = static_cast<uint32_t>(value);
    // Negation happens in unsigned arithmetic. For 2147483648 the bits stay 0x80000000, which
    // reads as the smallest int.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

struct tIniFile::tImpl {
    // One value per key and no multi-line values. Turning spaces off writes key=value with no
    // blanks around the equals sign.
    CSimpleIniA ini{false, false, false};
    tImpl() {
        ini.SetUnicode(false);
        ini.SetSpaces(false);
    }
};

tIniFile::tIniFile() : impl_(std::make_unique<tImpl>()) {}

tIniFile::tIniFile(const std::string& path) : tIniFile() {
    LoadFile(path);
}

tIniFile::~tIniFile() = default;

void tIniFile::LoadFile(const std::string& path) {
    // The path is kept even when reading fails, so a later Save creates or replaces the file
    // there.
    path_ = path;
    std::string bytes;
    try {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size <= MaxIniFileSize) bytes = ReadFileBytes(path);
    } catch (const std::exception&) {
        bytes.clear(); // unreadable: every value takes its default
    }
    LoadText(bytes);
}

void tIniFile::LoadText(std::string_view text) {
    impl_->ini.Reset();
    impl_->ini.SetUnicode(false); // a UTF-8 mark in the last file switched it on
    // A zero byte means binary data, not a settings file.
    if (text.empty() || text.find('\0') != std::string_view::npos) return;
    if (impl_->ini.LoadData(text.data(), text.size()) < 0) {
        impl_->ini.Reset();
        impl_->ini.SetUnicode(false);
    }
}

std::string tIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? std::string(value) : defaultValue;
}

int tIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
    const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value) return defaultValue;
    return ParseIniInteger(value).value_or(defaultValue);
}

bool tIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value) return defaultValue;
    // Any integer other than 0 is true. Words such as true or yes are not integers and give the
    // default.
    const auto number = ParseIniInteger(value);
    return number ? *number != 0 : defaultValue;
}

void tIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // The document holds no multi-line values, so a value containing a line break or zero byte is
    // stored as an empty value instead.
    const bool oneLine = value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    if (impl_->ini.SetValue(section.c_str(), key.c_str(), oneLine ? value.c_str() : "") < 0)
        throw std::runtime_error("Out of memory while preparing a settings file.");
}

void tIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    if (impl_->ini.SetLongValue(section.c_str(), key.c_str(), value) < 0)
        throw std::runtime_error("Out of memory while preparing a settings file.");
}

void tIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

bool tIniFile::SectionExists(const std::string& section) const {
    return impl_->ini.GetSection(section.c_str()) != nullptr;
}

bool tIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::vector<std::string> tIniFile::Sections() const {
    CSimpleIniA::TNamesDepend names;
    impl_->ini.GetAllSections(names);
    // Sorting by load order lists sections in the order they were loaded or added.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& entry : names) result.emplace_back(entry.pItem);
    return result;
}

std::string tIniFile::Text() const {
    std::string text;
    // The false argument leaves out the UTF-8 signature at the start of the text.
    if (impl_->ini.Save(text, false) < 0)
        throw std::runtime_error("Cannot format the settings file " + path_ + ".");
    return text;
}

void tIniFile::Save() const {
    if (path_.empty()) throw std::runtime_error("A settings file without a name cannot be saved.");
    WriteFileAtomic(path_, Text());
}

} // namespace lmd
