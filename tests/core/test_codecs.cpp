/*
 * Tests the image codecs through their public calls: format detection by signature, decoding of
 * BMP, PNG, JPEG and PFM, and the BMP, JPEG and PFM writers. Synthetic files come from builders
 * such as MakeBmp, MakeJpeg and the PNG chunk helpers, and decoded pixels are compared with a
 * colour rule worked out in the test itself or with fixture files. Failures are checked through
 * the std::runtime_error message, which must match exactly where a case names it and must stay on
 * one line. The last tests mutate valid files at random and accept only a picture of sane size or
 * a runtime_error.
 */
#include "codec_test_builders.h"
#include "foundation/Files.h"
#include "image/Codecs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace lmd;
using namespace lmd::testing;

namespace {

// Fixture images live under the directory that the LUMENADE_FIXTURES macro names.
const std::filesystem::path kImages = std::filesystem::path(LUMENADE_FIXTURES) / "images";

// The whole file as a byte string, read from the images directory.
std::string Fixture(const std::string& name) {
    return ReadFileBytes(kImages / name);
}

// The message of the std::runtime_error that `fn` throws; fails the test if it throws
// anything else or nothing.
std::string FailureOf(const std::function<void()>& fn) {
    // std::runtime_error is caught first because it derives from std::exception; any other
    // std::exception records a failure and yields an empty string, and a throw of a non-std type
    // is not caught here.
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception type: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// Decodes bytes that are expected to fail and returns the message.
std::string DecodeFailure(const std::string& bytes) {
    return FailureOf([&] { DecodeBitmapMemory(bytes); });
}

// Formats a colour as "(r,g,b)" for failure messages.
std::string RgbText(tRgb c) {
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
           ")";
}

// Offsets of the segments of a JPEG file up to the first scan: marker -> payload.
std::vector<std::pair<int, std::string>> JpegSegments(const std::string& f) {
    std::vector<std::pair<int, std::string>> out;
    // Starts after the two-byte start-of-image marker. Each segment is 0xFF, the marker byte and a
    // big-endian length that counts itself but not the marker, so the payload is len - 2 bytes at
    // p + 4 and the next segment starts at p + 2 + len: a length of 67 gives a 65-byte payload and
    // a step of 69. The walk stops at start-of-scan (0xDA), where coded data follows, at a byte
    // that is not 0xFF, or when no full segment header remains.
    size_t p = 2;
    while (p + 4 <= f.size() && uint8_t(f[p]) == 0xFF) {
        const int marker = uint8_t(f[p + 1]);
        const size_t len = size_t(uint8_t(f[p + 2])) << 8 | uint8_t(f[p + 3]);
        out.emplace_back(marker, f.substr(p + 4, len - 2));
        if (marker == 0xDA) break;
        p += 2 + len;
    }
    return out;
}

} // namespace

// ---- format detection and dispatch ----------------------------------------------------------

TEST(CodecDetect, SignaturesDecideTheFormat) {
    // A prefix shorter than its signature must stay Unknown: JPEG needs FF D8 FF, PNG all eight
    // bytes, TIFF four bytes in either byte order, RIFF needs WEBP at offset 8, and an ftyp box
    // counts as HEIF for the heic, mif1 and avif brands but not for isom.
    struct {
        std::string bytes;
        tImageFormat format;
    } cases[] = {
        {std::string("\xFF\xD8\xFF\xE0", 4), tImageFormat::Jpeg},
        {std::string("\xFF\xD8\xFE", 3), tImageFormat::Unknown},
        {PngSignature(), tImageFormat::Png},
        {PngSignature().substr(0, 7), tImageFormat::Unknown},
        {"BM", tImageFormat::Bmp},
        {"PF\n3 2\n-1\n", tImageFormat::Pfm},
        {"Pf 3 2 -1\n", tImageFormat::Pfm},
        {"PFX", tImageFormat::Unknown},
        {"P6\n", tImageFormat::Unknown},
        {"GIF89a", tImageFormat::Unknown},
        {"", tImageFormat::Unknown},
        {std::string("II*\0", 4), tImageFormat::Tiff},
        {std::string("MM\0*", 4), tImageFormat::Tiff},
        {std::string("II+\0", 4), tImageFormat::Tiff}, // big TIFF
        {std::string("II*", 3), tImageFormat::Unknown},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), tImageFormat::Webp},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), tImageFormat::Unknown},
        {std::string("RIFF\x10\0\0\0WEB", 11), tImageFormat::Unknown},
        {std::string("\0\0\0\x18"
                     "ftypheic\0\0\0\0",
                     16),
         tImageFormat::Heif},
        {std::string("\0\0\0\x1c"
                     "ftypmif1\0\0\0\0",
                     16),
         tImageFormat::Heif},
        {std::string("\0\0\0\x1c"
                     "ftypavif\0\0\0\0",
                     16),
         tImageFormat::Heif},
        {std::string("\0\0\0\x18"
                     "ftypisom\0\0\0\0",
                     16),
         tImageFormat::Unknown}, // a video
    };
    for (const auto& c : cases) EXPECT_EQ(DetectImageFormat(c.bytes), c.format) << c.bytes;
}

TEST(CodecDispatch, UnknownAndEmptyDataAreRefused) {
    // Empty input and unrecognised bytes fail with different messages.
    EXPECT_EQ(DecodeFailure(""), "empty image file");
    EXPECT_EQ(DecodeFailure("GIF89a......"), "not a JPEG, PNG, BMP, TIFF, WebP or HEIF image");
    std::mt19937 rng(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = char(rng());
    // The first byte is set to 'x', which none of the signatures above start with, so random noise
    // gets the unknown-format message.
    noise[0] = 'x';
    EXPECT_EQ(DecodeFailure(noise), "not a JPEG, PNG, BMP, TIFF, WebP or HEIF image");
    // Float maps are read as float planes, never rounded into a bitmap behind the caller's back.
    EXPECT_NE(DecodeFailure("PF\n1 1\n-1.0\n" + std::string(12, '\0')), "");
}

TEST(CodecDispatch, DecodesFilesByContentNotName) {
    // The process id in the name keeps concurrent runs from sharing the directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("lmd-codec-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const tBitmap24 source = RandomBitmap(9, 4, 3);
    const auto path = dir / "picture.jpg"; // BMP contents under a JPEG name
    WriteFileAtomic(path, Capture([&](std::FILE* f) { EncodeBmp(source, f); }));
    EXPECT_TRUE(SamePixels(DecodeBitmapFile(path), source));
    // A missing file also fails with std::runtime_error.
    EXPECT_THROW(DecodeBitmapFile(dir / "missing.png"), std::runtime_error);
    std::filesystem::remove_all(dir);
}

// ---- BMP --------------------------------------------------------------------------------------

TEST(CodecBmp, WriteReadRoundTripIsExact) {
    // Rows of 3, 6, 9 and 39 bytes need padding to a multiple of 4, while 64 pixels make 192 bytes
    // and need none.
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {3, 2}, {13, 7}, {64, 5}}) {
        const tBitmap24 source = RandomBitmap(w, h, unsigned(w * 100 + h));
        const std::string file = Capture([&](std::FILE* f) { EncodeBmp(source, f); });
        EXPECT_TRUE(SamePixels(DecodeBitmapMemory(file), source)) << w << "x" << h;
    }
}

TEST(CodecBmp, WriterLayoutIs24BitBottomUpPadded) {
    tBitmap24 source(3, 2);
    SetRgb(source, 0, 0, {1, 2, 3});    // top-left
    SetRgb(source, 0, 1, {10, 20, 30}); // bottom-left
    for (int x = 1; x < 3; ++x) SetRgb(source, x, 0, {0, 0, 0}), SetRgb(source, x, 1, {0, 0, 0});
    const std::string f = Capture([&](std::FILE* out) { EncodeBmp(source, out); });
    const auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 |
               uint32_t(uint8_t(f[at + 2])) << 16 | uint32_t(uint8_t(f[at + 3])) << 24;
    };
    const uint32_t stride = 12; // 9 bytes of pixels padded to 4
    // A 14-byte file header and a 40-byte info header, then two padded rows.
    ASSERT_EQ(f.size(), 54u + 2 * stride);
    EXPECT_EQ(f.substr(0, 2), "BM");
    // Offset 2 holds the total file size, 10 the pixel data offset, 14 the info header size, 18
    // and 22 width and height.
    EXPECT_EQ(u32(2), f.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u); // positive height: bottom row first
    // One plane, 24 bits, compression 0, a pixel data size of two padded rows, and 2835 pixels per
    // metre in both directions.
    EXPECT_EQ(u32(26) & 0xFFFF, 1u);
    EXPECT_EQ(u32(28) & 0xFFFF, 24u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), 2 * stride);
    EXPECT_EQ(u32(38), 2835u);
    EXPECT_EQ(u32(42), 2835u);
    EXPECT_EQ(f.substr(54, 3), std::string("\x1E\x14\x0A", 3)); // bottom-left as B,G,R
    EXPECT_EQ(f.substr(54 + 9, 3), std::string(3, '\0'));       // padding
    // The second stored row is the picture's top row, so the top-left pixel (1, 2, 3) appears as
    // bytes 3, 2, 1.
    EXPECT_EQ(f.substr(54 + stride, 3), std::string("\x03\x02\x01", 3));
}

namespace {

// A palette of distinct colours: entry i is (red i*37, green 255-i, blue i*91) mod 256.
std::vector<std::array<uint8_t, 3>> TestPalette(int count) {
    // The array holds i*91 first and i*37 last, the reverse of PaletteRgb's red-first order; the
    // BMP cases expect PaletteRgb(i) wherever index i is stored.
    std::vector<std::array<uint8_t, 3>> p;
    for (int i = 0; i < count; ++i)
        p.push_back({uint8_t(i * 91), uint8_t(255 - i), uint8_t(i * 37)});
    return p;
}

// Masked to a byte, so index 7 gives (3, 248, 125).
tRgb PaletteRgb(int i) {
    return {(i * 37) & 255, (255 - i) & 255, (i * 91) & 255};
}

// One BMP variant: its builder spec and the colour each pixel must decode to.
struct tBmpCase {
    const char* name;
    tBmpSpec spec;
    std::function<tRgb(int x, int y)> expected; // y from the top
};

// Collects the palette index of each column and passes them with the bit depth to PackRow.
std::string IndexRow(int w, int bits, const std::function<unsigned(int)>& index) {
    std::vector<unsigned> v;
    for (int x = 0; x < w; ++x) v.push_back(index(x));
    return PackRow(v, bits);
}

// Writes each value as `bytes` little-endian bytes: with bytes = 3 the value 0x0A141E becomes 1E
// 14 0A, which a 24-bit BMP reads as blue 0x1E, green 0x14, red 0x0A.
std::string LeRow(int w, int bytes, const std::function<uint32_t(int)>& value) {
    std::string r;
    for (int x = 0; x < w; ++x)
        for (int i = 0; i < bytes; ++i) r += char((value(x) >> (8 * i)) & 0xFF);
    return r;
}

std::vector<tBmpCase> BmpVariants() {
    std::vector<tBmpCase> cases;
    // colorsUsed is set only when the palette is smaller than 2^bits, so full palettes leave the
    // spec's default.
    const auto paletted = [&](const char* name, int bits, int w, int h, int colors,
                              uint32_t headerSize) {
        tBmpCase c{name, {}, {}};
        c.spec.headerSize = headerSize;
        c.spec.width = w;
        c.spec.height = h;
        c.spec.bitCount = uint16_t(bits);
        c.spec.palette = TestPalette(colors);
        if (colors != (1 << bits)) c.spec.colorsUsed = uint32_t(colors);
        // Index (3x + 5y) mod colours varies along rows and columns; with 16 colours, (2, 1) gives
        // 11.
        const auto index = [=](int x, int y) { return unsigned((x * 3 + y * 5) % colors); };
        for (int r = 0; r < h; ++r) // file rows bottom-up
            c.spec.rows.push_back(IndexRow(w, bits, [&](int x) { return index(x, h - 1 - r); }));
        c.expected = [=](int x, int y) { return PaletteRgb(int(index(x, y))); };
        cases.push_back(c);
    };
    // The last argument is the header size: 40 for the common info header, 108 and 124 for the V4
    // and V5 headers, 12 for the OS/2 core header.
    paletted("1-bit", 1, 19, 3, 2, 40);
    paletted("4-bit", 4, 7, 3, 16, 40);
    paletted("4-bit, 5 colours used", 4, 7, 2, 5, 40);
    paletted("8-bit", 8, 33, 4, 256, 40);
    paletted("8-bit, 40 colours used", 8, 5, 5, 40, 40);
    paletted("8-bit, V4 header", 8, 6, 2, 256, 108);
    paletted("8-bit, V5 header", 8, 6, 2, 256, 124);
    paletted("8-bit, OS/2 core header", 8, 6, 3, 256, 12);
    paletted("1-bit, OS/2 core header", 1, 9, 2, 2, 12);

    // A colour rule independent of the file layout; (1, 1) gives (47, 73, 13).
    const auto colour = [](int x, int y) {
        return tRgb{(x * 40 + 7) & 255, (y * 70 + 3) & 255, (x * y * 13) & 255};
    };
    {
        tBmpCase c{"24-bit, odd width", {}, colour};
        c.spec.width = 5, c.spec.height = 3, c.spec.bitCount = 24;
        for (int r = 0; r < 3; ++r)
            c.spec.rows.push_back(LeRow(5, 3, [&](int x) {
                // Blue goes in the low byte, so LeRow stores B, G, R; file row r is picture row 2
                // - r.
                const tRgb v = colour(x, 2 - r);
                return uint32_t(v[2] | v[1] << 8 | v[0] << 16);
            }));
        cases.push_back(c);
        tBmpCase down = c;
        down.name = "24-bit, top-down";
        // A negative height makes the file top-down, so the same rows are stored in reverse order.
        down.spec.height = -3;
        std::reverse(down.spec.rows.begin(), down.spec.rows.end());
        cases.push_back(down);
        tBmpCase core = c;
        core.name = "24-bit, OS/2 core header";
        core.spec.headerSize = 12;
        cases.push_back(core);
        tBmpCase os2 = c;
        os2.name = "24-bit, OS/2 2.x header";
        os2.spec.headerSize = 64;
        cases.push_back(os2);
    }
    {
        tBmpCase c{"32-bit BI_RGB (B,G,R,unused)", {}, colour};
        c.spec.width = 4, c.spec.height = 2, c.spec.bitCount = 32;
        for (int r = 0; r < 2; ++r)
            c.spec.rows.push_back(LeRow(4, 4, [&](int x) {
                const tRgb v = colour(x, 1 - r);
                // The fourth byte, 0xAB, is outside the colour and must not change the result.
                return uint32_t(v[2] | v[1] << 8 | v[0] << 16 | 0xAB000000u);
            }));
        cases.push_back(c);
    }
    // The masks put red in the lowest byte, unlike plain 32-bit BMP, and the 0x55 byte is outside
    // every mask. The V5 case is top-down (height -2), so its file row r is picture row r.
    for (uint32_t headerSize : {40u, 108u, 124u}) {
        // R,G,B,A byte order, unlike the default.
        tBmpCase c{headerSize == 40    ? "32-bit bitfields (R,G,B,A)"
                   : headerSize == 108 ? "32-bit bitfields, V4 header"
                                       : "32-bit bitfields, V5 header, top-down",
                   {},
                   colour};
        c.spec.headerSize = headerSize;
        c.spec.width = 3, c.spec.height = headerSize == 124 ? -2 : 2, c.spec.bitCount = 32;
        c.spec.compression = 3;
        c.spec.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
        for (int r = 0; r < 2; ++r)
            c.spec.rows.push_back(LeRow(3, 4, [&](int x) {
                const tRgb v = colour(x, headerSize == 124 ? r : 1 - r);
                return uint32_t(v[0] | v[1] << 8 | v[2] << 16 | 0x55000000u);
            }));
        cases.push_back(c);
    }
    {
        tBmpCase c{"32-bit alpha bitfields, 56-byte header", {}, colour};
        c.spec.headerSize = 56;
        // Compression 6 with four masks, the last one for alpha; the 0x80 alpha byte must not
        // change the decoded colour.
        c.spec.width = 3, c.spec.height = 1, c.spec.bitCount = 32, c.spec.compression = 6;
        c.spec.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}; // R,G,B,A from the top
        c.spec.rows.push_back(LeRow(3, 4, [&](int x) {
            const tRgb v = colour(x, 0);
            return uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | 0x80;
        }));
        cases.push_back(c);
    }
    {
        // 5-5-5: 31 -> 255, 16 -> 132 (16 * 255 / 31 rounded).
        const uint32_t values[] = {0x7FFF, 0x7C00, 0x03E0, 0x0010, 0x0000, 0x4210};
        // Plain 16-bit is 5-5-5 with red highest, as 0x7C00 giving pure red shows; 0x4210 holds 16
        // in each field, so it is grey 132.
        const tRgb want[] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0},
                             {0, 0, 132},     {0, 0, 0},   {132, 132, 132}};
        tBmpCase c{"16-bit 5-5-5", {}, [=](int x, int) { return want[x]; }};
        c.spec.width = 6, c.spec.height = 1, c.spec.bitCount = 16;
        c.spec.rows.push_back(LeRow(6, 2, [&](int x) { return values[x]; }));
        cases.push_back(c);
    }
    {
        // 5-6-5 through bitfields: 6-bit green 1 -> 4 (255 / 63 rounded), 32 -> 130.
        const uint32_t values[] = {0xF800, 0x07E0, 0x001F, 0x0020, 0x0400, 0xFFFF};
        // With mask 0x07E0, 0x0020 is green 1 and 0x0400 is green 32 (32 * 255 / 63 = 129.5,
        // rounded to 130).
        const tRgb want[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                             {0, 4, 0},   {0, 130, 0}, {255, 255, 255}};
        tBmpCase c{"16-bit 5-6-5 bitfields", {}, [=](int x, int) { return want[x]; }};
        c.spec.width = 6, c.spec.height = 1, c.spec.bitCount = 16, c.spec.compression = 3;
        c.spec.masks = {0xF800, 0x07E0, 0x001F};
        c.spec.rows.push_back(LeRow(6, 2, [&](int x) { return values[x]; }));
        cases.push_back(c);
    }
    return cases;
}

} // namespace

TEST(CodecBmp, ReadsEveryUncompressedVariant) {
    for (const tBmpCase& c : BmpVariants()) {
        SCOPED_TRACE(c.name);
        tBitmap24 b;
        ASSERT_NO_THROW(b = DecodeBitmapMemory(MakeBmp(c.spec)));
        // A negative height means top-down; the bitmap's height is its magnitude, and row 0 is the
        // top either way.
        const int h = std::abs(c.spec.height);
        ASSERT_EQ(b.Width(), c.spec.width);
        ASSERT_EQ(b.Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.spec.width; ++x)
                ASSERT_EQ(PixelRgb(b, x, y), c.expected(x, y)) << "at " << x << "," << y;
    }
}

TEST(CodecBmp, RunLengthEncodedPixels) {
    // Indices of the expected picture, rows from the top; 0 also marks pixels the runs skip.
    struct {
        const char* name;
        int bits, width, height;
        std::string stream;
        std::vector<std::vector<int>> expected;
    } cases[] = {
        {"RLE8: runs, a run past the edge, a padded literal run, a jump, line and picture ends",
         8,
         6,
         3,
         std::string("\x03\x01\x00\x03\x02\x03\x04\x00\x00\x00" // bottom row
                     "\x02\x05\x00\x02\x02\x00\x02\x06\x00\x00" // middle row
                     "\x08\x07\x00\x01",                        // top row, end
                     24),
         {{7, 7, 7, 7, 7, 7}, {5, 5, 0, 0, 6, 6}, {1, 1, 1, 2, 3, 4}}},
        {"RLE8: the picture ends early",
         8,
         4,
         3,
         std::string("\x04\x02\x00\x01", 4),
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 2, 2}}},
        {"RLE8: a jump up skips the rest of the line and the next",
         8,
         3,
         3,
         std::string("\x01\x04\x00\x02\x01\x02\x01\x05\x00\x01", 10),
         {{0, 0, 5}, {0, 0, 0}, {4, 0, 0}}},
        {"RLE4: alternating runs and an odd literal run",
         4,
         5,
         2,
         std::string("\x05\x39\x00\x00\x00\x05\xAB\xCD\xE0\x00\x00\x01", 12),
         {{10, 11, 12, 13, 14}, {3, 9, 3, 9, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tBmpSpec spec;
        spec.width = c.width, spec.height = c.height, spec.bitCount = uint16_t(c.bits);
        // Compression 1 is RLE8 and 2 is RLE4; the whole stream goes in as one row of the spec.
        spec.compression = c.bits == 8 ? 1 : 2;
        spec.palette = TestPalette(16);
        spec.rows = {c.stream};
        tBitmap24 b;
        ASSERT_NO_THROW(b = DecodeBitmapMemory(MakeBmp(spec)));
        ASSERT_EQ(b.Width(), c.width);
        ASSERT_EQ(b.Height(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(PixelRgb(b, x, y), PaletteRgb(c.expected[y][x])) << x << "," << y;
    }

    // Damaged streams: cut short, or naming colours the palette does not have.
    const auto rle8 = [](const std::string& stream, int colours) {
        tBmpSpec spec;
        spec.width = 4, spec.height = 3, spec.bitCount = 8, spec.compression = 1;
        spec.palette = TestPalette(colours);
        spec.rows = {stream};
        return MakeBmp(spec);
    };
    // A run of three and nothing after it leaves most of the 12 pixels without data.
    EXPECT_EQ(DecodeFailure(rle8(std::string("\x03\x01", 2), 8)), "truncated BMP pixel data");
    // A literal run of five indices with only two present.
    EXPECT_EQ(DecodeFailure(rle8(std::string("\x00\x05\x01\x02", 4), 8)),
              "truncated BMP pixel data");
    // A run of index 9, and next a literal containing 10, both go past an 8-entry palette.
    EXPECT_EQ(DecodeFailure(rle8(std::string("\x02\x09\x00\x01", 4), 8)),
              "BMP palette index out of range");
    EXPECT_EQ(DecodeFailure(rle8(std::string("\x00\x03\x01\x0A\x01\x00\x00\x01", 8), 8)),
              "BMP palette index out of range");
    // The last row's pixels are all there even without an end marker.
    EXPECT_NO_THROW(
        DecodeBitmapMemory(rle8(std::string("\x04\x01\x00\x00\x04\x02\x00\x00\x04\x03", 10), 8)));
}

TEST(CodecBmp, HostileHeadersFailWithAReason) {
    tBmpSpec base;
    base.width = 3, base.height = 3, base.bitCount = 24; // rows padded from 9 to 12 bytes
    base.rows.assign(3, std::string(9, '\x40'));
    // A valid 3 x 3 file; the cases below change one field of it or of the paletted one.
    const std::string good = MakeBmp(base);
    ASSERT_NO_THROW(DecodeBitmapMemory(good));

    tBmpSpec pal;
    pal.width = 4, pal.height = 2, pal.bitCount = 8, pal.colorsUsed = 3;
    pal.palette = TestPalette(3);
    pal.rows = {std::string("\x00\x01\x02\x01", 4), std::string("\x02\x02\x00\x00", 4)};
    ASSERT_NO_THROW(DecodeBitmapMemory(MakeBmp(pal)));

    // `with` changes one field of a copied spec and builds the file; `patched` overwrites four
    // little-endian bytes of a finished file, at offset 10 for the data offset or 14 for the
    // header size.
    const auto with = [](tBmpSpec s, const std::function<void(tBmpSpec&)>& change) {
        change(s);
        return MakeBmp(s);
    };
    const auto patched = [](std::string f, size_t at, uint32_t v) {
        PutLe(f, at, v, 4);
        return f;
    };
    // A null message means the file must decode. INT32_MIN as height is reported as 2147483648
    // rows.
    struct {
        const char* name;
        std::string file;
        const char* message; // expected text, or a part of it
    } cases[] = {
        {"signature only", "BM", "truncated BMP header"},
        {"header cut", good.substr(0, 30), "truncated BMP header"},
        {"unknown header size", patched(good, 14, 20), "unsupported BMP header size 20"},
        {"negative data offset", patched(good, 10, 0xFFFFFFF0u),
         "BMP pixel data offset out of range"},
        {"data offset past the end", patched(good, 10, uint32_t(good.size())),
         "BMP pixel data offset out of range"},
        {"data offset inside the header", patched(good, 10, 20),
         "BMP pixel data offset out of range"},
        {"truncated pixels", good.substr(0, good.size() - 5), "truncated BMP pixel data"},
        {"only the last row's padding missing", good.substr(0, good.size() - 1), nullptr},
        {"zero width", with(base, [](tBmpSpec& s) { s.width = 0; }),
         "BMP image has no pixels (0 x 3)"},
        {"negative width", with(base, [](tBmpSpec& s) { s.width = -3; }), "invalid BMP width -3"},
        {"huge width", with(base, [](tBmpSpec& s) { s.width = 0x7FFFFFFF; }),
         "BMP image too large (2147483647 x 3 pixels)"},
        {"side above 65535",
         with(base,
              [](tBmpSpec& s) {
                  s.width = 65536;
                  s.height = 1;
              }),
         "BMP image too large (65536 x 1 pixels)"},
        {"too many pixels",
         with(base,
              [](tBmpSpec& s) {
                  // Each side is below 65536, yet 400 million pixels are still refused as too
                  // large.
                  s.width = 20000;
                  s.height = -20000;
              }),
         "BMP image too large (20000 x 20000 pixels)"},
        {"negative height overflow",
         with(base, [](tBmpSpec& s) { s.height = std::numeric_limits<int32_t>::min(); }),
         "BMP image too large (3 x 2147483648 pixels)"},
        {"zero height", with(base, [](tBmpSpec& s) { s.height = 0; }),
         "BMP image has no pixels (3 x 0)"},
        {"plane count", with(base, [](tBmpSpec& s) { s.planes = 0; }), "invalid BMP plane count 0"},
        {"bit depth 7", with(base, [](tBmpSpec& s) { s.bitCount = 7; }),
         "unsupported BMP bit depth 7"},
        {"OS/2 2.x compression",
         with(pal,
              [](tBmpSpec& s) {
                  s.headerSize = 64;
                  s.compression = 3;
              }),
         "compressed OS/2 BMP images are not supported"},
        {"RLE8 at 4 bits",
         with(pal,
              [](tBmpSpec& s) {
                  s.compression = 1;
                  s.bitCount = 4;
              }),
         "invalid BMP bit depth 4 for RLE compression"},
        {"RLE4 at 8 bits", with(pal, [](tBmpSpec& s) { s.compression = 2; }),
         "invalid BMP bit depth 8 for RLE compression"},
        {"embedded PNG", with(base, [](tBmpSpec& s) { s.compression = 5; }),
         "BMP images with embedded JPEG or PNG data are not supported"},
        {"unknown compression", with(base, [](tBmpSpec& s) { s.compression = 99; }),
         "unknown BMP compression 99"},
        {"bitfields at 24 bits",
         with(base,
              [](tBmpSpec& s) {
                  s.compression = 3;
                  s.masks = {0xFF0000, 0xFF00, 0xFF};
              }),
         "unsupported BMP bit depth 24"},
        {"bitfield masks missing",
         with(base,
              [](tBmpSpec& s) {
                  s.compression = 3;
                  s.bitCount = 32;
                  // Without rows the file ends before the masks, so the header is reported
                  // truncated.
                  s.rows.clear();
              }),
         "truncated BMP header"},
        {"empty mask",
         with(base,
              [](tBmpSpec& s) {
                  s.compression = 3;
                  s.bitCount = 32;
                  s.masks = {0xFF0000, 0, 0xFF};
                  s.rows.assign(3, std::string(16, 'x'));
              }),
         "BMP colour mask is empty"},
        {"split mask",
         with(base,
              [](tBmpSpec& s) {
                  s.compression = 3;
                  s.bitCount = 16;
                  s.masks = {0xF00F, 0x0F00, 0x00F0};
                  s.rows.assign(3, std::string(8, 'x'));
              }),
         "BMP colour mask is not contiguous"},
        {"overlapping masks",
         with(base,
              [](tBmpSpec& s) {
                  s.compression = 3;
                  s.bitCount = 16;
                  s.masks = {0xFF00, 0x0FF0, 0x000F};
                  s.rows.assign(3, std::string(8, 'x'));
              }),
         "BMP colour masks overlap"},
        {"mask beyond 16 bits",
         with(base,
              [](tBmpSpec& s) {
                  s.compression = 3;
                  s.bitCount = 16;
                  s.masks = {0xF0000, 0x0FF0, 0x000F};
                  s.rows.assign(3, std::string(8, 'x'));
              }),
         "BMP colour mask exceeds the pixel size"},
        {"palette index out of range", with(pal, [](tBmpSpec& s) { s.rows[1][2] = 3; }),
         "BMP palette index out of range"},
        {"index beyond the stored palette",
         with(pal,
              [](tBmpSpec& s) {
                  // With colorsUsed 0, index 200 lies beyond the three stored entries and must be
                  // refused.
                  s.colorsUsed = 0;
                  s.rows[0][3] = char(200);
              }),
         "BMP palette index out of range"},
        {"colours used above 256", with(pal, [](tBmpSpec& s) { s.colorsUsed = 257; }),
         "BMP palette size out of range"},
        {"no palette", with(pal, [](tBmpSpec& s) { s.palette.clear(); }), "BMP palette is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.message) {
            EXPECT_NO_THROW(DecodeBitmapMemory(c.file));
            continue;
        }
        EXPECT_EQ(DecodeFailure(c.file), c.message);
    }
}

// ---- PNG --------------------------------------------------------------------------------------

namespace {

struct tPngCase {
    std::string name;
    std::string file;
    int width, height;
    std::function<tRgb(int, int)> expected;
};

// Every colour type at every depth it allows, plain and interlaced, with tRNS and alpha
// samples that mark pixels transparent: those must still come out in their stored colour.
std::vector<tPngCase> GeneratedPngs() {
    std::vector<tPngCase> out;
    const int w = 13, h = 9;
    const struct {
        int colorType, depth;
    } kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                 {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    // Cases are appended kind by kind, plain before interlaced and without tRNS before with it,
    // which fixes each index: 20 to 23 are 8-bit RGB.
    for (const auto& k : kinds)
        for (bool interlaced : {false, true})
            for (bool trns : {false, true}) {
                if (trns && (k.colorType & 4)) continue; // tRNS is not allowed with alpha
                // The largest sample value: 1 at depth 1, 255 at depth 8.
                const unsigned maxv = (1u << k.depth) - 1;
                const int colour = k.colorType == 2 || k.colorType == 6 ? 3 : 1;
                const int channels = colour + (k.colorType & 4 ? 1 : 0);
                // 16-bit samples use large multipliers masked to 16 bits so both bytes vary;
                // smaller depths wrap at maxv + 1, so at depth 2 pixel (1, 0) channel 0 is 7 mod 4
                // = 3.
                const auto sample = [=](int x, int y, int c) -> unsigned {
                    if (k.depth == 16) return unsigned(x * 4099 + y * 3331 + c * 20011) & 0xFFFF;
                    return unsigned(x * 7 + y * 3 + c * 5) % (maxv + 1);
                };
                std::vector<std::vector<unsigned>> samples(h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < channels; ++c)
                            samples[y].push_back(c == colour ? (x % 3 == 0 ? 0 : maxv) // alpha
                                                             : sample(x, y, c));
                std::string file =
                    PngSignature() + PngHeader(w, h, k.depth, k.colorType, interlaced);
                // A palette of 2^depth entries, at most 256.
                const int colors = k.colorType == 3 ? std::min(1 << k.depth, 256) : 0;
                if (k.colorType == 3) {
                    std::string plte;
                    for (int i = 0; i < colors; ++i) {
                        const tRgb c = PaletteRgb(i);
                        plte += char(c[0]), plte += char(c[1]), plte += char(c[2]);
                    }
                    file += PngChunk("PLTE", plte);
                }
                if (trns) {
                    std::string t;
                    // Half as many alpha bytes as palette entries, alternating 0 and 128.
                    if (k.colorType == 3)
                        for (int i = 0; i < colors; i += 2) t += char(i % 4 == 0 ? 0 : 128);
                    else
                        for (int c = 0; c < colour; ++c)
                            t += BigEndian32(sample(1, 1, c)).substr(2);
                    file += PngChunk("tRNS", t);
                }
                file +=
                    PngChunk("IDAT", PngImageData(w, h, channels, k.depth, interlaced, samples));
                file += PngChunk("IEND", "");
                // 16-bit values are scaled with rounding; lower depths scale exactly, so depth 4
                // value 7 gives 119 and depth 2 value 1 gives 85.
                const auto to8 = [=](unsigned v) -> int {
                    if (k.depth == 16) return int(std::lround(v * 255.0 / 65535.0));
                    return int(v * 255 / maxv);
                };
                std::function<tRgb(int, int)> expected;
                if (k.colorType == 3)
                    expected = [=](int x, int y) { return PaletteRgb(int(sample(x, y, 0))); };
                else if (colour == 1)
                    expected = [=](int x, int y) {
                        const int g = to8(sample(x, y, 0));
                        return tRgb{g, g, g};
                    };
                else
                    expected = [=](int x, int y) {
                        return tRgb{to8(sample(x, y, 0)), to8(sample(x, y, 1)),
                                    to8(sample(x, y, 2))};
                    };
                out.push_back({"type " + std::to_string(k.colorType) + " depth " +
                                   std::to_string(k.depth) + (interlaced ? " interlaced" : "") +
                                   (trns ? " tRNS" : ""),
                               file, w, h, expected});
            }
    return out;
}

// An 8-bit RGB file, not interlaced, whose sample at byte column x of row y is (x*y + x) mod 256.
std::string ValidPng(int w = 16, int h = 16) {
    std::vector<std::vector<unsigned>> samples(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) samples[y].push_back(unsigned(x * y + x) & 255);
    return PngSignature() + PngHeader(w, h, 8, 2) +
           PngChunk("IDAT", PngImageData(w, h, 3, 8, false, samples)) + PngChunk("IEND", "");
}

} // namespace

TEST(CodecPng, EveryColourTypeAndDepth) {
    const auto cases = GeneratedPngs();
    // 11 kinds without alpha times 2 interlace choices times 2 tRNS choices, plus 4 alpha kinds
    // times 2: 52.
    EXPECT_EQ(cases.size(), 52u);
    for (const tPngCase& c : cases) {
        SCOPED_TRACE(c.name);
        tBitmap24 b;
        ASSERT_NO_THROW(b = DecodeBitmapMemory(c.file));
        ASSERT_EQ(b.Width(), c.width);
        ASSERT_EQ(b.Height(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(PixelRgb(b, x, y), c.expected(x, y)) << "at " << x << "," << y;
    }
}

TEST(CodecPng, SuiteImagesMatchTheirDescriptions) {
    // Each line names a file, its width and height and the hex CRC-32 of the decoded bitmap's
    // bytes; blank lines and lines starting with # are skipped.
    std::ifstream list(kImages / "pngsuite" / "expected.txt");
    ASSERT_TRUE(list) << "missing pngsuite/expected.txt";
    std::string line;
    int checked = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string name, crcText;
        int w = 0, h = 0;
        in >> name >> w >> h >> crcText;
        SCOPED_TRACE(name);
        tBitmap24 b;
        ASSERT_NO_THROW(b = DecodeBitmapFile(kImages / "pngsuite" / name));
        ASSERT_EQ(b.Width(), w);
        ASSERT_EQ(b.Height(), h);
        // The checksum covers ByteCount bytes from Data, so it pins every stored byte of the
        // picture.
        const uLong crc = crc32(0, b.Data(), static_cast<uInt>(b.ByteCount()));
        EXPECT_EQ(crc, std::stoul(crcText, nullptr, 16));
        ++checked;
    }
    // Exactly 20 listed files must be checked.
    EXPECT_EQ(checked, 20);
    // The interlaced file must decode to the same pixels as the plain one.
    EXPECT_TRUE(SamePixels(DecodeBitmapFile(kImages / "pngsuite/gray-gradient.png"),
                           DecodeBitmapFile(kImages / "pngsuite/gray-gradient.interlaced.png")));
}

TEST(CodecPng, HostileFilesFailWithAReason) {
    const std::string good = ValidPng();
    ASSERT_NO_THROW(DecodeBitmapMemory(good));
    // Both offsets point at a chunk's length field, 4 bytes before its type, so idatData below is
    // the whole IDAT chunk with its length and CRC.
    const size_t idat = good.find("IDAT") - 4;
    const size_t idatEnd = good.find("IEND") - 4;
    std::string badCrc = good;
    badCrc[29] ^= 1; // last CRC byte of IHDR
    const std::string sig = PngSignature();
    const std::string idatData = good.substr(idat, idatEnd - idat);
    struct {
        const char* name;
        std::string file;
        const char* message; // exact text, or nullptr for any reason
    } cases[] = {
        {"signature only", sig, "truncated PNG data"},
        {"cut in the header chunk", good.substr(0, 20), "truncated PNG data"},
        {"cut after the header chunk", good.substr(0, idat), "truncated PNG data"},
        {"cut in the first image bytes", good.substr(0, idat + 12), "truncated PNG data"},
        {"cut in the middle of the image data", good.substr(0, (idat + idatEnd) / 2),
         "truncated PNG data"},
        {"cut before the image data's CRC", good.substr(0, idatEnd - 4), "truncated PNG data"},
        {"header CRC", badCrc, nullptr},
        {"60000 x 60000", sig + PngHeader(60000, 60000, 8, 2) + idatData,
         "PNG image too large (60000 x 60000 pixels)"},
        {"side above 65535", sig + PngHeader(70000, 1, 8, 2) + idatData,
         "PNG image too large (70000 x 1 pixels)"},
        {"width above 2^31", sig + PngHeader(0x80000000u, 1, 8, 2) + idatData,
         "PNG image too large (2147483648 x 1 pixels)"},
        {"zero width", sig + PngHeader(0, 16, 8, 2) + idatData, "PNG image has no pixels (0 x 16)"},
        {"bad colour type", sig + PngHeader(16, 16, 8, 5) + idatData, nullptr},
        {"bad depth", sig + PngHeader(16, 16, 3, 2) + idatData, nullptr},
        {"no image data", sig + PngHeader(16, 16, 8, 2) + PngChunk("IEND", ""), nullptr},
        {"palette type without palette",
         sig + PngHeader(4, 4, 8, 3) + PngChunk("IDAT", Deflate(std::string(20, '\0'))) +
             PngChunk("IEND", ""),
         nullptr},
        {"too little image data",
         sig + PngHeader(16, 16, 8, 2) + PngChunk("IDAT", Deflate(std::string(100, '\0'))) +
             PngChunk("IEND", ""),
         nullptr},
        {"not deflate data",
         sig + PngHeader(16, 16, 8, 2) + PngChunk("IDAT", std::string(200, '\x55')) +
             PngChunk("IEND", ""),
         nullptr},
        {"palette index out of range",
         sig + PngHeader(4, 2, 8, 3) + PngChunk("PLTE", std::string(3 * 5, '\x20')) +
             PngChunk("IDAT", Deflate(std::string("\0\0\1\2\3\0\4\5\4\3", 10))) +
             PngChunk("IEND", ""),
         "PNG palette index out of range"},
        {"interlaced, index out of range",
         sig + PngHeader(2, 2, 8, 3, true) + PngChunk("PLTE", std::string(3 * 2, '\x20')) +
             PngChunk("IDAT", Deflate(std::string("\0\0\0\1\0\1\2", 7))) + PngChunk("IEND", ""),
         "PNG palette index out of range"},
        {"first chunk is not the header", sig + PngChunk("IDAT", "xx") + PngHeader(16, 16, 8, 2),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = DecodeFailure(c.file);
        if (c.message)
            EXPECT_EQ(message, c.message);
        else
            EXPECT_FALSE(message.empty());
        // Every message, named or not, stays on one line.
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
    // Whatever follows the last pixel carries nothing we use.
    EXPECT_NO_THROW(DecodeBitmapMemory(good.substr(0, idatEnd)));
}

TEST(CodecPng, DamagedFilesFromOtherTestSuitesAreRefused) {
    // Each of these fixtures must be refused with a non-empty message.
    for (const char* name : {"invalid-crc32.png", "invalid-zlib.png", "invalid-palette.png",
                             "invalid.1.png", "invalid.3.png", "bug793470-crasher.png"}) {
        SCOPED_TRACE(name);
        const std::string message = DecodeFailure(Fixture(std::string("malformed/") + name));
        EXPECT_FALSE(message.empty());
    }
    // Cut inside the end chunk or without one, after the last pixel: the picture is complete
    // and is read.
    for (const char* name : {"invalid-trunc.png", "invalid-noend.png"})
        EXPECT_EQ(DecodeBitmapFile(kImages / "malformed" / name).Width(), 232) << name;
}

// ---- JPEG -------------------------------------------------------------------------------------

namespace {

std::string EncodeJpegBytes(const tBitmap24& b, int quality) {
    return Capture([&](std::FILE* f) { EncodeJpeg(b, quality, f); });
}

} // namespace

// A smooth gradient at quality 100 stays within 6 per channel and 1.5 on average.
TEST(CodecJpeg, HighQualityRoundTripStaysClose) {
    const tBitmap24 source = Gradient(64, 48);
    const std::string file = EncodeJpegBytes(source, 100);
    const tBitmap24 back = DecodeBitmapMemory(file);
    ASSERT_EQ(back.Width(), 64);
    ASSERT_EQ(back.Height(), 48);
    EXPECT_LE(MaxDifference(source, back), 6);
    EXPECT_LT(MeanDifference(source, back), 1.5);
}

TEST(CodecJpeg, OddSizesKeepTheirSize) {
    // Sizes that are not multiples of 8 or 16 must come back at their exact size.
    for (auto [w, h] : {std::pair{1, 1}, {17, 3}, {5, 33}}) {
        const tBitmap24 back = DecodeBitmapMemory(EncodeJpegBytes(Gradient(w, h), 90));
        EXPECT_EQ(back.Width(), w);
        EXPECT_EQ(back.Height(), h);
    }
}

TEST(CodecJpeg, QualityIsClampedAndMatters) {
    const tBitmap24 source = RandomBitmap(48, 32, 11);
    // Quality is clamped to 0..100: -20 writes the same bytes as 0, and 250 the same as 100.
    EXPECT_EQ(EncodeJpegBytes(source, -20), EncodeJpegBytes(source, 0));
    EXPECT_EQ(EncodeJpegBytes(source, 250), EncodeJpegBytes(source, 100));
    EXPECT_LT(EncodeJpegBytes(source, 10).size(), EncodeJpegBytes(source, 90).size());
    EXPECT_NO_THROW(DecodeBitmapMemory(EncodeJpegBytes(source, 0)));
}

TEST(CodecJpeg, WriterUsesBaseline420AndStandardTables) {
    // Only segments up to the first scan are seen. The SOF0 payload is precision, height (2
    // bytes), width (2 bytes), component count, then three bytes per component (id, sampling,
    // table), so data[5] is the count, data[7] the luma sampling 2x2 of 4:2:0, and data[10] and
    // data[13] the chroma components at 1x1.
    const std::string file = EncodeJpegBytes(RandomBitmap(40, 24, 5), 75);
    bool sawFrame = false;
    int huffmanTables = 0;
    for (const auto& [marker, data] : JpegSegments(file)) {
        EXPECT_NE(marker, 0xC2) << "progressive frame";
        EXPECT_NE(marker, 0xC1) << "extended frame";
        if (marker == 0xC0) {
            sawFrame = true;
            ASSERT_EQ(data.size(), 6u + 3 * 3);
            EXPECT_EQ(uint8_t(data[5]), 3);     // components
            EXPECT_EQ(uint8_t(data[7]), 0x22);  // luma 2x2
            EXPECT_EQ(uint8_t(data[10]), 0x11); // chroma 1x1
            EXPECT_EQ(uint8_t(data[13]), 0x11);
        }
        // Four DHT segments are expected, DC and AC for luma and chroma; a table whose first byte
        // is 0x00 is DC table 0, whose 16 code counts and 12 values are compared.
        if (marker == 0xC4) {
            ++huffmanTables;
            // The standard luminance DC table: code counts 0 1 5 1 1 1 1 1 1 0 ..., values 0..11.
            if (data[0] == 0x00) {
                EXPECT_EQ(
                    data.substr(1, 28),
                    std::string("\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00"
                                "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B",
                                28));
            }
        }
    }
    EXPECT_TRUE(sawFrame);
    EXPECT_EQ(huffmanTables, 4);
}

// For baseline and progressive greyscale files, every pixel of row 7 must have equal R, G, B
// within 4 of x * 8.
TEST(CodecJpeg, GreyscaleComesOutNeutral) {
    tJpegSpec s;
    s.width = 32, s.height = 16, s.input = JCS_GRAYSCALE, s.stored = JCS_GRAYSCALE;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) s.pixels.push_back(uint8_t(x * 8));
    for (bool progressive : {false, true}) {
        s.progressive = progressive;
        const tBitmap24 b = DecodeBitmapMemory(MakeJpeg(s));
        ASSERT_EQ(b.Width(), 32);
        for (int x = 0; x < 32; ++x) {
            const tRgb c = PixelRgb(b, x, 7);
            EXPECT_EQ(c[0], c[1]);
            EXPECT_EQ(c[1], c[2]);
            EXPECT_NEAR(c[0], x * 8, 4);
        }
    }
}

// A progressive file is recognised by an SOF2 (0xC2) segment and must decode to exactly the
// baseline pixels.
TEST(CodecJpeg, ProgressiveDecodesLikeBaseline) {
    tJpegSpec s = RgbSpec(RandomBitmap(37, 21, 9));
    s.quality = 80;
    const tBitmap24 baseline = DecodeBitmapMemory(MakeJpeg(s));
    s.progressive = true;
    const std::string progressive = MakeJpeg(s);
    bool isProgressive = false;
    for (const auto& seg : JpegSegments(progressive)) isProgressive |= seg.first == 0xC2;
    ASSERT_TRUE(isProgressive);
    EXPECT_TRUE(SamePixels(DecodeBitmapMemory(progressive), baseline));
}

// Adobe files get inverted pixel bytes; half black (128) should come out near 127 grey. Each patch
// is sampled at its centre, x = p*16 + 8, within 4 per channel.
TEST(CodecJpeg, CmykAndYcckBecomeRgb) {
    // Inks per 16-pixel patch: cyan, magenta, yellow, half black, none.
    const int inks[5][4] = {
        {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 128}, {0, 0, 0, 0}};
    const tRgb want[5] = {
        {0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {127, 127, 127}, {255, 255, 255}};
    struct {
        const char* name;
        J_COLOR_SPACE stored;
        bool adobe; // Adobe files store 255 - ink
    } kinds[] = {{"Adobe CMYK", JCS_CMYK, true},
                 {"Adobe YCCK", JCS_YCCK, true},
                 {"plain CMYK", JCS_CMYK, false}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        tJpegSpec s;
        s.width = 80, s.height = 16, s.input = JCS_CMYK, s.stored = k.stored,
        s.adobeMarker = k.adobe;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 80; ++x)
                for (int c = 0; c < 4; ++c)
                    s.pixels.push_back(uint8_t(k.adobe ? 255 - inks[x / 16][c] : inks[x / 16][c]));
        const tBitmap24 b = DecodeBitmapMemory(MakeJpeg(s));
        ASSERT_EQ(b.Width(), 80);
        for (int p = 0; p < 5; ++p)
            EXPECT_TRUE(Near(PixelRgb(b, p * 16 + 8, 8), want[p], 4))
                << "patch " << p << " " << RgbText(PixelRgb(b, p * 16 + 8, 8));
    }
}

TEST(CodecJpeg, VariantsFromOtherEncoders) {
    // The 4:2:0 baseline and progressive fixtures give identical pixels; the 4:4:4 one differs
    // only through subsampling.
    const tBitmap24 base = DecodeBitmapFile(kImages / "jpeg/video-001.q50.420.jpeg");
    EXPECT_EQ(base.Width(), 150);
    EXPECT_EQ(base.Height(), 103);
    EXPECT_TRUE(
        SamePixels(DecodeBitmapFile(kImages / "jpeg/video-001.q50.420.progressive.jpeg"), base));
    const tBitmap24 full = DecodeBitmapFile(kImages / "jpeg/video-001.q50.444.jpeg");
    EXPECT_LT(MeanDifference(full, base), 6.0); // same picture, other subsampling
    // Adobe CMYK: pixels as another decoder renders them (the suite's own reference image).
    const tBitmap24 cmyk = DecodeBitmapFile(kImages / "jpeg/video-001.cmyk.jpeg");
    ASSERT_EQ(cmyk.Width(), 150);
    ASSERT_EQ(cmyk.Height(), 103);
    const struct {
        int x, y;
        tRgb rgb;
    } reference[] = {{5, 5, {58, 1, 0}},  {140, 10, {66, 3, 0}},  {75, 50, {94, 19, 0}},
                     {20, 95, {6, 8, 8}}, {130, 90, {9, 13, 13}}, {60, 30, {78, 8, 0}}};
    for (const auto& r : reference)
        EXPECT_TRUE(Near(PixelRgb(cmyk, r.x, r.y), r.rgb, 3))
            << r.x << "," << r.y << ": " << RgbText(PixelRgb(cmyk, r.x, r.y));
    const tBitmap24 grey = DecodeBitmapFile(kImages / "jpeg/video-005.gray.q50.jpeg");
    // Every 7th row and 5th column is sampled and must be neutral.
    for (int y = 0; y < grey.Height(); y += 7)
        for (int x = 0; x < grey.Width(); x += 5) {
            const tRgb c = PixelRgb(grey, x, y);
            ASSERT_TRUE(c[0] == c[1] && c[1] == c[2]);
        }
}

TEST(CodecJpeg, ExifOrientationTurnsThePictureUpright) {
    // Which source quadrant lands in the top-left, top-right, bottom-left, bottom-right corner.
    const char* upright[9] = {"", "RGBW", "GRWB", "WBGR", "BWRG", "RBGW", "BRWG", "WGBR", "GWRB"};
    // Orientation 1 leaves the picture as is, so upright[1] gives the source layout: R top-left, G
    // top-right, B bottom-left, W bottom-right; orientation 6 puts B top-left, as a quarter turn
    // clockwise does.
    const tBitmap24 source = Quadrants(48, 32);
    // Most cameras store the value as a SHORT, some as a LONG; both are allowed.
    for (bool asLong : {false, true})
        for (bool bigEndian : {false, true})
            for (int o = 1; o <= 8; ++o) {
                SCOPED_TRACE("orientation " + std::to_string(o) + (bigEndian ? " MM" : " II") +
                             (asLong ? " LONG" : " SHORT"));
                tJpegSpec s = RgbSpec(source);
                s.app1 = ExifSegment(o, bigEndian, asLong);
                const tBitmap24 b = DecodeBitmapMemory(MakeJpeg(s));
                // Orientations 5 to 8 swap width and height, so 48 x 32 becomes 32 x 48.
                const bool turned = o >= 5;
                ASSERT_EQ(b.Width(), turned ? 32 : 48);
                ASSERT_EQ(b.Height(), turned ? 48 : 32);
                // Corners are sampled 3 pixels in from each edge.
                const int r = b.Width() - 4, d = b.Height() - 4;
                const std::string corners = {QuadrantAt(b, 3, 3), QuadrantAt(b, r, 3),
                                             QuadrantAt(b, 3, d), QuadrantAt(b, r, d)};
                EXPECT_EQ(corners, upright[o]);
            }
}

TEST(CodecJpeg, UnusableExifIsIgnored) {
    const tBitmap24 source = Quadrants(48, 32);
    std::string broken = ExifSegment(6, false);
    // Every segment must be ignored: the picture stays 48 wide with R top-left.
    std::vector<std::string> segments = {
        ExifSegment(0, false),                              // out of range
        ExifSegment(9, true),                               // out of range
        broken.substr(0, 20),                               // directory cut short
        std::string("Exif\0\0II*\0\xFF\xFF\xFF\x7F", 14),   // directory offset far out
        std::string("Exif\0\0II*\0\x08\0\0\0\xFF\xFF", 16), // 65535 entries, none there
        std::string("Exif\0\0XX*\0\x08\0\0\0", 14),         // unknown byte order
    };
    std::string wrongType = ExifSegment(6, false);
    wrongType[6 + 10 + 12 + 2] = 5; // orientation stored as RATIONAL
    segments.push_back(wrongType);
    std::string twoLongs = ExifSegment(6, true, true);
    twoLongs[6 + 10 + 12 + 7] = 2; // two LONGs: stored elsewhere, not in the entry
    segments.push_back(twoLongs);
    // 0x10006 as a LONG has 6 in its low 16 bits; reading only those would rotate the picture.
    segments.push_back(ExifSegment(0x10006, false, true)); // LONG out of range
    for (const std::string& seg : segments) {
        tJpegSpec s = RgbSpec(source);
        s.app1 = seg;
        tBitmap24 b;
        ASSERT_NO_THROW(b = DecodeBitmapMemory(MakeJpeg(s)));
        EXPECT_EQ(b.Width(), 48);
        EXPECT_EQ(QuadrantAt(b, 3, 3), 'R');
    }
}

TEST(CodecJpeg, TruncatedFilesFailInsteadOfTurningGrey) {
    tJpegSpec s = RgbSpec(RandomBitmap(64, 64, 21));
    const std::string baseline = MakeJpeg(s);
    s.progressive = true;
    const std::string progressive = MakeJpeg(s);
    for (const std::string* file : {&baseline, &progressive}) {
        size_t scan = 0;
        // Finds the first start-of-scan marker, so cuts can land before it and inside the coded
        // data.
        for (size_t p = 0; p + 1 < file->size(); ++p)
            if (uint8_t((*file)[p]) == 0xFF && uint8_t((*file)[p + 1]) == 0xDA) {
                scan = p;
                break;
            }
        ASSERT_GT(scan, 0u);
        // Cutting at size - 2 drops only the end-of-image marker; every cut must fail as
        // truncated, not decode with the missing data filled in.
        for (size_t cut : {size_t(3), size_t(30), scan - 10, scan + 20, file->size() / 2,
                           file->size() - 40, file->size() - 2}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(file->size()));
            EXPECT_EQ(DecodeFailure(file->substr(0, cut)), "truncated JPEG data");
        }
    }
    // Start-of-image followed by a lone marker byte.
    EXPECT_EQ(DecodeFailure(std::string("\xFF\xD8\xFF", 3)), "truncated JPEG data");
}

TEST(CodecJpeg, EndlessProgressionIsCutShort) {
    // A progressive file whose full-precision DC scan is repeated: legal for the decoder,
    // but each scan is another pass, so a crafted file could keep it busy indefinitely.
    tJpegSpec s;
    s.width = 8, s.height = 8, s.input = JCS_GRAYSCALE, s.stored = JCS_GRAYSCALE;
    for (int i = 0; i < 64; ++i) s.pixels.push_back(uint8_t(i * 4));
    s.scans = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
    const std::string file = MakeJpeg(s);
    const size_t dc = file.find("\xFF\xDA");
    ASSERT_NE(dc, std::string::npos);
    // The SOS length leads to the scan's coded data, and the loop then runs to the next marker,
    // 0xFF followed by a non-zero byte, since FF 00 is a stuffed data byte; file[dc, end) is the
    // whole first scan.
    size_t end = dc + 2 + (size_t(uint8_t(file[dc + 2])) << 8 | uint8_t(file[dc + 3]));
    while (end + 1 < file.size() && !(uint8_t(file[end]) == 0xFF && file[end + 1] != 0)) ++end;
    // Inserts `extra` more copies of that first scan right after it.
    const auto repeated = [&](int extra) {
        std::string f = file.substr(0, end);
        for (int i = 0; i < extra; ++i) f += file.substr(dc, end - dc);
        return f + file.substr(end);
    };
    // 20 extra copies make 22 scans and still decode; 999 make 1001 and pass the limit of 1000.
    EXPECT_EQ(DecodeBitmapMemory(repeated(20)).Width(), 8);
    EXPECT_EQ(DecodeFailure(repeated(999)), "invalid JPEG data: more than 1000 scans");
}

TEST(CodecJpeg, CorruptFilesFailWithAReason) {
    const std::string good = MakeJpeg(RgbSpec(RandomBitmap(32, 32, 2)));
    // SOF0 layout from the marker: length at +2, precision +4, height +5..6, width +7..8,
    // component count +9.
    const size_t sof = good.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    std::string zeroWidth = good;
    zeroWidth[sof + 7] = 0, zeroWidth[sof + 8] = 0;
    std::string huge = good; // 60000 x 60000: refused before decoding anything
    // 0xEA60 in both height and width is 60000 x 60000, refused with an exact message.
    huge[sof + 5] = huge[sof + 7] = char(0xEA), huge[sof + 6] = huge[sof + 8] = char(0x60);
    std::string components = good;
    components[sof + 9] = 2;
    const size_t sos = good.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    std::string badScan = good; // the scan names a component the frame does not have
    // In SOS, after marker and length, +4 is the component count and +5 the first component id.
    badScan[sos + 5] = char(99);
    const std::string cases[] = {zeroWidth, huge, components, badScan,
                                 Fixture("malformed/CVE-2017-2862.jpg")};
    for (const std::string& f : cases) {
        const std::string message = DecodeFailure(f);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
    EXPECT_EQ(DecodeFailure(huge), "JPEG image too large (60000 x 60000 pixels)");
}

TEST(CodecJpeg, DamagedPictureDataOpensWithAWarning) {
    const tBitmap24 source = Gradient(64, 48);
    const std::string good = MakeJpeg(RgbSpec(source));
    const size_t sos = good.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    // The first byte after the SOS header, where coded data starts.
    const size_t data = sos + 2 + (size_t(uint8_t(good[sos + 2])) << 8 | uint8_t(good[sos + 3]));
    // The data cut off in the middle, and the file's end marker after it.
    std::string endedEarly = good.substr(0, (data + good.size()) / 2) + "\xFF\xD9";
    std::string markers = good; // a stray marker inside the data
    // A restart marker FF D3 placed in the middle of the coded data.
    markers[(data + good.size()) / 2] = char(0xFF),
                                   markers[(data + good.size()) / 2 + 1] = char(0xD3);
    std::string garbage = good.substr(0, data); // nothing but markers where the data belongs
    // 500 markers FF C8 to FF CB in place of the data, then the original last two bytes.
    for (int i = 0; i < 500; ++i) garbage += char(0xFF), garbage += char(0xC8 + i % 4);
    garbage += good.substr(good.size() - 2);
    for (const std::string* f : {&endedEarly, &markers, &garbage}) {
        tDecodeInfo info;
        tBitmap24 b;
        ASSERT_NO_THROW(b = DecodeBitmapMemory(*f, &info));
        EXPECT_EQ(b.Width(), 64);
        EXPECT_EQ(b.Height(), 48);
        // Exactly one warning, starting with "Corrupt JPEG data", on one line.
        ASSERT_EQ(info.Warnings.size(), 1u);
        EXPECT_EQ(info.Warnings[0].rfind("Corrupt JPEG data", 0), 0u) << info.Warnings[0];
        EXPECT_EQ(info.Warnings[0].find('\n'), std::string::npos);
        // The path straight into planes decodes and reports the same.
        tDecodeInfo planesInfo;
        tChannelImage img;
        // Decoding straight into planes must report the same warnings.
        DecodeImageMemory(reinterpret_cast<const uint8_t*>(f->data()), f->size(), img, &planesInfo);
        EXPECT_EQ(planesInfo.Warnings, info.Warnings);
    }
    // The picture is the decoder's: above the damage it is the original.
    tBitmap24 b = DecodeBitmapMemory(endedEarly);
    tBitmap24 clean = DecodeBitmapMemory(good);
    // The first eight rows match the undamaged decode byte for byte, while the picture as a whole
    // differs.
    EXPECT_EQ(std::memcmp(b.Row(0), clean.Row(0), b.Stride() * 8), 0);
    EXPECT_FALSE(SamePixels(b, clean));
    // An undamaged file reports nothing.
    tDecodeInfo info;
    DecodeBitmapMemory(good, &info);
    EXPECT_TRUE(info.Warnings.empty());
}

// ---- PFM --------------------------------------------------------------------------------------

namespace {

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

std::string PfmBytes(const tChannelImage& img) {
    return Capture([&](std::FILE* f) { WritePfm(img, f); });
}

std::string Le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string Be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

} // namespace

// Writing and reading back must keep every bit, including -0, a subnormal, both infinities and a
// NaN payload.
TEST(CodecPfm, RoundTripKeepsEveryBit) {
    tChannelImage img(5, 3, 3);
    const float special[] = {-1.5f,
                             7.25f,
                             1.0f,
                             -0.0f,
                             1e-42f /* subnormal */,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             100.0f,
                             -100.0f,
                             std::bit_cast<float>(0x7FC12345u) /* NaN with payload */,
                             0.1f,
                             1.0000001f};
    std::mt19937 rng(4);
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < img.PixelCount(); ++i)
            img.Channel(c)[i] = (i + c) % 3 == 0
                                    ? special[(i * 3 + c) % 12]
                                    : std::bit_cast<float>(uint32_t(rng()) & 0xBF7FFFFFu);
    tChannelImage back;
    ReadPfm(PfmBytes(img), back);
    ASSERT_EQ(back.Width(), 5);
    ASSERT_EQ(back.Height(), 3);
    ASSERT_EQ(back.ChannelCount(), 3);
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < img.PixelCount(); ++i)
            ASSERT_EQ(Bits(back.Channel(c)[i]), Bits(img.Channel(c)[i]))
                << "channel " << c << " at " << i;
}

TEST(CodecPfm, WriterLayoutIsLittleEndianBottomRowFirst) {
    tChannelImage img(2, 2, 4); // a fourth channel is not written
    for (int c = 1; c <= 4; ++c)
        for (int i = 0; i < 4; ++i) img.Channel(c)[i] = float(c * 10 + i);
    const std::string f = PfmBytes(img);
    // The negative scale -1.0 marks little-endian data.
    const std::string header = "PF\n2 2\n-1.0\n";
    ASSERT_EQ(f.size(), header.size() + 2 * 2 * 3 * 4);
    EXPECT_EQ(f.substr(0, header.size()), header);
    // First stored pixel: bottom-left (index 2), red, green, blue.
    EXPECT_EQ(f.substr(header.size(), 12), Le32(Bits(12)) + Le32(Bits(22)) + Le32(Bits(32)));
    // Offset 24 skips the bottom row, two pixels of 12 bytes, reaching pixel index 0 at the top
    // left.
    EXPECT_EQ(f.substr(header.size() + 24, 12), Le32(Bits(10)) + Le32(Bits(20)) + Le32(Bits(30)));
}

TEST(CodecPfm, ReadsBigEndianAndGreyscale) {
    tChannelImage img;
    // Big-endian (positive scale), 2 x 1, any whitespace between the fields.
    ReadPfm("PF 2\t1\r\n1.0\n" + Be32(Bits(0.5f)) + Be32(Bits(-2)) + Be32(Bits(3)) + Be32(Bits(4)) +
                Be32(Bits(5)) + Be32(Bits(6)),
            img);
    ASSERT_EQ(img.Width(), 2);
    EXPECT_EQ(img.Channel(1)[0], 0.5f);
    EXPECT_EQ(img.Channel(2)[0], -2.0f);
    EXPECT_EQ(img.Channel(3)[1], 6.0f);

    // "Pf" is greyscale: one float per pixel, copied into all three channels.
    ReadPfm("Pf\n1 2\n-1\n" + Le32(Bits(0.25f)) + Le32(Bits(9.5f)), img);
    ASSERT_EQ(img.ChannelCount(), 3);
    ASSERT_EQ(img.Height(), 2);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(img.Channel(c)[0], 9.5f); // the file's first row is the bottom one
        EXPECT_EQ(img.Channel(c)[1], 0.25f);
    }
}

TEST(CodecPfm, HostileFilesFailWithAReason) {
    // One RGB pixel: three floats of 4 bytes.
    const std::string px = std::string(12, '\0');
    // 99999999999 fails as a header error, not a size error; "Pf" with 12 bytes is 8 more than one
    // grey pixel needs.
    struct {
        std::string file;
        const char* message;
    } cases[] = {
        {"", "not a PFM image"},
        {"P6\n1 1\n255\n...", "not a PFM image"},
        {"PF", "invalid PFM header"},
        {"PF\n1 1\n-1.0", "invalid PFM header"},
        {"PFX\n1 1\n-1.0\n" + px, "invalid PFM header"},
        {"PF\n-1 1\n-1.0\n" + px, "invalid PFM size"},
        {"PF\n1x 1\n-1.0\n" + px, "invalid PFM size"},
        {"PF\n99999999999 1\n-1.0\n" + px, "invalid PFM header"},
        {"PF\n1 1\n0\n" + px, "invalid PFM scale"},
        {"PF\n1 1\nabc\n" + px, "invalid PFM scale"},
        {"PF\n1 1\nnan\n" + px, "invalid PFM scale"},
        {"PF\n0 1\n-1.0\n", "PFM image has no pixels (0 x 1)"},
        {"PF\n70000 1\n-1.0\n" + px, "PFM image too large (70000 x 1 pixels)"},
        {"PF\n60000 60000\n-1.0\n" + px, "PFM image too large (60000 x 60000 pixels)"},
        {"PF\n2 1\n-1.0\n" + px, "truncated PFM data"},
        {"PF\n1 1\n-1.0\n" + px.substr(1), "truncated PFM data"},
        {"PF\n1 1\n-1.0\n" + px + "x", "PFM data longer than its header says"},
        {"Pf\n1 1\n-1.0\n" + px, "PFM data longer than its header says"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 24));
        tChannelImage img;
        EXPECT_EQ(FailureOf([&] { ReadPfm(c.file, img); }), c.message);
    }
}

TEST(CodecPfm, WriterRefusesImagesItCannotStore) {
    tChannelImage unsized;
    tChannelImage grey(2, 2, 1);
    // Unsized, one channel, and zero width are each refused.
    tChannelImage empty(0, 3, 3);
    for (const tChannelImage* img : {&unsized, &grey, &empty})
        EXPECT_THROW(PfmBytes(*img), std::runtime_error);
}

// ---- all formats ------------------------------------------------------------------------------

TEST(CodecWriters, ReportAFullDisk) {
    // Writes to /dev/full fail as on a full disk; each writer must throw instead of finishing
    // quietly.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "wb"),
                                                         std::fclose);
    // Systems without the device skip the test.
    if (!full) GTEST_SKIP() << "no /dev/full";
    const tBitmap24 b = RandomBitmap(300, 200, 1);
    tChannelImage img(300, 200, 3);
    img.LoadFromBitmap(b);
    EXPECT_THROW(EncodeBmp(b, full.get()), std::runtime_error);
    EXPECT_THROW(EncodeJpeg(b, 90, full.get()), std::runtime_error);
    EXPECT_THROW(WritePfm(img, full.get()), std::runtime_error);
}

TEST(CodecWriters, RefuseEmptyBitmaps) {
    const tBitmap24 empty;
    EXPECT_THROW(Capture([&](std::FILE* f) { EncodeBmp(empty, f); }), std::runtime_error);
    EXPECT_THROW(Capture([&](std::FILE* f) { EncodeJpeg(empty, 90, f); }), std::runtime_error);
}

TEST(CodecHostile, DamagedBmpFilesFromOtherTestSuites) {
    // Files that crashed or overflowed other decoders: refused or read, never out of bounds.
    for (const char* name :
         {"bug777315.bmp", "cve-2015-4491.bmp", "bmp-line-overflow.bmp", "decodecolormap.bmp"}) {
        SCOPED_TRACE(name);
        // Each fixture must be refused with a message.
        EXPECT_FALSE(DecodeFailure(Fixture(std::string("malformed/") + name)).empty());
    }
}

TEST(CodecHostile, MutatedFilesNeverCrash) {
    // Random byte changes to valid files of each format: every outcome is a picture of a sane
    // size or a std::runtime_error. Run under the sanitizers this catches reads out of bounds.
    tJpegSpec progressive = RgbSpec(RandomBitmap(24, 16, 8));
    progressive.progressive = true;
    tBmpSpec pal;
    pal.width = 9, pal.height = 4, pal.bitCount = 4, pal.palette = TestPalette(16);
    // Each row is 5 bytes: nine 4-bit indices and a spare half byte.
    pal.rows.assign(4, std::string("\x01\x23\x45\x67\x89", 5));
    // Seeds: an encoder JPEG, a progressive JPEG, GeneratedPngs()[21] (8-bit RGB, not interlaced,
    // with tRNS), ValidPng, a written BMP and a 4-bit paletted BMP.
    const std::string seeds[] = {
        EncodeJpegBytes(RandomBitmap(24, 16, 3), 80),
        MakeJpeg(progressive),
        GeneratedPngs()[21].file,
        ValidPng(8, 8),
        Capture([](std::FILE* f) { EncodeBmp(RandomBitmap(7, 5, 2), f); }),
        MakeBmp(pal),
    };
    std::mt19937 rng(12345);
    int decoded = 0, refused = 0;
    for (const std::string& seed : seeds)
        for (int round = 0; round < 300; ++round) {
            std::string f = seed;
            const int changes = 1 + int(rng() % 4);
            for (int i = 0; i < changes; ++i) {
                // Changes skip the first two bytes so the format is still detected and the codec
                // itself meets the damage.
                const size_t at = 2 + rng() % (f.size() - 2); // keep the signature
                f[at] = char(rng());
            }
            // One round in four also cuts the file to a random length of at least 2.
            if (rng() % 4 == 0) f.resize(2 + rng() % (f.size() - 2));
            try {
                const tBitmap24 b = DecodeBitmapMemory(f);
                EXPECT_GT(b.Width(), 0);
                EXPECT_GT(b.Height(), 0);
                ++decoded;
            } catch (const std::runtime_error&) {
                ++refused;
            }
        }
    // Six seeds of 300 rounds each, every one decoded or refused.
    EXPECT_EQ(decoded + refused, 6 * 300);
    EXPECT_GT(refused, 0);
}
