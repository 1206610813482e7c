// The text form of invocations: splitting, number syntax, parsing and printing.
#include "Invocation.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace lmd {

namespace {

// Bytes 1 to 32 count as blank, so tabs and other control characters separate items just as spaces
// do; NUL never reaches here because SplitCommaText cuts the line at it first.
inline bool IsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// Real conversion in the "C" locale whatever the user's locale is.
double StrToDoubleC(const std::string& text, bool& overflow) {
    // Created on first use and kept for the program's life; with it strtod_l reads '.' as the
    // decimal point.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    errno = 0;
    const double v = strtod_l(text.c_str(), nullptr, cLocale);
    // ERANGE with an infinite result is overflow; an ERANGE underflow returns a tiny or zero value
    // and is accepted.
    overflow = errno == ERANGE && std::isinf(v);
    return v;
}

} // namespace

// Items are split at commas and at blanks, with blanks around a comma ignored; a quoted item runs
// to its closing quote, a doubled quote standing for one. Example: ' a , "b""c" ,' gives a, b"c
// and an empty last item, and 'a b' gives a and b.
std::vector<std::string> SplitCommaText(std::string_view line) {
    // A NUL ends the line, as it ends a C string.
    const size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    std::vector<std::string> items;
    const size_t n = line.size();
    size_t pos = 0;
    while (pos < n && IsBlank(line[pos])) ++pos;
    while (pos < n) {
        std::string item;
        if (line[pos] == '"') {
            ++pos;
            while (pos < n) {
                if (line[pos] == '"') {
                    if (pos + 1 < n && line[pos + 1] == '"') {
                        item += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += line[pos++];
            }
        } else {
            const size_t start = pos;
            while (pos < n && !IsBlank(line[pos]) && line[pos] != ',') ++pos;
            item.assign(line.substr(start, pos - start));
        }
        items.push_back(std::move(item));
        while (pos < n && IsBlank(line[pos])) ++pos;
        if (pos < n && line[pos] == ',') {
            // Only a comma that is the very last character adds an empty final item; in 'a, ' the
            // trailing blanks are skipped and the loop ends with just a.
            if (pos == n - 1) items.emplace_back();
            ++pos;
            while (pos < n && IsBlank(line[pos])) ++pos;
        }
    }
    return items;
}

// Accepts leading spaces, one sign, then decimal digits or hex digits after '0x', '$' or 'x', with
// nothing after them. The magnitude builds in 64 bits and is rejected as soon as it exceeds 32
// bits, so the 64-bit arithmetic cannot wrap.
bool ParseIntText(std::string_view text, int32_t& value) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    std::string_view rest = text.substr(pos);
    int base = 10;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        rest.remove_prefix(2);
    } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
        base = 16;
        rest.remove_prefix(1);
    }
    if (rest.empty()) return false;
    uint64_t magnitude = 0;
    for (char c : rest) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (base == 10) {
        // Decimal keeps to the int32 range: '-2147483648' parses and '2147483648' fails.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
        value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                              : static_cast<int64_t>(magnitude));
        return true;
    }
    // Hexadecimal digits are a 32-bit pattern: $FFFFFFFF reads as -1.
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // A sign on hex negates the 32-bit pattern: '-$1' gives -1 and '-$FFFFFFFF' gives 1.
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

// Copies the accepted characters into clean and drops a leading '+', because from_chars rejects
// it. The mantissa needs a digit on one side of an optional point ('5.' and '.5' pass, '.' fails),
// an exponent needs digits, and anything after them, even a space, fails.
bool ParseRealText(std::string_view text, double& value) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::string clean;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        if (text[pos] == '-') clean += '-';
        ++pos;
    }
    auto digits = [&]() {
        size_t count = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            clean += text[pos++];
            ++count;
        }
        return count;
    };
    size_t mantissaDigits = digits();
    if (pos < text.size() && text[pos] == '.') {
        clean += text[pos++];
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        clean += 'e';
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) clean += text[pos++];
        if (digits() == 0) return false;
    }
    if (pos != text.size()) return false;
    double v = 0;
    const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    // from_chars flags both overflow and underflow as out of range without storing a value, so
    // strtod_l in the C locale is run to tell '1e400' from '1e-400'.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large is malformed; too small reads as the nearest tiny value or zero.
        bool overflow = false;
        v = StrToDoubleC(clean, overflow);
        if (overflow) return false;
    } else if (res.ec != std::errc() || res.ptr != clean.data() + clean.size()) {
        return false;
    }
    value = v;
    return true;
}

// Takes 15 significant digits from to_chars in scientific form, strips trailing zeros and places
// the point by the exponent: 123.45 gives digits 12345 with exponent 2 and prints '123.45', while
// 0.1 prints '0.1'.
std::string FormatReal(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    char buf[64];
    // d.dddddddddddddde[+-]XX: the value rounded to 15 significant digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view expText = sci.substr(ePos + 1);
    if (expText.front() == '+') expText.remove_prefix(1);
    // to_chars pads the exponent to two digits ('e-06'); reading it back as a number drops the
    // padding, and the '+' is removed first because from_chars rejects it.
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // Positional for exponents -5 to 14: 1e14 prints all 15 digits and 1e15 prints '1E15'; 0.00001
    // prints '0.00001' and 0.000001 prints '1E-6'.
    if (exponent >= -5 && exponent <= 14) {
        if (exponent >= 0) {
            const size_t intDigits = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

// Item 1 names the registered effect, item 2 must be 'x' plus a count in the integer syntax
// ('x$10' gives 16), and each later item is a type letter 'i', 'd' or 's' plus its value; one bad
// item rejects the whole line. 'Blur,x2,i10,d0.5' gives repeat 2, integer 10 and real 0.5.
std::unique_ptr<tEffect> ParseInvocation(std::string_view line) {
    const std::vector<std::string> items = SplitCommaText(line);
    if (items.empty()) return nullptr;
    const tRegisteredEffect* entry = FindEffect(items[0]);
    if (!entry) return nullptr;
    int32_t repeat = 1;
    if (items.size() >= 2) {
        const std::string& token = items[1];
        if (token.size() < 2 || token[0] != 'x') return nullptr;
        if (!ParseIntText(std::string_view(token).substr(1), repeat)) return nullptr;
    }
    tParams params;
    for (size_t i = 2; i < items.size(); ++i) {
        const std::string& item = items[i];
        // Empty items, such as those from ',,' or a final comma, are skipped instead of rejected.
        if (item.empty()) continue;
        const std::string_view value = std::string_view(item).substr(1);
        switch (item[0]) {
        case 'i': {
            int32_t v;
            if (!ParseIntText(value, v)) return nullptr;
            params.push_back(tEffectParam::Integer(v));
            break;
        }
        case 'd': {
            double v;
            if (!ParseRealText(value, v)) return nullptr;
            params.push_back(tEffectParam::Real(v));
            break;
        }
        case 's':
            // The value is the rest of the item, so a string with commas or blanks needs the whole
            // item, letter included, inside quotes.
            params.push_back(tEffectParam::Text(std::string(value)));
            break;
        default:
            return nullptr;
        }
    }
    auto effect = NewInvocation(*entry, std::move(params));
    effect->RepeatCount = repeat;
    return effect;
}

// Joins the values with commas, each behind the letter ParseInvocation reads; strings are written
// bare, without quotes.
std::string ParamsText(const tParams& params) {
    std::string text;
    for (const tEffectParam& p : params) {
        if (!text.empty()) text += ',';
        switch (p.Kind) {
        case pkInteger:
            text += 'i' + std::to_string(p.IntValue);
            break;
        case pkReal:
            text += 'd' + FormatReal(p.RealValue);
            break;
        case pkString:
            text += 's' + p.StrValue;
            break;
        default:
            break;
        }
    }
    return text;
}

std::string ParamsText(const tEffect& effect) {
    return ParamsText(effect.Params);
}

std::string ParamsText(const tRegisteredEffect& effect) {
    return ParamsText(effect.Params);
}

std::string InvocationText(const tEffect& effect) {
    // The repeat token is written even when it is 1, so output reads like 'Blur,x1,i10,i0'.
    std::string text = effect.Name + ",x" + std::to_string(effect.RepeatCount);
    std::string params = ParamsText(effect);
    if (!params.empty()) text += ',' + params;
    return text;
}

} // namespace lmd
