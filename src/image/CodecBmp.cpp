// Windows BMP: reading the uncompressed and run-length encoded variants, writing 24-bit. Every
// field of a file is checked against the file's size before it is used, so a damaged or hostile
// file ends in a message, never in a read outside the data.
#include "Codecs.h"

#include "CodecDetail.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lmd {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12; // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kOs2HeaderSize = 64; // OS/2 2.x: its own compression codes

enum : uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiJpeg = 4,
    kBiPng = 5,
    kBiAlphaBitfields = 6
};

[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Reads little-endian fields at absolute offsets and keeps only a pointer into `bytes`, so the
// string must outlive it; no read is bounds-checked here.
class tLittleEndian {
public:
    explicit tLittleEndian(const std::string& bytes)
        : data_(reinterpret_cast<const uint8_t*>(bytes.data())), size_(bytes.size()) {}
    size_t Size() const { return size_; }
    const uint8_t* At(size_t offset) const { return data_ + offset; }
    // Callers have checked that the field lies inside the data.
    uint32_t U16(size_t offset) const { return data_[offset] | (uint32_t(data_[offset + 1]) << 8); }
    uint32_t U32(size_t offset) const { return U16(offset) | (U16(offset + 2) << 16); }
    int32_t S32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }

private:
    const uint8_t* data_;
    size_t size_;
};

// One colour field of a 16- or 32-bit pixel, widened or narrowed to 0 ... 255.
struct tChannelMask {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t maxValue = 1;

    // Set is only called with a non-zero mask (after CheckMasks, or with the fixed defaults).
    // shift counts the zero bits below the field and maxValue is the field's full scale; for
    // example, 0x7C00 gives shift 10 and maxValue 31.
    void Set(uint32_t m) {
        mask = m;
        shift = std::countr_zero(m);
        maxValue = static_cast<uint64_t>(m >> shift);
    }
    // Rounds to nearest: with maxValue 31, a field value of 16 gives (16 * 255 + 15) / 31 = 132,
    // and 31 gives 255. The 64-bit product keeps a full 32-bit field from overflowing.
    uint8_t Extract(uint32_t pixel) const {
        const uint64_t v = (pixel & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
    }
};

// Each mask must be non-zero, a single run of set bits and within the pixel's bits, and no two
// masks may share a bit. Contiguity test: 0xB0 shifts down to 0xB (binary 1011), and 0xB & 0xC is
// non-zero, so it fails; 0xF0 gives 0xF & 0x10 = 0, so it passes.
void CheckMasks(uint32_t r, uint32_t g, uint32_t b, unsigned bitCount) {
    for (uint32_t m : {r, g, b}) {
        if (m == 0) Fail("BMP colour mask is empty");
        const uint32_t field = m >> std::countr_zero(m);
        if ((field & (field + 1)) != 0) Fail("BMP colour mask is not contiguous");
        if (bitCount < 32 && (m >> bitCount) != 0) Fail("BMP colour mask exceeds the pixel size");
    }
    if ((r & g) || (r & b) || (g & b)) Fail("BMP colour masks overlap");
}

// Height is kept positive, with topDown carrying the sign; stride is the padded length of a stored
// row in bytes.
struct tBmpLayout {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    unsigned bitCount = 0;
    uint32_t compression = kBiRgb;
    uint64_t dataOffset = 0;
    uint64_t stride = 0;
    tChannelMask red, green, blue;
    std::vector<uint8_t> palette; // blue, green, red per entry
};

tBmpLayout ReadLayout(const tLittleEndian& in) {
    const uint64_t fileSize = in.Size();
    if (fileSize < kFileHeaderSize + 4) Fail("truncated BMP header");
    tBmpLayout l;
    l.dataOffset = in.U32(10);
    const uint32_t headerSize = in.U32(14);
    if (headerSize != kCoreHeaderSize && headerSize != kInfoHeaderSize && headerSize != 52 &&
        headerSize != 56 && headerSize != kOs2HeaderSize && headerSize != 108 && headerSize != 124)
        Fail("unsupported BMP header size " + std::to_string(headerSize));
    if (kFileHeaderSize + uint64_t(headerSize) > fileSize) Fail("truncated BMP header");

    unsigned planes;
    uint32_t colorsUsed = 0;
    // The 12-byte header holds unsigned 16-bit sizes and no compression or palette count, so such
    // a file stays uncompressed, bottom-up and with a full palette.
    if (headerSize == kCoreHeaderSize) {
        l.width = in.U16(18);
        l.height = in.U16(20);
        planes = in.U16(22);
        l.bitCount = in.U16(24);
    } else {
        l.width = in.S32(18);
        l.height = in.S32(22); // 64-bit: negating INT32_MIN must not overflow
        planes = in.U16(26);
        l.bitCount = in.U16(28);
        l.compression = in.U32(30);
        colorsUsed = in.U32(46);
        if (l.height < 0) {
            l.topDown = true;
            l.height = -l.height;
        }
    }
    if (planes != 1) Fail("invalid BMP plane count " + std::to_string(planes));
    // Only the height's sign has a meaning, so a negative width is refused; a zero side is refused
    // by CheckImageSize below.
    if (l.width < 0) Fail("invalid BMP width " + std::to_string(l.width));

    switch (l.compression) {
    case kBiRgb:
        break;
    case kBiRle8:
    case kBiRle4:
        if (headerSize == kOs2HeaderSize) Fail("compressed OS/2 BMP images are not supported");
        if (l.bitCount != (l.compression == kBiRle8 ? 8u : 4u))
            Fail("invalid BMP bit depth " + std::to_string(l.bitCount) + " for RLE compression");
        break;
    case kBiBitfields:
    case kBiAlphaBitfields:
        if (headerSize == kOs2HeaderSize) Fail("compressed OS/2 BMP images are not supported");
        break;
    case kBiJpeg:
    case kBiPng:
        Fail("BMP images with embedded JPEG or PNG data are not supported");
    default:
        Fail("unknown BMP compression " + std::to_string(l.compression));
    }
    // Masks only make sense for 16- and 32-bit pixels; the other codes accept every listed depth,
    // and RLE is already tied to its own depth.
    const bool bitfields = l.compression == kBiBitfields || l.compression == kBiAlphaBitfields;
    if (bitfields ? (l.bitCount != 16 && l.bitCount != 32)
                  : (l.bitCount != 1 && l.bitCount != 4 && l.bitCount != 8 && l.bitCount != 16 &&
                     l.bitCount != 24 && l.bitCount != 32))
        Fail("unsupported BMP bit depth " + std::to_string(l.bitCount));

    // Runs before the palette and pixels are allocated. Because a zero side is refused here,
    // height - 1 below cannot go negative, and the side limit keeps the casts to int in the
    // decoders exact.
    codec::CheckImageSize("BMP", l.width, l.height);

    // Colour masks follow a 40-byte header and are part of the longer ones.
    uint64_t headersEnd = kFileHeaderSize + uint64_t(headerSize);
    // With a 40-byte header the masks follow it, so headersEnd moves past 12 bytes (16 with the
    // alpha mask, which is not used), and the palette and pixels must start after them. Longer
    // headers hold the masks at the same offset, 54, inside themselves.
    if (bitfields) {
        const uint64_t masksAt = kFileHeaderSize + kInfoHeaderSize;
        if (headerSize == kInfoHeaderSize) {
            headersEnd += l.compression == kBiAlphaBitfields ? 16 : 12;
            if (headersEnd > fileSize) Fail("truncated BMP header");
        }
        const uint32_t r = in.U32(masksAt), g = in.U32(masksAt + 4), b = in.U32(masksAt + 8);
        CheckMasks(r, g, b, l.bitCount);
        l.red.Set(r), l.green.Set(g), l.blue.Set(b);
    } else if (l.bitCount == 16) {
        l.red.Set(0x7C00), l.green.Set(0x03E0), l.blue.Set(0x001F);
    } else if (l.bitCount == 32) {
        l.red.Set(0xFF0000), l.green.Set(0xFF00), l.blue.Set(0xFF);
    }

    // The pixel data must start after all headers and inside the file; this also keeps dataOffset
    // - headersEnd below non-negative.
    if (l.dataOffset < headersEnd || l.dataOffset >= fileSize)
        Fail("BMP pixel data offset out of range");

    // Example: an 8-bit file with colorsUsed 0 declares 256 entries; if only 64 bytes lie between
    // the headers and the pixels, 16 four-byte entries are read, and indices 16 and up fail in the
    // decoders.
    if (l.bitCount <= 8) {
        const uint32_t maxColors = 1u << l.bitCount;
        if (colorsUsed > maxColors) Fail("BMP palette size out of range");
        const uint32_t declared = colorsUsed ? colorsUsed : maxColors;
        const uint32_t entrySize = headerSize == kCoreHeaderSize ? 3 : 4;
        // Only the entries stored before the pixels count; an index beyond them is an error.
        const uint64_t available = (l.dataOffset - headersEnd) / entrySize;
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(declared, available));
        if (count == 0) Fail("BMP palette is missing");
        // Each entry is kept as three bytes, blue, green, red; the fourth byte of the longer
        // headers' entries is dropped.
        l.palette.resize(size_t(count) * 3);
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(&l.palette[size_t(i) * 3], in.At(headersEnd + uint64_t(i) * entrySize), 3);
    }

    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32
    // * 4 = 16 bytes.
    const uint64_t rowBits = uint64_t(l.width) * l.bitCount;
    l.stride = (rowBits + 31) / 32 * 4;
    if (l.compression == kBiRle8 || l.compression == kBiRle4) return l; // runs, not rows
    // The last row's padding is often left out; its pixels must be there.
    const uint64_t needed = l.stride * uint64_t(l.height - 1) + (rowBits + 7) / 8;
    // Example: a 5 x 3 picture at 24 bits needs 16 * 2 + 15 = 47 bytes after dataOffset.
    if (needed > fileSize - l.dataOffset) Fail("truncated BMP pixel data");
    return l;
}

void DecodeRow(const tBmpLayout& l, const uint8_t* src, uint8_t* dst) {
    const int64_t w = l.width;
    switch (l.bitCount) {
    case 1:
    case 4:
    case 8: {
        const size_t colors = l.palette.size() / 3;
        const unsigned bits = l.bitCount;
        const unsigned perByte = 8 / bits;
        const unsigned valueMask = (1u << bits) - 1;
        for (int64_t x = 0; x < w; ++x) {
            // Pixels are packed from the high bits down: at 4 bits, x = 0 takes shift 4 and x = 1
            // takes shift 0; at 1 bit, x = 0 takes shift 7.
            const unsigned shift = 8 - bits * (1 + unsigned(x % perByte));
            const unsigned index = (src[x / perByte] >> shift) & valueMask;
            // The palette may be shorter than the depth allows, so each index is checked.
            if (index >= colors) Fail("BMP palette index out of range");
            std::memcpy(dst + 3 * x, &l.palette[size_t(index) * 3], 3);
        }
        break;
    }
    case 24:
        std::memcpy(dst, src, size_t(w) * 3);
        break;
    case 16:
    case 32:
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = l.bitCount == 16
                                   ? uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8
                                   : uint32_t(src[4 * x]) | uint32_t(src[4 * x + 1]) << 8 |
                                         uint32_t(src[4 * x + 2]) << 16 |
                                         uint32_t(src[4 * x + 3]) << 24;
            dst[3 * x] = l.blue.Extract(p);
            dst[3 * x + 1] = l.green.Extract(p);
            dst[3 * x + 2] = l.red.Extract(p);
        }
        break;
    default:
        Fail("unsupported BMP bit depth");
    }
}

// Run-length encoded 8- or 4-bit pixels. Pixels that the runs skip (a jump, an early end of a
// line or of the picture) take the palette's first colour; runs that go past the right edge
// are cut there. Data that ends before the last row without an end marker is truncated.
tBitmap24 DecodeRle(const tLittleEndian& in, const tBmpLayout& l) {
    const size_t colors = l.palette.size() / 3;
    const int w = static_cast<int>(l.width), h = static_cast<int>(l.height);
    tBitmap24 bitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(bitmap.Row(y) + 3 * x, l.palette.data(), 3);
    const bool four = l.compression == kBiRle4;
    // Reading starts at dataOffset, which ReadLayout checked lies inside the file; `end` bounds
    // every later read.
    const uint8_t* p = in.At(l.dataOffset);
    const uint8_t* end = in.At(0) + in.Size();
    int x = 0, r = 0; // r counts rows in file order
    bool ended = false;
    // Writes one pixel and advances x even when the pixel falls outside the picture, so runs and
    // jumps past the edge or past the last row are cut without error. Rows are flipped into bitmap
    // order here.
    const auto put = [&](unsigned index) {
        if (x < w && r < h) {
            if (index >= colors) Fail("BMP palette index out of range");
            const int y = l.topDown ? r : h - 1 - r;
            std::memcpy(bitmap.Row(y) + 3 * x, &l.palette[size_t(index) * 3], 3);
        }
        ++x;
    };
    // Each command is two bytes; a lone trailing byte ends the loop, and the check after it
    // decides whether the data is complete.
    while (r < h && end - p >= 2) {
        const unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) { // a run of one index (two alternating ones for 4 bits)
            // Example at 4 bits: count 3 with value 0x12 puts 1, 2, 1. The loop stops at the right
            // edge, and the rest of the run is dropped.
            for (unsigned i = 0; i < count && x < w; ++i)
                put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0, ++r;
        } else if (value == 1) { // end of picture
            ended = true;
            break;
        } else if (value == 2) { // jump right and up
            // A jump without its two bytes ends reading; the check after the loop then reports
            // truncation unless the last row is done.
            if (end - p < 2) break;
            x += p[0], r += p[1];
            p += 2;
        } else { // `value` indices stored as they are, padded to two bytes
            // Example at 4 bits: value 5 takes 3 bytes, padded to 4 so that commands stay on
            // two-byte boundaries.
            const size_t bytes = four ? (value + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~size_t(1);
            // Only the unpadded bytes must be present; the min below accepts a missing pad byte at
            // the very end.
            if (static_cast<size_t>(end - p) < bytes) Fail("truncated BMP pixel data");
            for (unsigned i = 0; i < value; ++i)
                put(four ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
            p += std::min(padded, static_cast<size_t>(end - p));
        }
    }
    // Without an end-of-picture marker, the data counts as complete only when every row was
    // reached, or when the last row is filled to the right edge (r = h - 1, x >= w) without a
    // final end-of-line.
    if (!ended && r < h && !(r == h - 1 && x >= w)) Fail("truncated BMP pixel data");
    return bitmap;
}

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

void WriteOrFail(const void* data, size_t size, std::FILE* out) {
    if (std::fwrite(data, 1, size, out) != size)
        Fail(std::string("BMP write failed: ") + std::strerror(errno));
}

} // namespace

namespace codec {

// Reads each stored row at dataOffset + r * stride; ReadLayout's size check covers all of them,
// including a last row without padding. RLE files go to DecodeRle instead.
tBitmap24 DecodeBmp(const std::string& bytes) {
    const tLittleEndian in(bytes);
    const tBmpLayout l = ReadLayout(in);
    if (l.compression == kBiRle8 || l.compression == kBiRle4) return DecodeRle(in, l);
    tBitmap24 bitmap(static_cast<int>(l.width), static_cast<int>(l.height));
    for (int64_t r = 0; r < l.height; ++r) {
        // Bottom-up files store the last picture row first: with height 4, stored row 0 becomes y
        // = 3.
        const int y = static_cast<int>(l.topDown ? r : l.height - 1 - r);
        DecodeRow(l, in.At(l.dataOffset + uint64_t(r) * l.stride), bitmap.Row(y));
    }
    return bitmap;
}

} // namespace codec

void EncodeBmp(const tBitmap24& bitmap, std::FILE* out) {
    if (!out) Fail("BMP write failed: no output file");
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0) Fail("cannot write an empty image as BMP");
    // Rows are padded to four bytes: width 5 gives 15 bytes, rounded up to 16.
    const uint64_t stride = (uint64_t(w) * 3 + 3) / 4 * 4;
    const uint64_t imageBytes = stride * uint64_t(h);
    const uint64_t headerBytes = kFileHeaderSize + kInfoHeaderSize;
    // The file size field is 32 bits wide, so a file of 4 GiB or more cannot be described.
    if (headerBytes + imageBytes > 0xFFFFFFFFull)
        Fail("image too large for a BMP file (" + std::to_string(w) + " x " + std::to_string(h) +
             " pixels)");

    uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, static_cast<uint32_t>(headerBytes + imageBytes));
    PutU32(header + 10, static_cast<uint32_t>(headerBytes));
    PutU32(header + 14, kInfoHeaderSize);
    PutU32(header + 18, static_cast<uint32_t>(w));
    PutU32(header + 22, static_cast<uint32_t>(h)); // positive: bottom row first
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);
    PutU32(header + 30, kBiRgb);
    PutU32(header + 34, static_cast<uint32_t>(imageBytes));
    PutU32(header + 38, 2835); // 72 dots per inch, in dots per metre
    PutU32(header + 42, 2835);
    WriteOrFail(header, sizeof header, out);

    std::vector<uint8_t> row(stride, 0);
    // Rows go out bottom to top, to match the positive height in the header.
    for (int y = h - 1; y >= 0; --y) {
        std::memcpy(row.data(), bitmap.Row(y), bitmap.Stride());
        WriteOrFail(row.data(), row.size(), out);
    }
    // Flushing makes errors from buffered writes show up here rather than later.
    if (std::fflush(out) != 0) Fail(std::string("BMP write failed: ") + std::strerror(errno));
}

} // namespace lmd
