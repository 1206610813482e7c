// Portable Float Map: a short text header, then 32-bit floats, bottom row first. The sign of
// the scale gives the byte order. Values are copied as bit patterns, never through arithmetic,
// so every float (negative, above 1, NaN payloads) comes back exactly as written.
#include "Codecs.h"

#include "CodecDetail.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lmd {

namespace {

// Every header, size and write error in this file leaves as a std::runtime_error that carries the
// given message.
[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Only these four characters separate header fields, so any other byte, such as a form feed, stays
// inside a token and makes its parse fail.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Walks the header with one cursor: each call consumes what it accepts and throws on anything
// else, so ReadPfm must call them in header order. It holds a reference, so the string must
// outlive the scanner.
class tHeaderScanner {
public:
    explicit tHeaderScanner(const std::string& bytes) : bytes_(bytes) {}
    size_t Pos() const { return pos_; }

    void SkipSpaces() {
        const size_t start = pos_;
        while (pos_ < bytes_.size() && IsSpace(bytes_[pos_])) ++pos_;
        // At least one separator is required between fields.
        if (pos_ == start) Fail("invalid PFM header");
    }
    // The next run of non-space characters, at most `limit` long.
    std::string Token(size_t limit) {
        const size_t start = pos_;
        while (pos_ < bytes_.size() && !IsSpace(bytes_[pos_]) && pos_ - start <= limit) ++pos_;
        if (pos_ == start || pos_ - start > limit) Fail("invalid PFM header");
        return bytes_.substr(start, pos_ - start);
    }
    // Nine digits keep the value below 10^9. A leading '-' parses but fails the v < 0 test, and
    // from_chars does not accept '+'.
    long long Size() {
        const std::string t = Token(9);
        long long v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || end != t.data() + t.size() || v < 0) Fail("invalid PFM size");
        return v;
    }
    // Exactly one whitespace character ends the header.
    void EndOfHeader() {
        // Only one byte is consumed, because the first float byte may itself have a whitespace
        // value.
        if (pos_ >= bytes_.size() || !IsSpace(bytes_[pos_])) Fail("invalid PFM header");
        ++pos_;
    }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// Builds the float's bit pattern; little-endian bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
uint32_t LoadWord(const unsigned char* p, bool littleEndian) {
    if (littleEndian)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

} // namespace

void ReadPfm(const std::string& bytes, tChannelImage& image) {
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != 'F' && bytes[1] != 'f'))
        Fail("not a PFM image");
    // 'F' stores three floats per pixel and 'f' stores one grey float.
    const int fileChannels = bytes[1] == 'F' ? 3 : 1;
    tHeaderScanner scan(bytes);
    scan.Token(2);
    scan.SkipSpaces();
    const long long width = scan.Size();
    scan.SkipSpaces();
    const long long height = scan.Size();
    scan.SkipSpaces();
    // Only the sign of the scale is used. Zero, including -0.0, is refused because its sign cannot
    // choose a byte order, and "inf" or "nan" fail isfinite.
    const std::string scaleText = scan.Token(64);
    double scale = 0;
    const auto [end, ec] =
        std::from_chars(scaleText.data(), scaleText.data() + scaleText.size(), scale);
    if (ec != std::errc() || end != scaleText.data() + scaleText.size() || !std::isfinite(scale) ||
        scale == 0)
        Fail("invalid PFM scale");
    scan.EndOfHeader();
    // The sizes are checked before any of the multiplications below.
    codec::CheckImageSize("PFM", width, height);

    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // For example, width 4 gives 4 × 3 × 4 = 48 bytes per row in colour and 16 in grey.
    const size_t rowBytes = w * static_cast<size_t>(fileChannels) * 4;
    const size_t needed = rowBytes * h;
    const size_t available = bytes.size() - scan.Pos();
    if (available < needed) Fail("truncated PFM data");
    // The data must match the header exactly, so trailing bytes are refused.
    if (available > needed) Fail("PFM data longer than its header says");

    const bool littleEndian = scale < 0;
    // The image always gets three planes, and a grey file copies its single value into each of
    // them (fc stays 0).
    image.SetSize(static_cast<int>(width), static_cast<int>(height), 3);
    float* planes[3] = {image.Channel(1), image.Channel(2), image.Channel(3)};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + scan.Pos();
    for (size_t r = 0; r < h; ++r) {
        const unsigned char* src = data + r * rowBytes;
        // With h = 3, file row 0 lands in image row 2.
        const size_t rowStart = (h - 1 - r) * w; // the file starts with the bottom row
        for (size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int fc = fileChannels == 3 ? c : 0;
                const uint32_t word = LoadWord(src + (x * fileChannels + fc) * 4, littleEndian);
                planes[c][rowStart + x] = std::bit_cast<float>(word);
            }
    }
}

// Writes only the first three channels, always as colour and always little-endian, whatever the
// host byte order.
void WritePfm(const tChannelImage& image, std::FILE* out) {
    if (!out) Fail("PFM write failed: no output file");
    if (image.ChannelCount() < 3) Fail("PFM needs an image with three channels");
    if (image.Width() <= 0 || image.Height() <= 0) Fail("cannot write an empty image as PFM");
    const std::string header =
        "PF\n" + std::to_string(image.Width()) + " " + std::to_string(image.Height()) + "\n-1.0\n";
    const auto put = [out](const void* data, size_t size) {
        if (std::fwrite(data, 1, size, out) != size)
            Fail(std::string("PFM write failed: ") + std::strerror(errno));
    };
    put(header.data(), header.size());

    const size_t w = static_cast<size_t>(image.Width());
    const float* planes[3] = {image.Channel(1), image.Channel(2), image.Channel(3)};
    std::vector<unsigned char> row(w * 3 * 4);
    for (int y = image.Height() - 1; y >= 0; --y) {
        const size_t rowStart = static_cast<size_t>(y) * w;
        unsigned char* dst = row.data();
        for (size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint32_t word = std::bit_cast<uint32_t>(planes[c][rowStart + x]);
                // Byte i holds bits 8i to 8i+7, least significant first, which matches the -1.0
                // scale in the header.
                for (int i = 0; i < 4; ++i) *dst++ = static_cast<unsigned char>(word >> (8 * i));
            }
        put(row.data(), row.size());
    }
    // Flushing makes errors from buffered writes show up here instead of going unnoticed.
    if (std::fflush(out) != 0) Fail(std::string("PFM write failed: ") + std::strerror(errno));
}

} // namespace lmd
