// TIFF, WebP and HEIF files in, PNG, TIFF and WebP files out, the choice of format by the
// file name, and what happens to the files' camera data on the way.
#include "../camera_test_data.h"
#include "codec_test_builders.h"
#include "engine/PresetTest.h"
#include "engine/uImage.h"
#include "format_test_builders.h"
#include "foundation/Files.h"
#include "image/Codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace lmd;
using namespace lmd::testing;
namespace fs = std::filesystem;

namespace {

// Runs fn and returns the message of the std::runtime_error it throws; if fn returns normally the
// test records a failure and gets an empty string. Exceptions of other types are not caught here
// and reach gtest, which fails the test.
std::string FailureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// Decodes the bytes from memory only for the exception: the decoded bitmap is thrown away, and a
// successful decode yields an empty message plus a recorded failure.
std::string DecodeFailure(const std::string& bytes) {
    return FailureOf([&] { DecodeBitmapMemory(bytes); });
}

// What a rounded-to-nearest 8-bit value of a sample of `max` full scale is.
int Rounded(uint32_t v, uint32_t max) {
    // The value goes through double, so v * 255 cannot overflow 32 bits. For 16-bit samples: 128
    // gives 0.498 + 0.5, which floors to 0, and 129 gives 0.502 + 0.5, which floors to 1. In the
    // same way 32767 gives 127 and 32768 gives 128.
    return static_cast<int>(std::floor(double(v) * 255.0 / max + 0.5));
}

// A three-channel image the size of the bitmap, filled from it by LoadFromBitmap. This is how the
// tests put a known bitmap into a tWorkImage.
std::unique_ptr<tChannelImage> ImageOf(const tBitmap24& b) {
    auto img = std::make_unique<tChannelImage>(b.Width(), b.Height(), 3);
    img->LoadFromBitmap(b);
    return img;
}

// Each test gets its own scratch folder, made in SetUp and removed with all its contents in
// TearDown, including the pipe and the sparse file made below.
class FilesTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id and the test's name go into the folder name. Tests run at the same time
        // by several processes, and different tests in one process, then never share or remove
        // each other's files.
        dir = fs::temp_directory_path() /
              ("lmd_image_files_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    // Writes through WriteFileAtomic and returns the full path, so a test can load in one call
    // what it has just written.
    std::string Write(const std::string& name, const std::string& bytes) const {
        WriteFileAtomic(dir / name, bytes);
        return P(name);
    }
};

} // namespace

// ---- the format of a written file -------------------------------------------------------------

TEST(SaveFormat, FollowsTheExtensionInAnyLetterCase) {
    // Each case gives a name, the flag passed as the second argument and the expected format. Only
    // the last extension counts ("a.jpg.txt"), a dot in a folder name does not count
    // ("dir.png/a"), and letter case is ignored. Anything unknown or missing gives Bmp, and ".pfm"
    // gives Pfm only when the flag is set.
    struct {
        const char* name;
        bool pfm;
        tSaveFormat format;
    } cases[] = {
        {"a.jpg", false, tSaveFormat::Jpeg},    {"a.JPG", false, tSaveFormat::Jpeg},
        {"a.jpeg", false, tSaveFormat::Jpeg},   {"a.JPEG", false, tSaveFormat::Jpeg},
        {"a.jpe", false, tSaveFormat::Jpeg},    {"a.Jfif", false, tSaveFormat::Jpeg},
        {"a.png", false, tSaveFormat::Png},     {"a.PNG", false, tSaveFormat::Png},
        {"a.tif", false, tSaveFormat::Tiff},    {"a.TIFF", false, tSaveFormat::Tiff},
        {"a.webp", false, tSaveFormat::Webp},   {"a.WebP", false, tSaveFormat::Webp},
        {"a.bmp", false, tSaveFormat::Bmp},     {"a.heic", false, tSaveFormat::Bmp},
        {"a.gif", false, tSaveFormat::Bmp},     {"a", false, tSaveFormat::Bmp},
        {"a.jpg.txt", false, tSaveFormat::Bmp}, {"a.pfm", false, tSaveFormat::Bmp},
        {"a.pfm", true, tSaveFormat::Pfm},      {"a.PFM", true, tSaveFormat::Pfm},
        {"dir.png/a", false, tSaveFormat::Bmp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveFormatFor(c.name, c.pfm), c.format) << c.name << (c.pfm ? " pfm" : "");
}

TEST_F(FilesTest, EveryWriterRoundTrips) {
    // Noise for the lossless formats, which must give back every byte; a smooth picture for
    // the lossy ones, which must stay close.
    const tBitmap24 noise = RandomBitmap(37, 23, 4);
    const tBitmap24 smooth = Gradient(37, 23);
    struct {
        const char* name;
        int quality;
        tImageFormat written;
        double meanLimit; // 0: exact
    } cases[] = {
        {"a.png", 90, tImageFormat::Png, 0},     {"a.TIF", 90, tImageFormat::Tiff, 0},
        {"a.tiff", 10, tImageFormat::Tiff, 0},   {"a.webp", 100, tImageFormat::Webp, 0},
        {"a.bmp", 90, tImageFormat::Bmp, 0},     {"a.name", 90, tImageFormat::Bmp, 0},
        {"b.webp", 90, tImageFormat::Webp, 4.0}, {"b.jpg", 95, tImageFormat::Jpeg, 3.0},
        {"b.jpeg", 95, tImageFormat::Jpeg, 3.0}, {"b.JPE", 95, tImageFormat::Jpeg, 3.0},
        {"b.jfif", 95, tImageFormat::Jpeg, 3.0},
    };
    // Each case saves through the working image at the case's quality and reads the file back. It
    // then checks the format found in the bytes and the pixels, which must be exact or within the
    // mean limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A limit of 0 picks the noise picture and a byte-exact comparison. This is why "a.webp"
        // at quality 100 must be lossless, and why "a.tiff" at quality 10 shows that quality does
        // not touch TIFF.
        const bool exact = c.meanLimit == 0;
        const tBitmap24& source = exact ? noise : smooth;
        tWorkImage work;
        work.SetImage(ImageOf(source));
        tSaveOptions options;
        options.Quality = c.quality;
        work.SaveToFile(P(c.name), options);
        const std::string bytes = ReadFileBytes(P(c.name));
        // The format is judged from the first 16 bytes, not the name, so "a.name" proves that an
        // unknown extension writes a BMP.
        EXPECT_EQ(DetectImageFormat(bytes.substr(0, 16)), c.written);
        const tBitmap24 back = DecodeBitmapMemory(bytes);
        ASSERT_EQ(back.Width(), 37);
        ASSERT_EQ(back.Height(), 23);
        if (exact)
            EXPECT_TRUE(SamePixels(back, source));
        else
            EXPECT_LT(MeanDifference(back, source), c.meanLimit);
    }
    // Quality matters to WebP as to JPEG.
    tWorkImage work;
    work.SetImage(ImageOf(Gradient(64, 64)));
    tSaveOptions low, high;
    // The comma operator sets both qualities in one statement.
    low.Quality = 5, high.Quality = 95;
    work.SaveToFile(P("low.webp"), low);
    work.SaveToFile(P("high.webp"), high);
    // Both files come from the same 64 x 64 gradient, so the lower quality must give the strictly
    // smaller file.
    EXPECT_LT(fs::file_size(P("low.webp")), fs::file_size(P("high.webp")));
}

// Every write to /dev/full fails for lack of space, so each new encoder must throw rather than
// return as if it had written. Where that device cannot be opened, this part is left out and only
// the checks below run.
TEST(CodecWriters, NewWritersReportFailures) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "wb"),
                                                         std::fclose);
    const tBitmap24 b = RandomBitmap(300, 200, 1);
    if (full) {
        EXPECT_THROW(EncodePng(b, full.get()), std::runtime_error);
        EXPECT_THROW(EncodeTiff(b, full.get()), std::runtime_error);
        EXPECT_THROW(EncodeWebp(b, 80, full.get()), std::runtime_error);
    }
    // A default-constructed bitmap: each encoder must refuse it with a runtime_error.
    const tBitmap24 empty;
    EXPECT_THROW(Capture([&](std::FILE* f) { EncodePng(empty, f); }), std::runtime_error);
    EXPECT_THROW(Capture([&](std::FILE* f) { EncodeTiff(empty, f); }), std::runtime_error);
    EXPECT_THROW(Capture([&](std::FILE* f) { EncodeWebp(empty, 80, f); }), std::runtime_error);
    // At 16384 pixels wide and 1 high, the pixel count is tiny, yet the WebP writer must refuse it
    // with exactly this message. So its limit applies to one side, not to the area.
    const tBitmap24 wide(16384, 1);
    EXPECT_EQ(FailureOf([&] { Capture([&](std::FILE* f) { EncodeWebp(wide, 80, f); }); }),
              "image too large for WebP (16384 x 1 pixels)");
}

// ---- TIFF -------------------------------------------------------------------------------------

namespace {

// One TIFF layout to decode: the spec that MakeTiff writes, the colour each pixel must read as,
// and the per-channel tolerance handed to Near (0 by default, so exact).
struct tTiffCase {
    std::string name;
    tTiffSpec spec;
    std::function<tRgb(int x, int y)> expected;
    int tolerance = 0;
};

// Samples for every pixel from `sample(x, y, c)`, packed row by row (plane by plane for
// separate planes).
void FillSamples(tTiffSpec& s, const std::function<uint32_t(int, int, int)>& sample) {
    // The data is cleared first so a spec can be filled again. With separate planes the outer loop
    // runs once per sample and each row holds that one sample per pixel. Otherwise there is a
    // single pass with samples interleaved. For a 2 x 1 RGB picture that gives R0G0B0R1G1B1
    // contiguous, or the three rows R0R1, G0G1, B0B1 in planes.
    s.data.clear();
    const bool planes = s.planar == PLANARCONFIG_SEPARATE;
    for (int p = 0; p < (planes ? s.samples : 1); ++p)
        for (uint32_t y = 0; y < s.height; ++y) {
            std::vector<uint32_t> row;
            for (uint32_t x = 0; x < s.width; ++x)
                for (int c = 0; c < (planes ? 1 : s.samples); ++c)
                    row.push_back(sample(int(x), int(y), planes ? p : c));
            s.data += PackTiffRow(row, s.bits);
        }
}

// A fixed hash of position and channel. The modulo by max + 1 keeps the result within 0 ... max,
// so 255 gives 8-bit samples and 65535 gives 16-bit ones.
uint32_t Noise(int x, int y, int c, uint32_t max) {
    uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(c) * 977u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return v % (max + 1);
}

std::vector<tTiffCase> TiffCases() {
    std::vector<tTiffCase> cases;
    // 19 x 11 with 4 rows per strip leaves a last strip of only 3 rows (4 + 4 + 3). 8-bit samples
    // pass through unchanged, so the expected colour is the noise itself.
    const auto rgb8 = [&](const std::string& name, uint16_t compression, uint16_t planar) {
        tTiffCase c{name, {}, {}};
        c.spec.width = 19, c.spec.height = 11, c.spec.compression = compression;
        c.spec.planar = planar;
        c.spec.rowsPerStrip = 4;
        FillSamples(c.spec, [](int x, int y, int ch) { return Noise(x, y, ch, 255); });
        c.expected = [](int x, int y) {
            return tRgb{int(Noise(x, y, 0, 255)), int(Noise(x, y, 1, 255)),
                        int(Noise(x, y, 2, 255))};
        };
        cases.push_back(c);
    };
    rgb8("8-bit RGB", COMPRESSION_NONE, PLANARCONFIG_CONTIG);
    rgb8("8-bit RGB, LZW", COMPRESSION_LZW, PLANARCONFIG_CONTIG);
    rgb8("8-bit RGB, deflate", COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG);
    rgb8("8-bit RGB, PackBits", COMPRESSION_PACKBITS, PLANARCONFIG_CONTIG);
    rgb8("8-bit RGB in planes, LZW", COMPRESSION_LZW, PLANARCONFIG_SEPARATE);
    {
        // Colour kept under every alpha value, transparent included.
        tTiffCase c{"8-bit RGBA, alpha dropped", {}, {}};
        // The fourth sample is alpha, x * 30, so column 0 is fully transparent. The expected
        // colour ignores alpha: the reader must neither premultiply nor blank transparent pixels.
        c.spec.width = 9, c.spec.height = 5, c.spec.samples = 4, c.spec.extraSamples = 1;
        FillSamples(c.spec, [](int x, int y, int ch) {
            return ch == 3 ? uint32_t(x * 30) : Noise(x, y, ch, 255);
        });
        c.expected = [](int x, int y) {
            return tRgb{int(Noise(x, y, 0, 255)), int(Noise(x, y, 1, 255)),
                        int(Noise(x, y, 2, 255))};
        };
        cases.push_back(c);
    }
    {
        tTiffCase c{"16-bit RGB, deflate", {}, {}};
        c.spec.width = 23, c.spec.height = 7, c.spec.bits = 16;
        c.spec.compression = COMPRESSION_ADOBE_DEFLATE;
        // Small values and values just around a half, where rounding and cutting differ.
        const auto v = [](int x, int y, int ch) -> uint32_t {
            // 128 and 129 fall on either side of the 8-bit half step. 32767 and 32768 give 127 and
            // 128 under Rounded, and 65407 and 65408 sit around another half step. Truncation
            // would read several of these one lower.
            const uint32_t near[] = {0, 128, 129, 200, 32767, 32768, 65407, 65408, 65535};
            // Positions where (x + y + ch) is a multiple of 3 take a listed value, chosen by a
            // second formula so that every value occurs. All other positions take noise.
            return (x + y + ch) % 3 == 0 ? near[(x + 2 * y + ch) % 9] : Noise(x, y, ch, 65535);
        };
        FillSamples(c.spec, v);
        // The sample lambda is captured by value, so the expected colours stay valid after
        // TiffCases returns.
        c.expected = [v](int x, int y) {
            return tRgb{Rounded(v(x, y, 0), 65535), Rounded(v(x, y, 1), 65535),
                        Rounded(v(x, y, 2), 65535)};
        };
        cases.push_back(c);
    }
    {
        tTiffCase c{"16-bit RGB in planes, 16 x 16 tiles", {}, {}};
        // 37 x 20 in 16 x 16 tiles needs 3 tiles across (48 columns) and 2 down (32 rows), so the
        // right and bottom tiles reach past the picture and the reader must crop them.
        c.spec.width = 37, c.spec.height = 20, c.spec.bits = 16;
        c.spec.planar = PLANARCONFIG_SEPARATE;
        c.spec.tileWidth = 16, c.spec.tileLength = 16;
        c.spec.compression = COMPRESSION_LZW;
        FillSamples(c.spec, [](int x, int y, int ch) { return Noise(x, y, ch, 65535); });
        c.expected = [](int x, int y) {
            return tRgb{Rounded(Noise(x, y, 0, 65535), 65535),
                        Rounded(Noise(x, y, 1, 65535), 65535),
                        Rounded(Noise(x, y, 2, 65535), 65535)};
        };
        cases.push_back(c);
    }
    {
        tTiffCase c{"16-bit grey with alpha, 16 x 32 tiles, deflate", {}, {}};
        // Two samples, grey and alpha, in 16 x 32 tiles over 33 rows: the second row of tiles
        // holds a single picture row. Only the grey sample shows in the expected colour.
        c.spec.width = 21, c.spec.height = 33, c.spec.bits = 16, c.spec.samples = 2;
        c.spec.photometric = PHOTOMETRIC_MINISBLACK, c.spec.extraSamples = 1;
        c.spec.tileWidth = 16, c.spec.tileLength = 32;
        c.spec.compression = COMPRESSION_ADOBE_DEFLATE;
        FillSamples(c.spec, [](int x, int y, int ch) { return Noise(x, y, ch, 65535); });
        c.expected = [](int x, int y) {
            const int g = Rounded(Noise(x, y, 0, 65535), 65535);
            return tRgb{g, g, g};
        };
        cases.push_back(c);
    }
    {
        tTiffCase c{"12-bit grey", {}, {}};
        // 12-bit samples are not byte-aligned, and full scale is 4095. For example 2048 gives
        // 127.5 + 0.5, which floors to 128.
        c.spec.width = 13, c.spec.height = 4, c.spec.bits = 12, c.spec.samples = 1;
        c.spec.photometric = PHOTOMETRIC_MINISBLACK;
        FillSamples(c.spec, [](int x, int y, int) { return Noise(x, y, 0, 4095); });
        c.expected = [](int x, int y) {
            const int g = Rounded(Noise(x, y, 0, 4095), 4095);
            return tRgb{g, g, g};
        };
        cases.push_back(c);
    }
    {
        tTiffCase c{"8-bit grey, white is zero", {}, {}};
        c.spec.width = 10, c.spec.height = 3, c.spec.samples = 1;
        // With white-is-zero, sample 0 reads as white, hence 255 minus the sample.
        c.spec.photometric = PHOTOMETRIC_MINISWHITE;
        FillSamples(c.spec, [](int x, int y, int) { return Noise(x, y, 0, 255); });
        c.expected = [](int x, int y) {
            const int g = 255 - int(Noise(x, y, 0, 255));
            return tRgb{g, g, g};
        };
        cases.push_back(c);
    }
    {
        tTiffCase c{"1-bit black and white", {}, {}};
        c.spec.width = 21, c.spec.height = 3, c.spec.bits = 1, c.spec.samples = 1;
        c.spec.photometric = PHOTOMETRIC_MINISBLACK;
        // 1-bit samples, 21 per row (not a multiple of 8): 1 reads as white and 0 as black,
        // because black is zero here.
        FillSamples(c.spec, [](int x, int y, int) { return uint32_t((x + y) % 3 == 0); });
        c.expected = [](int x, int y) {
            const int g = (x + y) % 3 == 0 ? 255 : 0;
            return tRgb{g, g, g};
        };
        cases.push_back(c);
    }
    // Palettes of 16 and 256 entries. The colour map holds all red entries, then all green, then
    // all blue, each 16 bits wide. i * 4099 wraps above 65535 for larger i, which still gives
    // valid entries.
    for (int bits : {4, 8}) {
        tTiffCase c{std::to_string(bits) + "-bit palette", {}, {}};
        c.spec.width = 11, c.spec.height = 6, c.spec.bits = uint16_t(bits), c.spec.samples = 1;
        c.spec.photometric = PHOTOMETRIC_PALETTE;
        c.spec.compression = COMPRESSION_PACKBITS;
        const int n = 1 << bits;
        c.spec.colormap.resize(3 * n);
        for (int i = 0; i < n; ++i) {
            c.spec.colormap[i] = uint16_t(i * 4099);
            c.spec.colormap[n + i] = uint16_t(65535 - i * 257);
            c.spec.colormap[2 * n + i] = uint16_t((i * 7919) & 0xFFFF);
        }
        FillSamples(c.spec, [n](int x, int y, int) { return uint32_t((x * 5 + y * 3) % n); });
        // The map is copied into the lambda rather than read from c.spec, because c is copied into
        // the vector and the lambda must not depend on that local.
        const std::vector<uint16_t> map = c.spec.colormap;
        c.expected = [map, n](int x, int y) {
            const int i = (x * 5 + y * 3) % n;
            return tRgb{Rounded(map[i], 65535), Rounded(map[n + i], 65535),
                        Rounded(map[2 * n + i], 65535)};
        };
        cases.push_back(c);
    }
    {
        tTiffCase c{"JPEG-compressed YCbCr", {}, {}};
        // 24 rows at 16 rows per strip leave a second strip of 8. Samples are given as RGB from a
        // gradient, and the tolerance of 12 covers JPEG's loss.
        c.spec.width = 32, c.spec.height = 24, c.spec.photometric = PHOTOMETRIC_YCBCR;
        c.spec.compression = COMPRESSION_JPEG, c.spec.rowsPerStrip = 16;
        // The gradient is held by shared_ptr so both lambdas and every copy of the case share one
        // bitmap that outlives this scope.
        const auto g = std::make_shared<tBitmap24>(Gradient(32, 24));
        FillSamples(c.spec, [g](int x, int y, int ch) { return uint32_t(PixelRgb(*g, x, y)[ch]); });
        c.expected = [g](int x, int y) { return PixelRgb(*g, x, y); };
        c.tolerance = 12;
        cases.push_back(c);
    }
    {
        // Converted by libtiff's own RGBA path.
        tTiffCase c{"8-bit CMYK", {}, {}};
        c.spec.width = 7, c.spec.height = 3, c.spec.samples = 4;
        c.spec.photometric = PHOTOMETRIC_SEPARATED;
        FillSamples(c.spec, [](int x, int y, int ch) { return Noise(x, y, ch, 255); });
        // The expected colour is (255 - C) * (255 - K) / 255 in integer arithmetic. For example C
        // = 100 and K = 55 give 155 * 200 / 255, which is 121. The tolerance of 1 allows for the
        // library rounding where this truncates.
        c.expected = [](int x, int y) {
            const int k = 255 - int(Noise(x, y, 3, 255));
            tRgb out;
            for (int ch = 0; ch < 3; ++ch) out[ch] = (255 - int(Noise(x, y, ch, 255))) * k / 255;
            return out;
        };
        c.tolerance = 1;
        cases.push_back(c);
    }
    {
        tTiffCase c{"the first page of two", {}, {}};
        // The file holds two pages, and the expected colours are those of the first.
        c.spec.width = 8, c.spec.height = 8, c.spec.secondPage = true;
        FillSamples(c.spec, [](int x, int y, int ch) { return Noise(x, y, ch, 255); });
        c.expected = [](int x, int y) {
            return tRgb{int(Noise(x, y, 0, 255)), int(Noise(x, y, 1, 255)),
                        int(Noise(x, y, 2, 255))};
        };
        cases.push_back(c);
    }
    return cases;
}

} // namespace

// Each layout is made, decoded from memory and compared pixel by pixel within its tolerance.
// wrong++ < 3 reports only the first three bad pixels but counts all of them, and the count is
// checked at the end.
TEST(CodecTiff, ReadsTheUsualLayouts) {
    for (const tTiffCase& c : TiffCases()) {
        SCOPED_TRACE(c.name);
        const std::string file = MakeTiff(c.spec);
        ASSERT_FALSE(file.empty());
        tBitmap24 b;
        ASSERT_NO_THROW(b = DecodeBitmapMemory(file));
        ASSERT_EQ(b.Width(), int(c.spec.width));
        ASSERT_EQ(b.Height(), int(c.spec.height));
        int wrong = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (!Near(PixelRgb(b, x, y), c.expected(x, y), c.tolerance) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CodecTiff, OrientationTurnsThePictureUpright) {
    // Indexed by orientation 1 ... 8, with entry 0 unused. Each string gives the source quadrant
    // letters found top-left, top-right, bottom-left and bottom-right after decoding. Orientation
    // 1 is the source as stored.
    const char* upright[9] = {"", "RGBW", "GRWB", "WBGR", "BWRG", "RBGW", "BRWG", "WGBR", "GWRB"};
    const tBitmap24 source = Quadrants(48, 32);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        for (bool cmyk : {false, true}) { // both reading paths
            tTiffSpec s;
            s.width = 48, s.height = 32, s.orientation = uint16_t(o);
            // For CMYK each sample is 255 minus the RGB value with K = 0. (255 - C) * 255 / 255
            // then gives back the RGB, so both reading paths must yield the same quadrants.
            if (cmyk) s.samples = 4, s.photometric = PHOTOMETRIC_SEPARATED;
            FillSamples(s, [&](int x, int y, int ch) {
                const tRgb c = PixelRgb(source, x, y);
                return uint32_t(cmyk ? (ch == 3 ? 0 : 255 - c[ch]) : c[ch]);
            });
            const tBitmap24 b = DecodeBitmapMemory(MakeTiff(s));
            // Orientations 5 ... 8 swap width and height, so the 48 x 32 source comes out 32 wide.
            ASSERT_EQ(b.Width(), o >= 5 ? 32 : 48);
            // The probes sit 3 or 4 pixels in from each edge, well inside the four quadrants, so
            // edge effects cannot change the letter found.
            const int r = b.Width() - 4, d = b.Height() - 4;
            const std::string corners = {QuadrantAt(b, 3, 3), QuadrantAt(b, r, 3),
                                         QuadrantAt(b, 3, d), QuadrantAt(b, r, d)};
            EXPECT_EQ(corners, upright[o]) << (cmyk ? "CMYK" : "RGB");
        }
    }
}

TEST(CodecTiff, PlanesAndStripsBeyondTheColourAreNotNeeded) {
    // RGB in planes with an alpha plane whose strips are missing from the file altogether:
    // the picture never needs them.
    tTiffSpec s;
    s.width = 8, s.height = 4, s.samples = 4, s.extraSamples = 1;
    s.planar = PLANARCONFIG_SEPARATE;
    FillSamples(s, [](int x, int y, int ch) { return Noise(x, y, ch, 255); });
    const tBitmap24 b = DecodeBitmapMemory(MakeTiff(s));
    // Only the three colour planes are needed; pixel (5, 2) must match their samples exactly.
    EXPECT_EQ(PixelRgb(b, 5, 2),
              (tRgb{int(Noise(5, 2, 0, 255)), int(Noise(5, 2, 1, 255)), int(Noise(5, 2, 2, 255))}));
}

// ---- WebP -------------------------------------------------------------------------------------

namespace {

// Interleaved RGBA, row by row. Even columns stay opaque and odd columns take the given alpha, so
// every picture mixes opaque pixels with the alpha under test.
std::vector<uint8_t> Rgba(const tBitmap24& b, uint8_t alpha) {
    std::vector<uint8_t> out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            for (int c : PixelRgb(b, x, y)) out.push_back(uint8_t(c));
            out.push_back(x % 2 ? alpha : 255);
        }
    return out;
}

} // namespace

TEST(CodecWebp, LosslessLossyAndAlpha) {
    const tBitmap24 noise = RandomBitmap(31, 17, 8);
    // Lossless keeps every byte, and the colour under transparent pixels.
    for (uint8_t alpha : {uint8_t(255), uint8_t(0), uint8_t(100)}) {
        const std::string file = MakeWebp(Rgba(noise, alpha), 31, 17, true);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(SamePixels(DecodeBitmapMemory(file), noise)) << int(alpha);
    }
    const tBitmap24 smooth = Gradient(40, 30);
    const tBitmap24 lossy = DecodeBitmapMemory(MakeWebp(Rgba(smooth, 255), 40, 30, false, 90));
    ASSERT_EQ(lossy.Width(), 40);
    // A lossy encode of the smooth gradient must stay within a mean difference of 4 per channel.
    EXPECT_LT(MeanDifference(lossy, smooth), 4.0);
}

// The second frame is one flat colour, clearly unlike the quadrants, so an exact match with the
// first frame shows which frame was decoded.
TEST(CodecWebp, AnAnimationOpensAtItsFirstFrame) {
    const tBitmap24 first = Quadrants(24, 16);
    tBitmap24 second(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) SetRgb(second, x, y, {20, 200, 90});
    const std::string file = MakeAnimatedWebp({Rgba(first, 255), Rgba(second, 255)}, 24, 16);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(SamePixels(DecodeBitmapMemory(file), first));
}

// ---- HEIF -------------------------------------------------------------------------------------

namespace {

// The spec's sample vector holds the 8-bit values unchanged, RGB interleaved row by row. The
// spec's other fields keep their defaults.
tHeifSpec HeifOf(const tBitmap24& b) {
    tHeifSpec s;
    s.width = b.Width(), s.height = b.Height();
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            for (int c : PixelRgb(b, x, y)) s.rgb.push_back(uint16_t(c));
    return s;
}

} // namespace

TEST(CodecHeif, ThePrimaryImageWithItsRotationAndMirroring) {
    // Which source quadrant lands in the top-left, top-right, bottom-left, bottom-right corner
    // for each orientation the file can ask for (numbered as EXIF numbers them).
    const char* upright[9] = {"", "RGBW", "GRWB", "WBGR", "BWRG", "RBGW", "BRWG", "WGBR", "GWRB"};
    const tBitmap24 source = Quadrants(64, 48);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        tHeifSpec s = HeifOf(source);
        s.orientation = heif_orientation(o);
        const std::string file = MakeHeif(s);
        // MakeHeif returns nothing when this libheif cannot encode HEVC. The test is then skipped
        // rather than failed, and the skip ends the whole test, not just this orientation.
        if (file.empty()) GTEST_SKIP() << "no HEVC encoder in this libheif";
        tBitmap24 b;
        ASSERT_NO_THROW(b = DecodeBitmapMemory(file));
        ASSERT_EQ(b.Width(), o >= 5 ? 48 : 64);
        ASSERT_EQ(b.Height(), o >= 5 ? 64 : 48);
        // The probes sit 5 or 6 pixels in from each edge, inside each quadrant and clear of edge
        // blurring from the lossy encode.
        const int r = b.Width() - 6, d = b.Height() - 6;
        const std::string corners = {QuadrantAt(b, 5, 5), QuadrantAt(b, r, 5), QuadrantAt(b, 5, d),
                                     QuadrantAt(b, r, d)};
        EXPECT_EQ(corners, upright[o]);
    }
}

TEST(CodecHeif, DeepSamplesAreRoundedAndAvifOpens) {
    // Flat grey fields of 10-bit values whose 8-bit value rounds up where cutting would not.
    const uint16_t greys[] = {3, 7, 11, 1022};
    tHeifSpec s;
    // Lossless coding keeps the 10-bit values intact, so only the reader's rounding decides the
    // 8-bit result.
    s.width = 64, s.height = 16, s.bits = 10, s.lossless = true;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) s.rgb.push_back(greys[x / 16]);
    const std::string file = MakeHeif(s);
    if (file.empty()) GTEST_SKIP() << "no HEVC encoder in this libheif";
    const tBitmap24 b = DecodeBitmapMemory(file);
    for (int i = 0; i < 4; ++i) {
        const int want = Rounded(greys[i], 1023);
        // The centre of each field is compared with tolerance 0.
        EXPECT_TRUE(Near(PixelRgb(b, i * 16 + 8, 8), {want, want, want}, 0))
            << greys[i] << " read as " << PixelRgb(b, i * 16 + 8, 8)[0] << ", want " << want;
    }

    tHeifSpec avif = HeifOf(Quadrants(32, 32));
    // AV1 compression makes an AVIF file. Detection must still report it as Heif, and it must
    // decode with the top-left quadrant R and the bottom-right W.
    avif.format = heif_compression_AV1;
    const std::string avifFile = MakeHeif(avif);
    if (avifFile.empty()) GTEST_SKIP() << "no AV1 encoder in this libheif";
    EXPECT_EQ(DetectImageFormat(avifFile.substr(0, 16)), tImageFormat::Heif);
    const tBitmap24 a = DecodeBitmapMemory(avifFile);
    EXPECT_EQ(std::string({QuadrantAt(a, 4, 4), QuadrantAt(a, 28, 28)}), "RW");
}

// ---- camera data ------------------------------------------------------------------------------

namespace {

// A small JPEG that becomes the EXIF thumbnail. Written files must drop it, as ExpectPhotoData
// checks.
std::string ThumbnailJpeg() {
    return Capture([](std::FILE* f) { EncodeJpeg(Quadrants(16, 12), 80, f); });
}

// A phone photo: 48 x 32 stored, to be turned upright (orientation 6), with EXIF (thumbnail
// included), XMP and a colour profile.
std::string PhonePhoto() {
    // The explicit lengths (6 and 29) keep the embedded NUL bytes, at which a plain C-string
    // constructor would stop.
    tJpegSpec s = RgbSpec(Quadrants(48, 32));
    s.app1 = std::string("Exif\0\0", 6) + test::TestExif(6, 48, 32, ThumbnailJpeg());
    s.markers.push_back({JPEG_APP0 + 1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                                            test::TestXmp(6, 48, 32)});
    s.icc = test::TestIccProfile();
    return MakeJpeg(s);
}

// Every written file, read back through exiv2, must keep date, make, model, latitude, title and
// colour profile. It must have orientation 1 in both EXIF and XMP, because the pixels are already
// upright. It must give the written picture's size and carry no thumbnail.
void ExpectPhotoData(const test::tReadBack& r, int width, int height) {
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.date, test::kPhotoDate);
    EXPECT_EQ(r.make, test::kPhotoMake);
    EXPECT_EQ(r.model, test::kPhotoModel);
    EXPECT_EQ(r.latitude, test::kPhotoLatitude);
    EXPECT_NE(r.title.find(test::kPhotoTitle), std::string::npos) << r.title;
    EXPECT_EQ(r.orientation, 1);
    EXPECT_EQ(r.xmpOrientation, 1);
    EXPECT_EQ(r.pixelX, width);
    EXPECT_EQ(r.pixelY, height);
    EXPECT_FALSE(r.thumbnail);
    EXPECT_EQ(r.icc, test::TestIccProfile());
}

} // namespace

// The JPEG is stored 48 x 32 with orientation 6 and loads 32 wide. Its EXIF still says 6 after
// loading, so the rewrite for the new file happens only at save time.
TEST_F(FilesTest, CameraDataGoesWithThePictureIntoEveryFormatThatCarriesIt) {
    const std::string photo = Write("photo.jpg", PhonePhoto());
    tWorkImage work;
    work.LoadFromFile(photo);
    ASSERT_EQ(work.Width(), 32); // turned upright
    EXPECT_EQ(work.CameraData().Icc, test::TestIccProfile());
    EXPECT_EQ(ExifOrientation(reinterpret_cast<const uint8_t*>(work.CameraData().Exif.data()),
                              work.CameraData().Exif.size()),
              6);
    EXPECT_NE(work.CameraData().Xmp.find(test::kPhotoTitle), std::string::npos);
    for (const char* name : {"out.jpg", "out.png", "out.tif", "out.webp"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> notes;
        tSaveOptions options;
        options.Warnings = &notes;
        work.SaveToFile(P(name), options);
        EXPECT_TRUE(notes.empty()) << notes.front();
        // The saved picture is 32 x 48, the upright size.
        ExpectPhotoData(test::ReadBackWithExiv2(P(name)), 32, 48);
        // Read again, the picture is not turned a second time, and its data goes on.
        tWorkImage again;
        again.LoadFromFile(P(name));
        EXPECT_EQ(again.Width(), 32);
        // upright[6] in the tables above starts with B. Finding B top-left in the file's own
        // pixels shows the file was written upright.
        EXPECT_EQ(QuadrantAt(DecodeBitmapFile(P(name)), 3, 3), 'B');
        // The shorter SaveToFile overload with 90 must carry the data on again, unchanged in
        // meaning.
        again.SaveToFile(P(std::string("again_") + name + ".jpg"), 90);
        ExpectPhotoData(test::ReadBackWithExiv2(P(std::string("again_") + name + ".jpg")), 32, 48);
    }
    // BMP has no place for it, and writing one still works.
    work.SaveToFile(P("out.bmp"), 90);
    // BMP has no place for camera data; only the write and its width are checked.
    EXPECT_EQ(DecodeBitmapFile(P("out.bmp")).Width(), 32);
}

// With KeepExifXmp off, neither exiv2 nor the program's own decoder may find EXIF or XMP in any of
// the four formats. The colour profile must still be there.
TEST_F(FilesTest, WithoutExifAndXmpOnlyTheColourProfileGoesOn) {
    tWorkImage work;
    work.LoadFromFile(Write("photo.jpg", PhonePhoto()));
    for (const char* name : {"out.jpg", "out.png", "out.tif", "out.webp"}) {
        SCOPED_TRACE(name);
        tSaveOptions options;
        options.KeepExifXmp = false;
        work.SaveToFile(P(name), options);
        const test::tReadBack r = test::ReadBackWithExiv2(P(name));
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.date.empty());
        EXPECT_TRUE(r.make.empty());
        EXPECT_TRUE(r.latitude.empty());
        EXPECT_FALSE(r.hasXmp);
        EXPECT_EQ(r.icc, test::TestIccProfile());
        tDecodeInfo info;
        DecodeBitmapFile(P(name), &info);
        EXPECT_TRUE(info.Camera.Exif.empty());
        EXPECT_TRUE(info.Camera.Xmp.empty());
    }
}

// The report's original picture, written after Begin and AddOriginal, must carry neither EXIF nor
// XMP.
TEST_F(FilesTest, PresetTestPicturesCarryNoExifOrXmp) {
    tWorkImage work;
    work.LoadFromFile(Write("photo.jpg", PhonePhoto()));
    fs::create_directories(dir / "report");
    tPresetTest test(work, dir / "report", 1.0f, 90);
    test.Begin();
    test.AddOriginal();
    const test::tReadBack r = test::ReadBackWithExiv2(P("report/original.jpg"));
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.hasExif);
    EXPECT_FALSE(r.hasXmp);
    // The working image keeps its data for a later save.
    EXPECT_FALSE(work.CameraData().Exif.empty());
}

// The TIFF carries colour profile and XMP in its tags. The WebP is written by the program's own
// encoder with all three blocks, and each must come back exactly.
TEST_F(FilesTest, CameraDataOfTiffWebpAndHeifFilesIsRead) {
    const std::string exif = test::TestExif(1, 16, 16);
    const std::string xmp = test::TestXmp(1, 16, 16);
    const std::string icc = test::TestIccProfile();
    tTiffSpec t;
    t.width = 16, t.height = 16, t.icc = icc, t.xmp = xmp;
    FillSamples(t, [](int x, int y, int c) { return Noise(x, y, c, 255); });
    tDecodeInfo tiff;
    DecodeBitmapMemory(MakeTiff(t), &tiff);
    EXPECT_EQ(tiff.Camera.Icc, icc);
    EXPECT_EQ(tiff.Camera.Xmp, xmp);

    // WebP and HEIF as other programs write them: the chunks and items of their formats.
    tCameraData all{exif, xmp, icc};
    const std::string webp =
        Capture([&](std::FILE* f) { EncodeWebp(RandomBitmap(16, 16, 1), 80, f, &all); });
    tDecodeInfo fromWebp;
    DecodeBitmapMemory(webp, &fromWebp);
    EXPECT_EQ(fromWebp.Camera.Exif, exif);
    EXPECT_EQ(fromWebp.Camera.Xmp, xmp);
    EXPECT_EQ(fromWebp.Camera.Icc, icc);

    tHeifSpec h = HeifOf(Quadrants(32, 32));
    // The HEIF's EXIF item carries the 6-byte header, while the loaded data must equal the block
    // without it.
    h.exif = std::string("Exif\0\0", 6) + exif;
    h.xmp = xmp;
    h.icc = icc;
    const std::string heic = MakeHeif(h);
    if (heic.empty()) GTEST_SKIP() << "no HEVC encoder in this libheif";
    const std::string photo = Write("phone.heic", heic);
    tWorkImage work;
    work.LoadFromFile(photo);
    EXPECT_EQ(work.CameraData().Exif, exif);
    EXPECT_EQ(work.CameraData().Xmp, xmp);
    EXPECT_EQ(work.CameraData().Icc, icc);
    // After a save to JPEG, the HEIF's camera data must reach the new file, as the date and
    // profile read by exiv2 show.
    work.SaveToFile(P("from_heic.jpg"), 90);
    const test::tReadBack r = test::ReadBackWithExiv2(P("from_heic.jpg"));
    EXPECT_EQ(r.date, test::kPhotoDate);
    EXPECT_EQ(r.icc, icc);
}

// The source says orientation 8 at 4000 x 3000 and carries a thumbnail. Written for a 1500 x 2000
// upright picture, the EXIF must start with a little-endian TIFF header (no Exif prefix) and say
// orientation 1 with the new size. It must keep make and GPS and lose the thumbnail. The XMP is
// rewritten the same way and keeps its title.
TEST(CameraData, RewrittenForTheNewFileAndNothingElse) {
    tCameraData source;
    source.Exif = std::string("Exif\0\0", 6) + test::TestExif(8, 4000, 3000, ThumbnailJpeg());
    source.Xmp = test::TestXmp(8, 4000, 3000);
    source.Icc = test::TestIccProfile();
    std::vector<std::string> notes;
    const tCameraData out = CameraDataForWriting(source, 1500, 2000, true, &notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(out.Icc, source.Icc);
    ASSERT_FALSE(out.Exif.empty());
    EXPECT_EQ(out.Exif.substr(0, 4), std::string("II*\0", 4));
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(out.Exif.data()),
                              uint32_t(out.Exif.size()));
    EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 1);
    EXPECT_EQ(exif["Exif.Photo.PixelXDimension"].toLong(), 1500);
    EXPECT_EQ(exif["Exif.Photo.PixelYDimension"].toLong(), 2000);
    EXPECT_EQ(exif["Exif.Image.Make"].toString(), test::kPhotoMake);
    EXPECT_EQ(exif["Exif.GPSInfo.GPSLatitude"].toString(), test::kPhotoLatitude);
    EXPECT_EQ(Exiv2::ExifThumbC(exif).copy().size_, 0);
    Exiv2::XmpData xmp;
    ASSERT_EQ(Exiv2::XmpParser::decode(xmp, out.Xmp), 0);
    EXPECT_EQ(xmp["Xmp.tiff.Orientation"].toLong(), 1);
    EXPECT_EQ(xmp["Xmp.exif.PixelXDimension"].toLong(), 1500);
    EXPECT_NE(xmp["Xmp.dc.title"].toString(0).find(test::kPhotoTitle), std::string::npos);

    // An XMP packet with nothing to change goes on byte for byte.
    tCameraData plain;
    // This XMP already says orientation 1 at 1500 x 2000, so nothing in it changes, and it must
    // come back identical.
    plain.Xmp = test::TestXmp(1, 1500, 2000);
    EXPECT_EQ(CameraDataForWriting(plain, 1500, 2000, true).Xmp, plain.Xmp);
    // Off: the colour profile alone.
    const tCameraData colourOnly = CameraDataForWriting(source, 1500, 2000, false);
    EXPECT_TRUE(colourOnly.Exif.empty());
    EXPECT_TRUE(colourOnly.Xmp.empty());
    EXPECT_EQ(colourOnly.Icc, source.Icc);
}

TEST(CameraData, UnreadableExifIsDroppedWithANote) {
    // Three blocks that do not read as EXIF. Each must be dropped with a note that starts with
    // "EXIF data dropped" (rfind at 0 tests the prefix). The unparsable XMP is passed on
    // unchanged.
    for (const std::string& bad :
         {std::string("not exif at all"), std::string("II*\0\xFF\xFF\xFF\x7F", 8),
          std::string("Exif\0\0MM\0*\0\0\0\x08\xFF", 15)}) {
        tCameraData source;
        source.Exif = bad;
        source.Xmp = "<not xml";
        std::vector<std::string> notes;
        const tCameraData out = CameraDataForWriting(source, 10, 10, true, &notes);
        EXPECT_TRUE(out.Exif.empty());
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
            return n.rfind("EXIF data dropped", 0) == 0;
        }));
        EXPECT_EQ(out.Xmp, source.Xmp); // nobody reads an orientation from it either
    }
}

// ---- hostile files ----------------------------------------------------------------------------

TEST(CodecHostile, NewFormatsRefuseCutAndDamagedFiles) {
    // The same samples are stored as deflated strips and as 16 x 16 tiles; the tiles cover 40 x 30
    // only partly at the right and bottom.
    tTiffSpec strips;
    strips.width = 40, strips.height = 30, strips.compression = COMPRESSION_ADOBE_DEFLATE;
    FillSamples(strips, [](int x, int y, int c) { return Noise(x, y, c, 255); });
    tTiffSpec tiles = strips;
    tiles.tileWidth = tiles.tileLength = 16;
    const tBitmap24 picture = Gradient(40, 30);
    std::vector<std::pair<std::string, std::string>> files = {
        {"TIFF strips", MakeTiff(strips)},
        {"TIFF tiles", MakeTiff(tiles)},
        {"WebP lossy", MakeWebp(Rgba(picture, 255), 40, 30, false)},
        {"WebP lossless", MakeWebp(Rgba(picture, 255), 40, 30, true)},
    };
    // HEIC joins the list only where an HEVC encoder exists.
    const std::string heic = MakeHeif(HeifOf(picture));
    if (!heic.empty()) files.push_back({"HEIC", heic});
    // Each whole file must first decode, so any failure after a cut comes from the cut.
    for (const auto& [name, file] : files) {
        ASSERT_NO_THROW(DecodeBitmapMemory(file)) << name;
        // The cuts fall early in the header, after a third, in the middle, 30 bytes from the end
        // and 1 byte from the end. Each must throw a non-empty, single-line message.
        for (size_t cut : {size_t(12), size_t(40), file.size() / 3, file.size() / 2,
                           file.size() - 30, file.size() - 1}) {
            SCOPED_TRACE(name + " cut at " + std::to_string(cut) + " of " +
                         std::to_string(file.size()));
            const std::string message = DecodeFailure(file.substr(0, cut));
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.find('\n'), std::string::npos);
        }
    }
}

TEST(CodecHostile, EnormousDeclaredSizesAreRefusedBeforeDecoding) {
    // TIFF: 20000 x 20000 declared, 3 rows stored.
    tTiffSpec t;
    t.width = 20000, t.height = 3, t.samples = 1, t.photometric = PHOTOMETRIC_MINISBLACK;
    // One 8-bit grey row per 20000 samples, three rows in all, so only the declared height is out
    // of proportion.
    t.data.assign(20000 * 3, '\x40');
    std::string tiff = MakeTiff(t);
    const std::string heightEntry("\x01\x01\x03\x00\x01\x00\x00\x00\x03\x00", 10);
    const size_t at = tiff.find(heightEntry);
    ASSERT_NE(at, std::string::npos);
    // The matched entry's last two bytes are set low byte first to 20000. The file then declares
    // 20000 rows while storing 3.
    tiff[at + 8] = char(20000 & 0xFF), tiff[at + 9] = char(20000 >> 8);
    EXPECT_EQ(DecodeFailure(tiff), "TIFF image too large (20000 x 20000 pixels)");
    // 70000 x 3 is only 210000 pixels, yet it is refused, so the TIFF limit applies to the width
    // alone and not only to the area.
    t.width = 70000, t.data.assign(70000 * 3, '\x40');
    EXPECT_EQ(DecodeFailure(MakeTiff(t)), "TIFF image too large (70000 x 3 pixels)");

    // WebP: a lossless header that claims 16383 x 16383.
    std::string webp = MakeWebp(Rgba(Gradient(8, 8), 255), 8, 8, true);
    const size_t vp8l = webp.find("VP8L");
    ASSERT_NE(vp8l, std::string::npos);
    // 14 bits of width - 1 and 14 bits of height - 1 after the signature byte.
    const uint32_t sizes = 16382u | (16382u << 14);
    for (int i = 0; i < 4; ++i)
        webp[vp8l + 9 + i] =
            char((i < 3 ? (sizes >> (8 * i))
                        : ((sizes >> 24) & 0x0F) | (uint8_t(webp[vp8l + 12]) & 0xF0)) &
                 0xFF);
    EXPECT_EQ(DecodeFailure(webp), "WebP image too large (16383 x 16383 pixels)");

    // HEIF: the stored size boxes claim 60000 x 60000.
    std::string heic = MakeHeif(HeifOf(Gradient(32, 32)));
    if (heic.empty()) GTEST_SKIP() << "no HEVC encoder in this libheif";
    ASSERT_NE(heic.find("ispe"), std::string::npos);
    // In every 'ispe' box, width and height are 32-bit big-endian at 8 and 12 bytes past the type,
    // after its version and flags. Each becomes 0, 0, then 60000 high byte and low byte.
    for (size_t ispe = heic.find("ispe"); ispe != std::string::npos;
         ispe = heic.find("ispe", ispe + 1))
        for (int i : {8, 12}) {
            heic[ispe + i] = 0, heic[ispe + i + 1] = 0;
            heic[ispe + i + 2] = char(60000 >> 8), heic[ispe + i + 3] = char(60000 & 0xFF);
        }
    EXPECT_EQ(DecodeFailure(heic), "HEIF image too large (60000 x 60000 pixels)");
}

TEST_F(FilesTest, OnlyRegularFilesOfSaneSizeAreRead) {
    // A named pipe, a folder, a 3 GB sparse file (3 << 30 bytes, nothing written), /dev/zero and a
    // missing path. Each must fail with a message naming the path and the reason, without reading
    // the contents.
    ASSERT_EQ(mkfifo(P("pipe.jpg").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.jpg");
    {
        // A sparse file far beyond any picture: nothing of it is read.
        const int fd = open(P("huge.tif").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(3) << 30), 0);
        close(fd);
    }
    struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "not a regular file"}, {P("pipe.jpg"), "not a regular file"},
        {P("folder.jpg"), "a folder"},       {P("huge.tif"), "file too large"},
        {P("missing.jpg"), "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        tWorkImage work;
        const std::string message = FailureOf([&] { work.LoadFromFile(c.path); });
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // A failed load leaves the working image without a picture. The decoder on its own must
        // give the same reason.
        EXPECT_FALSE(work.HasImage());
        EXPECT_NE(FailureOf([&] { DecodeBitmapFile(c.path); }).find(c.reason), std::string::npos);
    }
}

TEST_F(FilesTest, DamageWorkedAroundIsListedWithTheLoad) {
    // Two bytes 200 from the end become a marker inside the coded data. The load still succeeds
    // and lists exactly one libjpeg warning, and a later clean load clears that list.
    std::string jpeg = MakeJpeg(RgbSpec(Gradient(64, 48)));
    // A marker where the picture data should go on.
    jpeg[jpeg.size() - 200] = char(0xFF), jpeg[jpeg.size() - 199] = char(0xD5);
    tWorkImage work;
    work.LoadFromFile(Write("damaged.jpg", jpeg));
    EXPECT_EQ(work.Width(), 64);
    ASSERT_EQ(work.LoadWarnings().size(), 1u);
    EXPECT_NE(work.LoadWarnings()[0].find("Corrupt JPEG data"), std::string::npos);
    work.LoadFromFile(Write("fine.jpg", MakeJpeg(RgbSpec(Gradient(64, 48)))));
    EXPECT_TRUE(work.LoadWarnings().empty());
}

TEST(CodecTiff, WarningsDoNotDependOnWhatWasReadBefore) {
    // exiv2 keeps the XMP namespaces it has seen for the whole process and remarks on a prefix
    // that comes back with another address; a file must still read the same every time.
    std::vector<std::string> files;
    // Two files use the same prefix with different namespace addresses. Each is decoded twice in a
    // row, and warnings and XMP must match and carry no warning, whatever was read before.
    for (const char* uri : {"http://ns.example.org/a/1.0/", "http://ns.example.org/b/1.0/"}) {
        tTiffSpec t;
        t.width = 4, t.height = 4;
        FillSamples(t, [](int x, int y, int c) { return Noise(x, y, c, 255); });
        t.xmp = std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf="
                            "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                            "rdf:about=\"\" xmlns:lmdx=\"") +
                uri + "\" lmdx:Rating=\"3\"/></rdf:RDF></x:xmpmeta>";
        files.push_back(MakeTiff(t));
    }
    for (const std::string& f : files) {
        tDecodeInfo first, second;
        DecodeBitmapMemory(f, &first);
        DecodeBitmapMemory(f, &second);
        EXPECT_EQ(first.Warnings, second.Warnings);
        EXPECT_EQ(first.Camera.Xmp, second.Camera.Xmp);
        EXPECT_TRUE(first.Warnings.empty()) << first.Warnings.front();
    }
}

TEST(CodecHostile, AHeifGridCanvasBeyondTheLimitsIsRefusedBeforeItIsAllocated) {
    // Found by fuzzing: a 1.4 KB file whose grid image declares a 65023 x 65519 canvas, which
    // the library would have allocated (4 GB) before decoding a single tile.
    const std::string file = ReadFileBytes(
        fs::path(LUMENADE_FIXTURES) / "fuzz/heif/oom-3ce4a455378875adc4d097e48e1da10679a76c55");
    EXPECT_EQ(DecodeFailure(file), "HEIF image too large (65023 x 65519 pixels)");
}

namespace {

// The lowest `bytes` bytes of v, most significant first; for example Be(0x4400, 2) gives 0x44 then
// 0x00.
std::string Be(uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// An ISO base media box: a 32-bit big-endian size that counts its own 8-byte header, then the
// four-letter type, then the body. A 16-byte body gives size 24.
std::string Box(const std::string& type, const std::string& body) {
    return Be(8 + body.size(), 4) + type + body;
}

// A file whose only item is a derived image (`type`) described by `description`, stored in the
// file itself (iloc version 0) or in 'idat' (version 1).
std::string DerivedImageFile(const std::string& type, const std::string& description, bool inIdat) {
    // An item-info entry of version 2 for item 1, with protection index 0 and the given item type.
    const std::string infe = Box("infe", Be(2, 1) + Be(0, 3) + Be(1, 2) + Be(0, 2) + type);
    // Version 0 with a 16-bit entry count of 1.
    const std::string iinf = Box("iinf", Be(0, 4) + Be(1, 2) + infe);
    const std::string ftyp = Box("ftyp", "heic" + Be(0, 4) + "mif1heic");
    // Only the version-0 location uses `offset`. It is always 4 bytes, so a first build with 0 has
    // the final size. Since 'mdat' comes last, its body starts at the total size minus the
    // description's size.
    const auto build = [&](uint64_t offset) {
        std::string iloc;
        if (inIdat) // offsets of 4 bytes, lengths of 4, no base offset; construction method 1
            iloc =
                Box("iloc", Be(1, 1) + Be(0, 3) + Be(0x4400, 2) + Be(1, 2) + Be(1, 2) + Be(1, 2) +
                                Be(0, 2) + Be(1, 2) + Be(0, 4) + Be(description.size(), 4));
        else
            iloc = Box("iloc", Be(0, 1) + Be(0, 3) + Be(0x4400, 2) + Be(1, 2) + Be(1, 2) +
                                   Be(0, 2) + Be(1, 2) + Be(offset, 4) + Be(description.size(), 4));
        // With construction method 1 the description sits in 'idat' inside 'meta', and no 'mdat'
        // is written.
        const std::string idat = inIdat ? Box("idat", description) : std::string();
        // A 'meta' full box with a 'pict' handler, then item info, item location and, if used,
        // 'idat'.
        const std::string meta =
            Box("meta", Be(0, 4) + Box("hdlr", Be(0, 8) + "pict" + std::string(13, '\0')) + iinf +
                            iloc + idat);
        return ftyp + meta + (inIdat ? std::string() : Box("mdat", description));
    };
    const std::string draft = build(0);
    return inIdat ? draft : build(draft.size() - description.size());
}

} // namespace

TEST(CodecHostile, DerivedImageCanvasesAreCheckedWhereverTheyAreStored) {
    // The HEIF grid layout: version 0, then flags whose low bit makes the output sizes 32-bit
    // instead of 16. Then rows minus one and columns minus one (1 and 1, so a 2 x 2 grid), then
    // output width and height.
    const auto grid = [](uint64_t w, uint64_t h, bool wide) {
        return Be(0, 1) + Be(wide ? 1 : 0, 1) + Be(1, 1) + Be(1, 1) + Be(w, wide ? 4 : 2) +
               Be(h, wide ? 4 : 2);
    };
    // The overlay layout: version 0, flags 1 for 32-bit sizes, an 8-byte fill colour of zeros,
    // then canvas width and height.
    const auto overlay = [](uint64_t w, uint64_t h) {
        return Be(0, 1) + Be(1, 1) + std::string(8, '\0') + Be(w, 4) + Be(h, 4);
    };
    for (bool inIdat : {true, false}) {
        SCOPED_TRACE(inIdat ? "in idat" : "in the file");
        // A phone photo's grid is let through (to the library, which then finds no tiles).
        const std::string phone = DerivedImageFile("grid", grid(4032, 3024, false), inIdat);
        // 4032 x 3024 passes the size check and fails later for lack of tiles, so the message must
        // not say "too large".
        EXPECT_EQ(DecodeFailure(phone).find("too large"), std::string::npos);
        EXPECT_EQ(DecodeFailure(DerivedImageFile("grid", grid(60000, 60000, false), inIdat)),
                  "HEIF image too large (60000 x 60000 pixels)");
        // 70000 does not fit 16 bits, so this case needs the 32-bit size flag.
        EXPECT_EQ(DecodeFailure(DerivedImageFile("grid", grid(70000, 10, true), inIdat)),
                  "HEIF image too large (70000 x 10 pixels)");
        EXPECT_EQ(DecodeFailure(DerivedImageFile("iovl", overlay(20000, 20000), inIdat)),
                  "HEIF image too large (20000 x 20000 pixels)");
    }
}

TEST(CodecTiff, APictureInOneHugeStripIsReadRowByRow) {
    // 4000 x 2800 16-bit RGB in one deflated strip: 67 MB decoded, more than is decoded in one
    // piece, so its rows are read one at a time; the result is that of the same picture in
    // small strips.
    tTiffSpec s;
    // 4000 x 2800 x 3 samples x 2 bytes is 67,200,000 bytes in one strip of all 2800 rows.
    s.width = 4000, s.height = 2800, s.bits = 16, s.compression = COMPRESSION_ADOBE_DEFLATE;
    s.rowsPerStrip = 2800;
    s.data.resize(size_t(4000) * 2800 * 6);
    for (size_t y = 0, at = 0; y < 2800; ++y)
        for (size_t x = 0; x < 4000; ++x)
            for (size_t c = 0; c < 3; ++c, at += 2) {
                // Values wrap at 16 bits, and c * 4099 keeps the channels apart.
                const uint16_t v = uint16_t((x * 17 + y * 3 + c * 4099) & 0xFFFF);
                std::memcpy(&s.data[at], &v, 2);
            }
    const tBitmap24 whole = DecodeBitmapMemory(MakeTiff(s));
    s.rowsPerStrip = 16;
    // The same samples are read again as 16-row strips; both reads must give identical pixels.
    const tBitmap24 strips = DecodeBitmapMemory(MakeTiff(s));
    ASSERT_EQ(whole.Width(), 4000);
    EXPECT_TRUE(SamePixels(whole, strips));
    // The red sample at (3999, 2799) is 76380 & 0xFFFF = 10844, which Rounded turns into 42.
    EXPECT_EQ(PixelRgb(whole, 3999, 2799)[0], Rounded((3999 * 17 + 2799 * 3) & 0xFFFF, 65535));
}
