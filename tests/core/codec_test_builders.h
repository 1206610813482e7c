// Builders for the codec tests: small JPEG, PNG and BMP files made on the spot with libjpeg,
// zlib and plain bytes, so that each test states exactly which variant it feeds the readers.
#pragma once

#include "image/uBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace lmd::testing {

using tRgb = std::array<int, 3>;

inline tRgb PixelRgb(const tBitmap24& b, int x, int y) {
    // The bitmap stores each pixel as blue, green, red, the order the BMP palette comment also
    // uses, so the bytes are reversed into an R,G,B triple.
    const uint8_t* p = b.Row(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

inline void SetRgb(tBitmap24& b, int x, int y, tRgb c) {
    // Writes in the same reversed order, so PixelRgb returns c for channel values 0 to 255; larger
    // values lose their high bits in the cast.
    uint8_t* p = b.Row(y) + 3 * x;
    p[0] = static_cast<uint8_t>(c[2]);
    p[1] = static_cast<uint8_t>(c[1]);
    p[2] = static_cast<uint8_t>(c[0]);
}

// Runs a writer against a temporary stream and returns the bytes it wrote.
template <class Fn>
std::string Capture(Fn&& write) {
    // tmpfile gives an anonymous file; the unique_ptr closes it with fclose on every exit,
    // including when write or the read loop throws.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), std::fclose);
    if (!f) throw std::runtime_error("no temporary file");
    write(f.get());
    // Flushing and rewinding make the reads start at the first byte and see everything the writer
    // produced.
    std::fflush(f.get());
    std::rewind(f.get());
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
    return bytes;
}

// ---- pictures ----------------------------------------------------------------------------

inline tBitmap24 Gradient(int w, int h) {
    // With integer division, red runs from 40 to just under 200 across x, green from 30 to just
    // under 210 down y, and blue falls from 200 along the diagonal; for w = 16, column 8 has red
    // 40 + 160 * 8 / 16 = 120.
    tBitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetRgb(b, x, y, {40 + 160 * x / w, 30 + 180 * y / h, 200 - 100 * (x + y) / (w + h)});
    return b;
}

inline tBitmap24 RandomBitmap(int w, int h, unsigned seed) {
    // A fixed seed gives the same bytes on every run; each byte keeps the low 8 bits of one draw.
    std::mt19937 rng(seed);
    tBitmap24 b(w, h);
    for (size_t i = 0; i < b.ByteCount(); ++i) b.Data()[i] = static_cast<uint8_t>(rng());
    return b;
}

inline bool SamePixels(const tBitmap24& a, const tBitmap24& b) {
    // The dimensions are compared first, so memcmp runs only when both bitmaps have the same size.
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Data(), b.Data(), a.ByteCount()) == 0;
}

inline int MaxDifference(const tBitmap24& a, const tBitmap24& b) {
    // a and b must be the same size, since b is indexed up to a's ByteCount; the result is the
    // largest difference of any single byte, 0 for identical bitmaps.
    int worst = 0;
    for (size_t i = 0; i < a.ByteCount(); ++i)
        worst = std::max(worst, std::abs(int(a.Data()[i]) - int(b.Data()[i])));
    return worst;
}

inline double MeanDifference(const tBitmap24& a, const tBitmap24& b) {
    // The sum of absolute byte differences is divided by the byte count, giving the mean
    // difference per byte.
    double sum = 0;
    for (size_t i = 0; i < a.ByteCount(); ++i) sum += std::abs(int(a.Data()[i]) - int(b.Data()[i]));
    return sum / static_cast<double>(a.ByteCount());
}

inline bool Near(tRgb a, tRgb b, int tolerance) {
    // True only when every channel is within tolerance, inclusive.
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Four flat quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
inline tBitmap24 Quadrants(int w, int h) {
    tBitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The split uses integer halves, so for w = 5 columns 0 to 1 are left and 2 to 4 are
            // right.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            SetRgb(b, x, y,
                   bottom ? (right ? tRgb{255, 255, 255} : tRgb{0, 0, 255})
                          : (right ? tRgb{0, 255, 0} : tRgb{255, 0, 0}));
        }
    return b;
}

inline char QuadrantAt(const tBitmap24& b, int x, int y) {
    // The first named colour within 40 of the pixel on each channel wins; a pixel near none of
    // them, such as a blended edge after lossy compression, gives '?'.
    const tRgb c = PixelRgb(b, x, y);
    const std::pair<char, tRgb> named[] = {
        {'R', {255, 0, 0}}, {'G', {0, 255, 0}}, {'B', {0, 0, 255}}, {'W', {255, 255, 255}}};
    for (const auto& [n, v] : named)
        if (Near(c, v, 40)) return n;
    return '?';
}

// ---- JPEG -------------------------------------------------------------------------------

struct tJpegSpec {
    int width = 0;
    int height = 0;
    J_COLOR_SPACE input = JCS_RGB; // JCS_RGB (3 bytes R,G,B), JCS_GRAYSCALE or JCS_CMYK
    J_COLOR_SPACE stored = JCS_YCbCr;
    bool adobeMarker = true; // only changes CMYK/YCCK files
    bool progressive = false;
    std::vector<jpeg_scan_info> scans; // own progression, when not empty
    int quality = 95;
    std::string app1; // written as an APP1 segment when not empty
    // Further marker segments (marker code, payload) and a colour profile, after app1.
    std::vector<std::pair<int, std::string>> markers;
    std::string icc;
    // Rows top to bottom, width times the component count bytes each, in the order the input
    // colour space names.
    std::vector<uint8_t> pixels;
};

inline std::string MakeJpeg(const tJpegSpec& s) {
    // The colour space and component count are set before jpeg_set_defaults, which reads them.
    // jpeg_set_colorspace and the progression follow the defaults so the defaults do not overwrite
    // them, and custom scans are set last so they replace the simple progression. Markers and the
    // profile go between jpeg_start_compress and the first scanline, the only point where libjpeg
    // accepts them.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.in_color_space = s.input;
    // 1 component for greyscale, 4 for CMYK, 3 for anything else.
    cinfo.input_components = s.input == JCS_GRAYSCALE ? 1 : s.input == JCS_CMYK ? 4 : 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, s.stored);
    if (!s.adobeMarker) cinfo.write_Adobe_marker = FALSE;
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (s.progressive) jpeg_simple_progression(&cinfo);
    if (!s.scans.empty()) {
        // libjpeg keeps the pointer to the vector's storage, which lives in s and so outlasts the
        // compression.
        cinfo.scan_info = s.scans.data();
        cinfo.num_scans = static_cast<int>(s.scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!s.app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(s.app1.data()),
                          static_cast<unsigned>(s.app1.size()));
    for (const auto& [marker, payload] : s.markers)
        jpeg_write_marker(&cinfo, marker, reinterpret_cast<const JOCTET*>(payload.data()),
                          static_cast<unsigned>(payload.size()));
    if (!s.icc.empty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(s.icc.data()),
                               static_cast<unsigned>(s.icc.size()));
    // pixels must hold height times stride bytes.
    const size_t stride = static_cast<size_t>(s.width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows; the compressor only reads them.
        JSAMPROW row = const_cast<JSAMPLE*>(s.pixels.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer with malloc, so it is copied out and then released with
    // free.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

inline tJpegSpec RgbSpec(const tBitmap24& b) {
    // Takes the pixels in R,G,B order through PixelRgb and leaves the other fields at their
    // defaults: RGB input, YCbCr storage and quality 95.
    tJpegSpec s;
    s.width = b.Width();
    s.height = b.Height();
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            for (int c : PixelRgb(b, x, y)) s.pixels.push_back(uint8_t(c));
    return s;
}

// "Exif" APP1 payload with a first directory holding an image width entry and then the
// orientation entry, one SHORT or (asLong) one LONG.
inline std::string ExifSegment(int orientation, bool bigEndian, bool asLong = false) {
    // Builds a TIFF header (byte-order mark, 42, offset 8 to the first directory) and a two-entry
    // directory; each entry holds a tag, type (3 for SHORT, 4 for LONG), count and a 4-byte value
    // field. A SHORT value fills the first two bytes and is padded with zero, and a next-directory
    // offset of 0 ends the chain. The SHORT form is 38 bytes, 44 with the 6-byte "Exif" prefix.
    std::string t;
    const auto u16 = [&](unsigned v) {
        if (bigEndian)
            t += char(v >> 8), t += char(v & 0xFF);
        else
            t += char(v & 0xFF), t += char(v >> 8);
    };
    const auto u32 = [&](uint32_t v) {
        if (bigEndian)
            u16(v >> 16), u16(v & 0xFFFF);
        else
            u16(v & 0xFFFF), u16(v >> 16);
    };
    t += bigEndian ? "MM" : "II";
    u16(42);
    u32(8);
    u16(2);
    u16(0x0100), u16(4), u32(1), u32(640); // image width, LONG
    if (asLong)
        u16(0x0112), u16(4), u32(1), u32(static_cast<uint32_t>(orientation));
    else
        u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
    u32(0);
    return std::string("Exif\0\0", 6) + t;
}

// ---- PNG ---------------------------------------------------------------------------------

inline std::string BigEndian32(uint32_t v) {
    // Most significant byte first, as PNG lengths, dimensions and CRCs require.
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
    // The CRC covers the type and the data but not the length, as PNG specifies.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return BigEndian32(static_cast<uint32_t>(data.size())) + type + data +
           BigEndian32(static_cast<uint32_t>(crc));
}

inline std::string PngSignature() {
    return std::string("\x89PNG\r\n\x1A\n", 8);
}

inline std::string PngHeader(uint32_t width, uint32_t height, int depth, int colorType,
                             bool interlaced = false) {
    // The 13 IHDR bytes: width, height, depth, colour type, compression 0, filter 0 and the
    // interlace flag.
    return PngChunk("IHDR", BigEndian32(width) + BigEndian32(height) + char(depth) +
                                char(colorType) + '\0' + '\0' + char(interlaced ? 1 : 0));
}

inline std::string Deflate(const std::string& raw) {
    // compressBound is the largest size compress can produce; compress lowers size to the bytes it
    // actually wrote, and the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// Packs samples of `bits` each (1, 2, 4, 8 or 16) into a row, most significant first.
inline std::string PackRow(const std::vector<unsigned>& samples, int bits) {
    std::string row;
    if (bits == 16) {
        for (unsigned s : samples) row += char(s >> 8), row += char(s & 0xFF);
        return row;
    }
    // Below 16 bits, samples are shifted in from the right and a byte is emitted every 8 bits; a
    // partly filled last byte is shifted left and padded with zeros. For example 2-bit samples 3,
    // 1, 2 give 111001, padded to 11100100. Each sample must fit in the given number of bits.
    unsigned acc = 0;
    int used = 0;
    for (unsigned s : samples) {
        acc = (acc << bits) | s;
        used += bits;
        if (used == 8) row += char(acc), acc = 0, used = 0;
    }
    if (used) row += char(acc << (8 - used));
    return row;
}

// Adam7 passes: start x, start y, step x, step y.
constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The filtered (filter type 0) image data of a picture given as samples per pixel per row.
inline std::string PngImageData(int width, int height, int channels, int bits, bool interlaced,
                                const std::vector<std::vector<unsigned>>& samples) {
    std::string raw;
    // Each row is a filter-type 0 byte followed by its packed samples. A pass with no pixels in
    // the row gives no row at all, not even the filter byte.
    const auto addRow = [&](int y, int x0, int dx) {
        std::vector<unsigned> row;
        for (int x = x0; x < width; x += dx)
            for (int c = 0; c < channels; ++c) row.push_back(samples[y][x * channels + c]);
        if (row.empty()) return;
        raw += '\0';
        raw += PackRow(row, bits);
    };
    if (!interlaced) {
        for (int y = 0; y < height; ++y) addRow(y, 0, 1);
    } else {
        // For width 3, the pass starting at x = 4 has no pixels and is skipped for every row.
        for (const auto& pass : kAdam7)
            for (int y = pass[1]; y < height; y += pass[3])
                if (pass[0] < width) addRow(y, pass[0], pass[2]);
    }
    return Deflate(raw);
}

// ---- BMP ---------------------------------------------------------------------------------

struct tBmpSpec {
    // 12 selects the short header with 16-bit dimensions and 3-byte palette entries; other sizes
    // take 32-bit dimensions, compression, a colours-used count and 4-byte entries.
    uint32_t headerSize = 40;
    int32_t width = 0;
    int32_t height = 0; // negative: top-down
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    // With a 40-byte header the masks are appended after it; with a longer header they are written
    // inside it from byte 54, only as many as fit.
    std::vector<uint32_t> masks;                 // after a 40-byte header, inside the longer ones
    std::vector<std::array<uint8_t, 3>> palette; // blue, green, red
    std::vector<std::string> rows;               // in file order, unpadded
    int64_t dataOffset = -1;                     // -1: right after the palette
};

inline void PutLe(std::string& s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

inline std::string MakeBmp(const tBmpSpec& s) {
    // A 14-byte file header followed by headerSize bytes of info header, zero-filled so that unset
    // fields read as 0.
    std::string h(14 + s.headerSize, '\0');
    h[0] = 'B', h[1] = 'M';
    PutLe(h, 14, s.headerSize, 4);
    if (s.headerSize == 12) {
        PutLe(h, 18, static_cast<uint32_t>(s.width), 2);
        PutLe(h, 20, static_cast<uint32_t>(s.height), 2);
        PutLe(h, 22, s.planes, 2);
        PutLe(h, 24, s.bitCount, 2);
    } else {
        PutLe(h, 18, static_cast<uint32_t>(s.width), 4);
        PutLe(h, 22, static_cast<uint32_t>(s.height), 4);
        PutLe(h, 26, s.planes, 2);
        PutLe(h, 28, s.bitCount, 2);
        PutLe(h, 30, s.compression, 4);
        PutLe(h, 46, s.colorsUsed, 4);
    }
    std::string extra;
    if (s.headerSize == 40) {
        for (uint32_t m : s.masks)
            extra += std::string(4, '\0'), PutLe(extra, extra.size() - 4, m, 4);
    } else {
        for (size_t i = 0; i < s.masks.size() && 40 + 4 * i + 4 <= s.headerSize; ++i)
            PutLe(h, 14 + 40 + 4 * i, s.masks[i], 4);
    }
    for (const auto& c : s.palette) {
        extra.append(reinterpret_cast<const char*>(c.data()), 3);
        if (s.headerSize != 12) extra += '\0';
    }
    std::string pixels;
    for (const std::string& r : s.rows) {
        pixels += r;
        // Each row is padded to a multiple of 4 bytes: a 5-byte row gets 3 zero bytes and an
        // 8-byte row none.
        pixels.append((4 - r.size() % 4) % 4, '\0');
    }
    // A dataOffset of 0 or more is stored as given, even when it points past the file, and the
    // offset field keeps only its low 32 bits.
    const uint64_t offset = s.dataOffset >= 0 ? uint64_t(s.dataOffset) : h.size() + extra.size();
    std::string file = h + extra + pixels;
    // The file size field is filled last, once the header, masks, palette and rows are joined.
    PutLe(file, 2, static_cast<uint32_t>(file.size()), 4);
    PutLe(file, 10, static_cast<uint32_t>(offset), 4);
    return file;
}

} // namespace lmd::testing
