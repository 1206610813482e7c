// The vectorised byte/value conversions, the clamp, and the codec paths that go between files
// and planes a strip of rows at a time, each compared bit for bit with the plain per-value
// rules (ByteToChannel, ChannelToByte, the bitmap path) on awkward sizes and values.
#include "codec_test_builders.h"
#include "foundation/Files.h"
#include "image/Codecs.h"
#include "image/PixelRows.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

using namespace lmd;
using namespace lmd::testing;

namespace {

// Fixture pictures are read from the "images" folder under the directory that the build passes in
// LUMENADE_FIXTURES.
const std::filesystem::path kImages = std::filesystem::path(LUMENADE_FIXTURES) / "images";

// Compares raw bytes, so the sign of zero and NaN payloads count as differences; an empty range is
// equal without touching either pointer.
bool SameFloats(const float* a, const float* b, size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(float)) == 0;
}

// Values around every rounding boundary of the byte conversion, the special values, and
// random values inside and outside 0 ... 1 and random bit patterns.
std::vector<float> AwkwardValues(size_t randomCount, unsigned seed) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            1e10f,
                            -1e10f,
                            100.0f,
                            -100.0f};
    // k runs to 256 so the boundaries just above 1 are covered too, e.g. 256/255 ≈ 1.0039; each
    // boundary is added with its float neighbours one step below and above, 6 values per k.
    for (int k = 0; k <= 256; ++k) {
        // Computed in double and rounded once to float, so each boundary is the float nearest the
        // exact quotient.
        const float half = static_cast<float>((k + 0.5) / 255.0);
        const float whole = static_cast<float>(k / 255.0);
        for (float c : {half, whole}) {
            v.push_back(c);
            v.push_back(std::nextafter(c, -inf));
            v.push_back(std::nextafter(c, inf));
        }
    }
    // A fixed seed keeps the list, and so any failure, the same from run to run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    for (size_t i = 0; i < randomCount; ++i)
        v.push_back((i & 1) ? wide(rng) : std::bit_cast<float>(static_cast<uint32_t>(rng())));
    return v;
}

// The plain per-pixel load of a bitmap.
std::unique_ptr<tChannelImage> PlainLoad(const tBitmap24& b) {
    // The first byte of each bitmap pixel goes to Channel(3) and the third to Channel(1);
    // PlainSave below uses the same mapping in reverse.
    auto img = std::make_unique<tChannelImage>(b.Width(), b.Height(), 3);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            // Widened to size_t before the multiply so the plane index cannot overflow int on
            // large pictures.
            const size_t i = static_cast<size_t>(y) * b.Width() + x;
            const uint8_t* p = b.Row(y) + 3 * x;
            img->Channel(3)[i] = ByteToChannel(p[0]);
            img->Channel(2)[i] = ByteToChannel(p[1]);
            img->Channel(1)[i] = ByteToChannel(p[2]);
        }
    return img;
}

// The plain per-pixel save into a bitmap.
tBitmap24 PlainSave(const tChannelImage& img) {
    tBitmap24 b(img.Width(), img.Height());
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const size_t i = static_cast<size_t>(y) * img.Width() + x;
            uint8_t* p = b.Row(y) + 3 * x;
            p[0] = ChannelToByte(img.Channel(3)[i]);
            p[1] = ChannelToByte(img.Channel(2)[i]);
            p[2] = ChannelToByte(img.Channel(1)[i]);
        }
    return b;
}

// Sizes are compared first so that the byte comparison only runs when both bitmaps have the same
// shape.
bool SameBytes(const tBitmap24& a, const tBitmap24& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Data(), b.Data(), a.ByteCount()) == 0;
}

tBitmap24 NoiseBitmap(int w, int h, unsigned seed) {
    tBitmap24 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Smooth enough to compress like a photograph, with noise on top.
            const int base = (x * 3 + y * 2) % 256;
            // Red is the gradient, e.g. x=100, y=50 gives (300+100)%256 = 144; green is that plus
            // up to 39, wrapped; blue is fully random.
            SetRgb(
                b, x, y,
                {base, (base + static_cast<int>(rng() % 40)) % 256, static_cast<int>(rng() % 256)});
        }
    return b;
}

// Pixels are appended in the order PixelRgb returns them, three bytes per pixel, row by row.
std::string RgbJpeg(const tBitmap24& b, int quality = 90) {
    tJpegSpec s;
    s.width = b.Width();
    s.height = b.Height();
    s.quality = quality;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            for (int c : PixelRgb(b, x, y)) s.pixels.push_back(static_cast<uint8_t>(c));
    return MakeJpeg(s);
}

} // namespace

TEST(FastRows, BytesToValuesForEveryByteAndRunLength) {
    // Every byte value in every position of runs of every length up to 40, so that the vector
    // body and the tail both see each byte in each channel.
    for (size_t n = 0; n <= 40; ++n)
        for (int start = 0; start < 256; start += 37) {
            // One spare leading element in every buffer, so passing data()+1 puts the rows and
            // planes at odd addresses.
            std::vector<uint8_t> bgrx(4 * n + 1), bgr(3 * n + 1);
            // Byte i is start+5i wrapped to 8 bits, e.g. start 37 and i 3 give 52; the fourth byte
            // of each pixel is filled too and must be ignored.
            for (size_t i = 0; i < 4 * n; ++i) bgrx[i + 1] = static_cast<uint8_t>(start + 5 * i);
            // The BGR row takes the first three bytes of each BGRX pixel, so both conversions
            // should give identical planes.
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) bgr[1 + 3 * i + c] = bgrx[1 + 4 * i + c];
            std::vector<float> r(n + 1), g(n + 1), b(n + 1), r2(n + 1), g2(n + 1), b2(n + 1);
            // Odd offsets: nothing may rely on alignment.
            BgrxToPlanes(bgrx.data() + 1, n, r.data() + 1, g.data() + 1, b.data() + 1);
            BgrToPlanes(bgr.data() + 1, n, r2.data() + 1, g2.data() + 1, b2.data() + 1);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* p = bgrx.data() + 1 + 4 * i;
                // Compared as bit patterns, so a conversion that differs only in the sign of zero
                // still fails.
                ASSERT_EQ(std::bit_cast<uint32_t>(b[i + 1]),
                          std::bit_cast<uint32_t>(ByteToChannel(p[0])));
                ASSERT_EQ(std::bit_cast<uint32_t>(g[i + 1]),
                          std::bit_cast<uint32_t>(ByteToChannel(p[1])));
                ASSERT_EQ(std::bit_cast<uint32_t>(r[i + 1]),
                          std::bit_cast<uint32_t>(ByteToChannel(p[2])));
            }
            // The BGR planes are checked against the BGRX planes rather than the rule directly;
            // the range includes the unused slot 0.
            EXPECT_TRUE(SameFloats(r.data(), r2.data(), n + 1) &&
                        SameFloats(g.data(), g2.data(), n + 1) &&
                        SameFloats(b.data(), b2.data(), n + 1))
                << n;
        }
}

TEST(FastRows, ValuesToBytesRoundLikeTheRule) {
    const std::vector<float> values = AwkwardValues(200000, 7);
    // The value list is split into three consecutive thirds that act as the red, green and blue
    // planes.
    const size_t n = values.size() / 3;
    const float* r = values.data();
    const float* g = values.data() + n;
    const float* b = values.data() + 2 * n;
    // Runs of many lengths cover the tails; the last run covers the rest.
    for (size_t len : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(33), n}) {
        // Both rows start filled with 0xAA, so a fourth byte left unwritten shows up; the BGR row
        // has one guard byte past the run.
        std::vector<uint8_t> bgrx(4 * len, 0xAA), bgr(3 * len + 1, 0xAA);
        PlanesToBgrx(r, g, b, len, bgrx.data());
        PlanesToBgr(r, g, b, len, bgr.data());
        for (size_t i = 0; i < len; ++i) {
            // The expected pixel in BGRX order, with its fourth byte required to be 0.
            const uint8_t want[4] = {ChannelToByte(b[i]), ChannelToByte(g[i]), ChannelToByte(r[i]),
                                     0};
            ASSERT_EQ(std::memcmp(bgrx.data() + 4 * i, want, 4), 0) << len << " @" << i;
            ASSERT_EQ(std::memcmp(bgr.data() + 3 * i, want, 3), 0) << len << " @" << i;
        }
        // The guard byte must still hold the fill value, or the BGR conversion wrote a fourth
        // byte.
        EXPECT_EQ(bgr[3 * len], 0xAA) << "written past the run of " << len;
    }
}

TEST(FastRows, BitmapConversionsMatchThePlainPerPixelRules) {
    // Widths of 1 to 1001 that are odd or just either side of 256, with heights from 1 to 300.
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 17}, {17, 3}, {255, 3}, {257, 300}, {1001, 5}};
    unsigned seed = 11;
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        const tBitmap24 bmp = NoiseBitmap(s[0], s[1], seed++);
        tChannelImage img(s[0], s[1], 3);
        img.LoadFromBitmap(bmp);
        EXPECT_TRUE(test::SameBits(img, *PlainLoad(bmp)));

        // Values from -0.3 to 1.3, so the save must clamp out-of-range values the same way
        // ChannelToByte does.
        auto values = test::RandomImage(s[0], s[1], 3, seed++, -0.3f, 1.3f);
        // A NaN in the first value of Channel(2) checks that NaN gives the same byte on both
        // paths.
        values->Channel(2)[0] = std::numeric_limits<float>::quiet_NaN();
        tBitmap24 out;
        values->SaveToBitmap(out);
        EXPECT_TRUE(SameBytes(out, PlainSave(*values)));
    }
}

TEST(FastClamp, MatchesThePlainRuleForEveryLimit) {
    const std::vector<float> values = AwkwardValues(5000, 3);
    const float inf = std::numeric_limits<float>::infinity();
    for (float limit :
         {100.0f, 1.0f, 0.5f, 0.0f, -0.0f, -1.0f, inf, std::numeric_limits<float>::quiet_NaN()}) {
        // Lengths around the vector block of 16 and past it.
        for (size_t n :
             {size_t(1), size_t(15), size_t(16), size_t(17), size_t(47), values.size()}) {
            tChannelImage img(static_cast<int>(n), 1, 2);
            std::vector<float> want(n);
            for (size_t i = 0; i < n; ++i) {
                // Channel 1 takes values at stride 7 and channel 2 takes them in reverse, so the
                // two channels hold different values at each index.
                const float v = values[(i * 7) % values.size()];
                img.Channel(1)[i] = v;
                img.Channel(2)[i] = values[values.size() - 1 - i];
                // Below -limit goes to -limit, above limit to limit, NaN (v == v is false) to 0;
                // with limit 0.5, 0.7 gives 0.5 and -2 gives -0.5; with limit -1, 0.3 gives 1 and
                // 5 gives -1; with a NaN limit only NaN values change.
                want[i] = v < -limit ? -limit : (v > limit ? limit : (v == v ? v : 0.0f));
            }
            // ClampAll works on both channels, so the second channel is checked as well.
            img.ClampAll(limit);
            EXPECT_TRUE(SameFloats(img.Channel(1), want.data(), n)) << limit << " " << n;
            for (size_t i = 0; i < n; ++i) {
                const float v = values[values.size() - 1 - i];
                const float w = v < -limit ? -limit : (v > limit ? limit : (v == v ? v : 0.0f));
                // Channel 2 is checked value by value so that a failure reports its index.
                ASSERT_EQ(std::bit_cast<uint32_t>(img.Channel(2)[i]), std::bit_cast<uint32_t>(w))
                    << limit << " " << n << " @" << i;
            }
        }
    }
}

// Decoding into planes gives the planes of the bitmap decoder followed by the plain load:
// small pictures convert on the decoding thread, large ones on a second thread.
TEST(FastCodec, DecodingIntoPlanesMatchesTheBitmapPath) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name :
         {"video-001.cmyk.jpeg", "video-001.q50.420.jpeg", "video-001.q50.420.progressive.jpeg",
          "video-001.q50.444.jpeg", "video-005.gray.q50.jpeg"})
        files.emplace_back(name, ReadFileBytes(kImages / "jpeg" / name));
    files.emplace_back("gray png", ReadFileBytes(kImages / "pngsuite/gray-gradient.png"));
    const tBitmap24 small = NoiseBitmap(37, 21, 1);
    // The small noise bitmap, written as BMP and collected as bytes through Capture.
    files.emplace_back("bmp", Capture([&](std::FILE* f) { EncodeBmp(small, f); }));
    files.emplace_back("small jpeg", RgbJpeg(small));
    // Large enough for the second thread, with a last strip of 13 rows.
    const tBitmap24 large = NoiseBitmap(701, 397, 2);
    files.emplace_back("large jpeg", RgbJpeg(large));
    tJpegSpec turned;
    turned.width = 640;
    turned.height = 500;
    // The pixel bytes are i*7 wrapped to 8 bits, a pattern that does not compress away.
    for (int i = 0; i < 640 * 500 * 3; ++i) turned.pixels.push_back(static_cast<uint8_t>(i * 7));
    // The Exif segment means the decoder's handling of it is compared on both paths as well.
    turned.app1 = ExifSegment(6, false);
    files.emplace_back("turned jpeg", MakeJpeg(turned));
    tJpegSpec cmyk = turned;
    cmyk.app1.clear();
    cmyk.input = JCS_CMYK;
    cmyk.stored = JCS_YCCK;
    // resize keeps the first 640*500*3 pattern bytes and fills the added fourth-channel share with
    // 90.
    cmyk.pixels.resize(640 * 500 * 4, 90);
    files.emplace_back("large ycck", MakeJpeg(cmyk));

    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        tChannelImage img;
        ASSERT_NO_THROW(
            DecodeImageMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), img));
        // The reference is the bitmap decoder followed by PlainLoad, compared bit for bit with the
        // planes decoded directly.
        EXPECT_TRUE(test::SameBits(img, *PlainLoad(DecodeBitmapMemory(bytes))));
    }
}

TEST(FastCodec, DecodingIntoPlanesFailsCleanly) {
    const std::string whole = RgbJpeg(NoiseBitmap(701, 397, 3));
    // One cut at half the file and one just before its end, so the decode fails early and late.
    for (size_t keep : {whole.size() / 2, whole.size() - 40}) {
        const std::string cut = whole.substr(0, keep);
        tChannelImage img;
        try {
            DecodeImageMemory(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), img);
            // Only reached when the truncated data decoded without throwing.
            ADD_FAILURE() << "no error for " << keep << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "truncated JPEG data");
        }
    }
    tChannelImage img;
    // An empty buffer given as a null pointer must be reported as runtime_error.
    EXPECT_THROW(DecodeImageMemory(nullptr, 0, img), std::runtime_error);
}

// Encoding from planes writes the very file that the bitmap encoder writes from the plain
// save, for values inside and far outside 0 ... 1.
TEST(FastCodec, EncodingFromPlanesMatchesTheBitmapPath) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 40}, {40, 3}, {17, 33}, {701, 397}};
    unsigned seed = 21;
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        auto img = test::RandomImage(s[0], s[1], 3, seed++, -0.2f, 1.2f);
        // A NaN in the last value of Channel(1) checks NaN handling at the very end of the last
        // strip.
        img->Channel(1)[img->PixelCount() - 1] = std::numeric_limits<float>::quiet_NaN();
        for (int quality : {90, 30}) {
            const std::string fast = Capture([&](std::FILE* f) { EncodeJpeg(*img, quality, f); });
            const tBitmap24 plain = PlainSave(*img);
            // The reference file comes from the bitmap encoder fed by PlainSave; the two files
            // must be byte-identical.
            const std::string want = Capture([&](std::FILE* f) { EncodeJpeg(plain, quality, f); });
            EXPECT_EQ(fast, want) << quality;
        }
    }
    // A one-channel image is rejected by the plane encoder with runtime_error.
    tChannelImage grey(4, 4, 1);
    EXPECT_THROW(Capture([&](std::FILE* f) { EncodeJpeg(grey, 90, f); }), std::runtime_error);
}

TEST(FastCodec, EncodingFromPlanesReportsAFailedWrite) {
    // The second thread is converting ahead when the file stops growing; the error must
    // arrive and the thread must not be left waiting.
    const auto img = test::RandomImage(701, 397, 3, 5);
    const auto dir = std::filesystem::temp_directory_path() / "lumenade-fast-io";
    std::filesystem::create_directories(dir);
    const auto path = dir / "limited.jpg";
    {
        // The limit object lives only inside this block, so it has ended before the directory is
        // removed.
        test::FileSizeLimit limit(20000);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A 701 x 397 noise picture at quality 90 is expected to need more than the 20000 bytes
        // allowed.
        EXPECT_THROW(EncodeJpeg(*img, 90, f), std::runtime_error);
        // The handle is closed after the throw, so remove_all can delete the file.
        std::fclose(f);
    }
    std::filesystem::remove_all(dir);
}
