// End-to-end tests of lumenade-cli: the real binary on real files.
#include "../camera_test_data.h"
#include "../report_captions.h"
#include "CliFixture.h"

#include "engine/uImage.h"
#include "foundation/Files.h"
#include "image/Codecs.h"
#include "image/uBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace lmd;
using namespace lmd::test;
namespace fs = std::filesystem;

TEST_F(CliTest, ConvertsBetweenFormatsByExtension) {
    const std::string bmp = MakeBmp("in.bmp");
    // Each output name is written from the same BMP input and only the leading bytes are compared,
    // so the table pins which writer each extension selects. Extensions match regardless of case.
    // A name with no extension, or with a heic or gif extension, still yields a file starting with
    // "BM". Because ASSERT_EQ returns from the test, the loop stops at the first case whose
    // command fails.
    struct Case {
        const char* output;
        std::string signature;
    } cases[] = {
        {"a.jpg", "\xFF\xD8\xFF"},
        {"b.JPG", "\xFF\xD8\xFF"},
        {"c.jpeg", "\xFF\xD8\xFF"},
        {"c.JPE", "\xFF\xD8\xFF"},
        {"c.jfif", "\xFF\xD8\xFF"},
        {"d.bmp", "BM"},
        {"e.png", "\x89PNG"},
        {"e.tif", "II*"},
        {"e.TIFF", "II*"},
        {"e.webp", "RIFF"},
        {"f.pfm", "PF"},
        {"g", "BM"},
        {"h.heic", "BM"},
        {"i.gif", "BM"},
    };
    for (const Case& c : cases) {
        // Apply is given only an input and an output with no effect lines, so each run is a plain
        // re-encode of the bitmap.
        const tResult r = Run({"apply", bmp, P(c.output)});
        ASSERT_EQ(r.status, 0) << c.output << r.err;
        // substr with the signature's length compares only the prefix; a file shorter than the
        // signature gives a shorter string and fails the check.
        EXPECT_EQ(ReadFileBytes(P(c.output)).substr(0, c.signature.size()), c.signature)
            << c.output;
    }
    // BMP to BMP keeps every byte of the picture; JPEG keeps the size.
    EXPECT_EQ(DecodeBitmapFile(P("d.bmp")).ByteCount(), DecodeBitmapFile(bmp).ByteCount());
    // The memcmp uses a's ByteCount as its length, which equals b's when the count check above
    // passes, so the BMP copy must match the source pixel bytes exactly.
    const tBitmap24 a = DecodeBitmapFile(P("d.bmp")), b = DecodeBitmapFile(bmp);
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), a.ByteCount()), 0);
    // JPEG is lossy, so only the dimensions are checked; 16 by 12 is the size the input has when
    // MakeBmp is given no size, matching the "Original (16x12)" caption in the report tests.
    const tBitmap24 j = DecodeBitmapFile(P("a.jpg"));
    EXPECT_EQ(j.Width(), 16);
    EXPECT_EQ(j.Height(), 12);
}

TEST_F(CliTest, PfmKeepsExactFloatsAndPngReads) {
    // a.pfm gets two effects, then a.pfm is re-encoded to b.pfm with no effects; the planes must
    // be identical, so reading and writing PFM keeps the float values exactly.
    ASSERT_EQ(Run({"apply", MakeBmp("in.bmp"), P("a.pfm"), "ShiftUp", "Darken"}).status, 0);
    ASSERT_EQ(Run({"apply", P("a.pfm"), P("b.pfm")}).status, 0);
    EXPECT_TRUE(SamePlanes(ReadPfmFile(P("a.pfm")), ReadPfmFile(P("b.pfm"))));
    const tChannelImage img = ReadPfmFile(P("a.pfm"));
    EXPECT_GT(img.Channel(1)[img.PixelCount() - 1], 1.0f); // values beyond 1 survive

    // LUMENADE_FIXTURES is a macro naming the shared fixture folder; this PNG must decode to a
    // width of 32.
    const std::string png = std::string(LUMENADE_FIXTURES) + "/images/pngsuite/basn2c08.png";
    ASSERT_EQ(Run({"apply", png, P("png.bmp")}).status, 0);
    EXPECT_EQ(DecodeBitmapFile(P("png.bmp")).Width(), 32);
}

TEST_F(CliTest, HistoryMergesEqualLines) {
    // With --history, apply prints the effect lines it ran, one per line. The bare "Negative"
    // counts as x1 and merges with the following "Negative,x2" into "Negative,x3"; lines that
    // differ in name or parameters stay separate and keep their parameters as written, such as
    // d-0.4.
    const tResult r = Run({"apply", "--history", MakeBmp("in.bmp"), P("o.jpg"), "Negative",
                           "Negative,x2", "Saturation,x1,d2", "SaveToStock,x1",
                           "AddAndMul,x1,d-0.4,d1", "BlendWithStock,x1,i7,d1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Negative,x3\nSaturation,x1,d2\nSaveToStock,x1\nAddAndMul,x1,d-0.4,d1\n"
                     "BlendWithStock,x1,i7,d1\n");
}

TEST_F(CliTest, PresetAtFullAndPartialMix) {
    // The preset uses CRLF line ends, a header line, a comment line starting with // and two
    // single Negative lines, which the history shows merged as Negative,x2.
    const std::string preset =
        WriteText("p.lmx", "Lumenade FX Preset\r\n//Inverted\r\nNegative,x1\r\nNegative,x1\r\n");
    const std::string in = MakeBmp("in.bmp");
    tResult r = Run({"preset", "--history", in, preset, P("full.pfm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Negative,x2\n");
    // At 75 percent the preset runs between a stock save and a blend with weight d0.25, which is 1
    // minus 0.75; the stock image is then deleted.
    r = Run({"preset", "--history", "--mix", "75", in, preset, P("part.pfm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "SaveToStock,x1\nNegative,x2\nBlendWithStock,x1,i1,d0.25\nDeleteStockImage,x1\n");
    // At 0 percent nothing runs, so the history is empty.
    r = Run({"preset", "--history", "--mix", "0", in, preset, P("none.pfm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, PresetFailuresUseTheSystemMessages) {
    // Three failures, each exiting with 2 and one stderr line of prefix, message and preset path:
    // text without the header line, a file that does not exist, and a valid header followed by the
    // unknown effect name Sparkle. None of them creates the output.
    const std::string in = MakeBmp("in.bmp");
    struct Case {
        std::string preset;
        std::string message;
    } cases[] = {
        {WriteText("bad.lmx", "hello\n"), "Not a valid lmx: "},
        {P("missing.lmx"), "Error loading lmx: "},
        {WriteText("broken.lmx", "Lumenade FX Preset\nSparkle,x1\n"), "Error parsing lmx: "},
    };
    for (const Case& c : cases) {
        const tResult r = Run({"preset", in, c.preset, P("out.jpg")});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "lumenade-cli: " + c.message + c.preset + "\n");
        EXPECT_FALSE(fs::exists(P("out.jpg")));
    }
}

TEST_F(CliTest, FailuresLeaveTheOutputUntouched) {
    // Every case runs against an existing output holding "precious", and after each failure it
    // must still hold exactly those bytes; the final loop also checks that no name containing
    // ".tmp" is left in the folder.
    const std::string in = MakeBmp("in.bmp");
    const std::string out = WriteText("keep.jpg", "precious");
    const std::string fixtures = std::string(LUMENADE_FIXTURES) + "/images/";
    std::string jpeg = ReadFileBytes(fixtures + "jpeg/video-001.q50.420.jpeg");
    // Half of a real JPEG, cut off in the middle of its compressed data.
    const std::string truncated = WriteText("trunc.jpg", jpeg.substr(0, jpeg.size() / 2));
    // A valid PNG signature and header that claims 60000 x 60000 pixels.
    std::string bomb = ReadFileBytes(fixtures + "pngsuite/basn2c08.png");
    // Offset 16 is where the IHDR width starts (8 signature bytes, a 4-byte length, a 4-byte
    // type), so these eight bytes replace both dimensions while the rest of the file stays valid.
    bomb.replace(16, 8, std::string("\x00\x00\xEA\x60\x00\x00\xEA\x60", 8));
    const std::string pngBomb = WriteText("bomb.png", bomb);
    std::string bmp = ReadFileBytes(in);
    bmp.replace(10, 4, std::string("\xFF\xFF\xFF\x7F", 4)); // pixel data offset far outside
    const std::string badOffset = WriteText("offset.bmp", bmp);
    std::string huge = ReadFileBytes(in);
    // Offset 18 holds the width and offset 22 the height of the 40-byte BMP header, as the BMP
    // builder lays them out, so these eight bytes replace both dimensions.
    huge.replace(18, 8, std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8));
    const std::string hugeBmp = WriteText("huge.bmp", huge);
    // The new formats: cut short, or not images at all behind their signatures.
    ASSERT_EQ(Run({"apply", in, P("whole.tif")}).status, 0);
    ASSERT_EQ(Run({"apply", in, P("whole.webp")}).status, 0);
    const std::string tiff = ReadFileBytes(P("whole.tif")), webp = ReadFileBytes(P("whole.webp"));
    const std::string cutTiff = WriteText("cut.tif", tiff.substr(0, tiff.size() / 2));
    // The TIFF keeps half its bytes and the WebP loses its last 7.
    const std::string cutWebp = WriteText("cut.webp", webp.substr(0, webp.size() - 7));
    // The explicit length of 24 keeps the embedded NUL bytes that the C-string constructor would
    // stop at; "junk" follows where image data would be.
    const std::string fakeHeic = WriteText("fake.heic", std::string("\0\0\0\x18"
                                                                    "ftypheic\0\0\0\0mif1heic",
                                                                    24) +
                                                            "junk");
    // Not files at all.
    const std::string pipe = P("pipe.jpg");
    // A FIFO and a directory with an image extension check that paths that are not regular files
    // are refused with a load error.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.png");

    // messageStart is matched only as a prefix, so the wording after the path may change without
    // breaking these cases.
    struct Case {
        std::vector<std::string> args;
        std::string messageStart;
    } cases[] = {
        {{"apply", truncated, out}, "lumenade-cli: Error loading file " + truncated},
        {{"apply", pngBomb, out}, "lumenade-cli: Error loading file " + pngBomb},
        {{"apply", badOffset, out}, "lumenade-cli: Error loading file " + badOffset},
        {{"apply", hugeBmp, out}, "lumenade-cli: Error loading file " + hugeBmp},
        {{"apply", P("missing.png"), out}, "lumenade-cli: Error loading file " + P("missing.png")},
        {{"apply", WriteText("text.jpg", "not an image"), out}, "lumenade-cli: Error loading file"},
        {{"apply", cutTiff, out}, "lumenade-cli: Error loading file " + cutTiff},
        {{"apply", cutWebp, out}, "lumenade-cli: Error loading file " + cutWebp},
        {{"apply", fakeHeic, out}, "lumenade-cli: Error loading file " + fakeHeic},
        {{"apply", "/dev/zero", out}, "lumenade-cli: Error loading file /dev/zero"},
        {{"apply", pipe, out}, "lumenade-cli: Error loading file " + pipe},
        {{"apply", P("folder.png"), out}, "lumenade-cli: Error loading file " + P("folder.png")},
        {{"apply", in, out, "Negative", "Blur,x"}, "lumenade-cli: Invalid line: Blur,x"},
        {{"apply", in, P("no/such/dir/out.jpg")},
         "lumenade-cli: Error saving file " + P("no/such/dir/out.jpg")},
    };
    for (const Case& c : cases) {
        const tResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[1];
        // rfind starting at position 0 can only match at the very start, so this is a starts-with
        // test.
        EXPECT_EQ(r.err.rfind(c.messageStart, 0), 0u) << r.err;
        // Exactly one newline means the failure is reported as a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(ReadFileBytes(out), "precious") << c.args[1];
    }
    // No temporary files are left behind.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(CliTest, UsageErrorsExitWithOne) {
    const std::string in = MakeBmp("in.bmp");
    // Each case is a usage error, exiting with 1, apart from the exit 2 used for runtime failures:
    // no arguments, an unknown command, a missing output, a quality above 100 or not a number, a
    // seed that is not a number, --mix given to apply, a preset run with no output, a mix above
    // 100, batch without its options, and list with --history.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"apply", in},
        {"apply", "--quality", "101", in, P("o.jpg")},
        {"apply", "--quality", "abc", in, P("o.jpg")},
        {"apply", "--seed", "x", in, P("o.jpg")},
        {"apply", "--mix", "50", in, P("o.jpg")},
        {"preset", in, P("p.lmx")},
        {"preset", "--mix", "150", in, P("p.lmx"), P("o.jpg")},
        {"batch", in},
        {"list", "--history"},
    };
    for (const auto& args : cases) {
        const tResult r = Run(args);
        EXPECT_EQ(r.status, 1) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    }
    // None of the rejected command lines created o.jpg.
    EXPECT_FALSE(fs::exists(P("o.jpg")));
    // --help is not an error: it exits with 0 and prints the usage to stdout.
    const tResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("lumenade-cli apply"), std::string::npos);
}

TEST_F(CliTest, ParseAndList) {
    // Parse echoes each valid line in normal form and prints "invalid: " plus the text for the
    // others; any invalid line makes the status 2. An upper-case X in the count is rejected.
    tResult r = Run({"parse", "Negative", "Blur,X1", "-odd"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Negative,x1\ninvalid: Blur,X1\ninvalid: -odd\n");
    // Spaces around the fields are trimmed and d1.50 prints as d1.5.
    r = Run({"parse", "Saturation, x2 ,d1.50"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Saturation,x2,d1.5\n");
    // list prints one line per effect; the checks pin the first entries and two neighbouring lines
    // in the middle.
    r = Run({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 30), "SaveToStock,x1\nDeleteStockImag");
    EXPECT_NE(r.out.find("\nBlendWithStock,x1,i1,d0.5,i1\nAddAndMul,x1,d0,d1\n"),
              std::string::npos);
}

TEST_F(CliTest, SeedMakesNoiseRepeatable) {
    // The output is PFM, so lossy encoding cannot hide a difference: seed 7 twice must give
    // identical planes and seed 8 different ones.
    const std::string in = MakeBmp("in.bmp");
    ASSERT_EQ(Run({"apply", "--seed", "7", in, P("a.pfm"), "Noise,x1"}).status, 0);
    ASSERT_EQ(Run({"apply", "--seed", "7", in, P("b.pfm"), "Noise,x1"}).status, 0);
    ASSERT_EQ(Run({"apply", "--seed", "8", in, P("c.pfm"), "Noise,x1"}).status, 0);
    EXPECT_TRUE(SamePlanes(ReadPfmFile(P("a.pfm")), ReadPfmFile(P("b.pfm"))));
    EXPECT_FALSE(SamePlanes(ReadPfmFile(P("a.pfm")), ReadPfmFile(P("c.pfm"))));
}

TEST_F(CliTest, BatchWritesOneJpegPerInput) {
    // Batch goes on after an input fails. Outputs are named after the input's stem with a .jpg
    // extension, so c.bmp, whose content has the BMP signature followed by no valid header, yields
    // no c.jpg; the one failure makes the status 2.
    const std::string preset = WriteText("p.lmx", "Lumenade FX Preset\nNegative\n");
    fs::create_directories(dir / "out");
    const std::string a = MakeBmp("a.bmp"), b = MakeBmp("b.bmp", 8, 8);
    const std::string bad = WriteText("c.bmp", "BMgarbage");
    const tResult r = Run({"batch", "--preset", preset, "--out", P("out"), a, bad, b});
    EXPECT_EQ(r.status, 2); // one input failed, the others were written
    EXPECT_TRUE(fs::exists(dir / "out" / "a.jpg"));
    EXPECT_TRUE(fs::exists(dir / "out" / "b.jpg"));
    EXPECT_FALSE(fs::exists(dir / "out" / "c.jpg"));
    EXPECT_NE(r.err.find("Error loading file " + bad), std::string::npos);
}

TEST_F(CliTest, CameraDataIsKeptUnlessStripped) {
    // A phone photo's data on a small picture, as our own writer stores it in a JPEG.
    {
        tWorkImage photo;
        auto img = std::make_unique<tChannelImage>(20, 10, 3);
        photo.SetImage(std::move(img));
        tCameraData camera;
        camera.Exif = test::TestExif(1, 20, 10);
        camera.Xmp = test::TestXmp(1, 20, 10);
        camera.Icc = test::TestIccProfile();
        photo.SetCameraData(camera);
        photo.SaveToFile(P("photo.jpg"), 90);
    }
    const std::string preset = WriteText("p.lmx", "Lumenade FX Preset\nNegative\n");
    // Each command runs once without and once with --strip-metadata. The first loop below needs
    // the date, latitude, title and ICC profile to survive into PNG, TIFF and WebP; the second
    // needs the date, make and XMP gone but the ICC profile kept.
    ASSERT_EQ(Run({"apply", P("photo.jpg"), P("kept.png"), "Negative"}).status, 0);
    ASSERT_EQ(Run({"apply", "--strip-metadata", P("photo.jpg"), P("stripped.png")}).status, 0);
    ASSERT_EQ(Run({"preset", P("photo.jpg"), preset, P("kept.tif")}).status, 0);
    ASSERT_EQ(Run({"preset", "--strip-metadata", P("photo.jpg"), preset, P("stripped.tif")}).status,
              0);
    fs::create_directories(dir / "kept");
    fs::create_directories(dir / "stripped");
    // Batch with --format webp prints the path it wrote.
    const tResult batch =
        Run({"batch", "--format", "webp", "--preset", preset, "--out", P("kept"), P("photo.jpg")});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.out, P("kept/photo.webp") + "\n");
    ASSERT_EQ(Run({"batch", "--strip-metadata", "--preset", preset, "--out", P("stripped"),
                   P("photo.jpg")})
                  .status,
              0);
    // The test folder is used as the preset folder, so p.lmx is picked up and produces
    // report/p.jpg; the report images are checked with the stripped outputs even though no flag is
    // given here.
    ASSERT_EQ(Run({"test-presets", P("."), P("photo.jpg"), P("report")}).status, 0);
    for (const char* kept : {"kept.png", "kept.tif", "kept/photo.webp"}) {
        const test::tReadBack r = test::ReadBackWithExiv2(P(kept));
        EXPECT_EQ(r.date, test::kPhotoDate) << kept;
        EXPECT_EQ(r.latitude, test::kPhotoLatitude) << kept;
        EXPECT_NE(r.title.find(test::kPhotoTitle), std::string::npos) << kept;
        EXPECT_EQ(r.icc, test::TestIccProfile()) << kept;
    }
    for (const char* stripped : {"stripped.png", "stripped.tif", "stripped/photo.jpg",
                                 "report/original.jpg", "report/p.jpg"}) {
        const test::tReadBack r = test::ReadBackWithExiv2(P(stripped));
        // The file must open, so empty fields mean the data was removed, not that the file was
        // unreadable.
        ASSERT_TRUE(r.opened) << stripped;
        EXPECT_TRUE(r.date.empty()) << stripped;
        EXPECT_TRUE(r.make.empty()) << stripped;
        EXPECT_FALSE(r.hasXmp) << stripped;
        EXPECT_EQ(r.icc, test::TestIccProfile()) << stripped;
    }
}

TEST_F(CliTest, BatchWritesTheChosenFormat) {
    // Each format writes out/a.<format>, prints that path, and must decode back to a width of 16.
    // Gif is refused with exit 1 and a message listing the accepted formats, and --format given to
    // apply is a usage error.
    const std::string preset = WriteText("p.lmx", "Lumenade FX Preset\nNegative\n");
    fs::create_directories(dir / "out");
    const std::string a = MakeBmp("a.bmp");
    for (const char* format : {"png", "tif", "webp", "bmp", "jpg"}) {
        const tResult r =
            Run({"batch", "--format", format, "--preset", preset, "--out", P("out"), a});
        ASSERT_EQ(r.status, 0) << format << r.err;
        const std::string written = P("out/a.") + format;
        EXPECT_EQ(r.out, written + "\n");
        EXPECT_EQ(DecodeBitmapFile(written).Width(), 16) << format;
    }
    const tResult bad = Run({"batch", "--format", "gif", "--preset", preset, "--out", P("out"), a});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("lumenade-cli: --format needs jpg, png, tif, webp, bmp or pfm: gif", 0),
              0u)
        << bad.err;
    EXPECT_EQ(Run({"apply", "--format", "png", a, P("x.png")}).status, 1); // batch only
}

using test::ReportCaptions;

TEST_F(CliTest, TestPresetsWritesEveryResultAndThePageInTreeOrder) {
    // Only .lmx files count, so readme.txt is skipped despite valid contents. The expected order
    // is the original, then the subfolder's Deep, then lower-case cold before Warm, then the page.
    // The output path contains a space and its parent "out" does not exist beforehand.
    const std::string in = MakeBmp("in.bmp");
    fs::create_directories(dir / "presets" / "Sub");
    WriteText("presets/Warm.lmx", "Lumenade FX Preset\r\nNegative,x1\r\n");
    WriteText("presets/cold.lmx", "Lumenade FX Preset\r\nGreyScale,x1\r\n");
    WriteText("presets/Sub/Deep.lmx", "Lumenade FX Preset\r\nDarken,x1\r\n");
    WriteText("presets/readme.txt", "Lumenade FX Preset\r\nNegative,x1\r\n");
    const std::string out = P("out/new folder");

    const tResult r = Run({"test-presets", P("presets"), in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const fs::path o(out);
    EXPECT_EQ(r.out, (o / "original.jpg").string() + "\n" + (o / "Deep.jpg").string() + "\n" +
                         (o / "cold.jpg").string() + "\n" + (o / "Warm.jpg").string() + "\n" +
                         (o / "test.html").string() + "\n");
    for (const char* f : {"original.jpg", "Deep.jpg", "cold.jpg", "Warm.jpg"}) {
        EXPECT_EQ(ReadFileBytes((o / f).string()).substr(0, 3), "\xFF\xD8\xFF") << f;
        EXPECT_EQ(DecodeBitmapFile((o / f).string()).Width(), 16) << f;
    }
    EXPECT_FALSE(fs::exists(o / "readme.jpg"));
    const std::string page = ReadFileBytes((o / "test.html").string());
    // The original's caption carries its size, 16x12; the others are the preset file names without
    // the extension.
    EXPECT_EQ(ReportCaptions(page),
              (std::vector<std::string>{"Original (16x12)", "Deep", "cold", "Warm"}));
    // The page uses CRLF line ends with a fixed opening and closing.
    EXPECT_EQ(page.rfind("<html><head></head><body>\r\n<table border=5>\r\n<tr>\r\n", 0), 0u);
    EXPECT_NE(page.find("<tr><td><img src=\"Warm.jpg\"></td></tr>\r\n"), std::string::npos);
    const std::string end = "</tr>\r\n</table>\r\n</body></html>\r\n";
    EXPECT_EQ(page.substr(page.size() - end.size()), end);
    // The results differ from the original and from each other.
    EXPECT_NE(ReadFileBytes((o / "Warm.jpg").string()),
              ReadFileBytes((o / "original.jpg").string()));
    EXPECT_NE(ReadFileBytes((o / "Warm.jpg").string()), ReadFileBytes((o / "cold.jpg").string()));
}

TEST_F(CliTest, TestPresetsWarnsAboutBadPresetsAndGoesOn) {
    // B lacks the header line and C names the unknown effect Sparkle. Both are reported on stderr
    // in folder order and left out of the images and captions, A and D are still written, and the
    // warnings make the status 2.
    const std::string in = MakeBmp("in.bmp");
    fs::create_directories(dir / "presets");
    WriteText("presets/A.lmx", "Lumenade FX Preset\r\nNegative,x1\r\n");
    const std::string broken = WriteText("presets/B.lmx", "just text\r\n");
    const std::string unknown = WriteText("presets/C.lmx", "Lumenade FX Preset\r\nSparkle,x1\r\n");
    WriteText("presets/D.lmx", "Lumenade FX Preset\r\nGreyScale,x1\r\n");

    const tResult r = Run({"test-presets", P("presets"), in, P("out")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "lumenade-cli: Not a valid lmx: " + broken +
                         "\nlumenade-cli: Error parsing lmx: " + unknown + "\n");
    EXPECT_TRUE(fs::exists(P("out/A.jpg")));
    EXPECT_FALSE(fs::exists(P("out/B.jpg")));
    EXPECT_FALSE(fs::exists(P("out/C.jpg")));
    EXPECT_TRUE(fs::exists(P("out/D.jpg")));
    EXPECT_EQ(ReportCaptions(ReadFileBytes(P("out/test.html"))),
              (std::vector<std::string>{"Original (16x12)", "A", "D"}));
}

TEST_F(CliTest, TestPresetsEscapesNamesInThePage) {
    // The file name holds <, &, double quotes, # and spaces. The caption escapes them as HTML
    // entities, and the img src percent-encodes them (< as %3C, space as %20, & as %26, " as %22,
    // # as %23); a raw "a<b" must appear nowhere in the page.
    const std::string in = MakeBmp("in.bmp");
    fs::create_directories(dir / "presets");
    WriteText("presets/a<b & \"c\" #1.lmx", "Lumenade FX Preset\r\nNegative,x1\r\n");
    const tResult r = Run({"test-presets", P("presets"), in, P("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The image keeps the preset's name; the page shows it as text and links it encoded.
    EXPECT_TRUE(fs::exists(P("out/a<b & \"c\" #1.jpg")));
    const std::string page = ReadFileBytes(P("out/test.html"));
    EXPECT_NE(page.find("<tr><td>a&lt;b &amp; &quot;c&quot; #1</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("<img src=\"a%3Cb%20%26%20%22c%22%20%231.jpg\">"), std::string::npos);
    EXPECT_EQ(page.find("a<b"), std::string::npos);
}

TEST_F(CliTest, TestPresetsMixAndArguments) {
    const std::string in = MakeBmp("in.bmp");
    fs::create_directories(dir / "presets");
    WriteText("presets/N.lmx", "Lumenade FX Preset\r\nNegative,x1\r\n");
    // At 0 percent nothing is applied: the result is the original, byte for byte.
    ASSERT_EQ(Run({"test-presets", "--mix", "0", P("presets"), in, P("zero")}).status, 0);
    EXPECT_EQ(ReadFileBytes(P("zero/N.jpg")), ReadFileBytes(P("zero/original.jpg")));
    // At 50 percent and quality 100 the result differs from the original, and the original itself
    // differs from the zero run because the quality changed its encoding.
    ASSERT_EQ(Run({"test-presets", "--mix", "50", "--quality", "100", P("presets"), in, P("half")})
                  .status,
              0);
    EXPECT_NE(ReadFileBytes(P("half/N.jpg")), ReadFileBytes(P("half/original.jpg")));
    EXPECT_NE(ReadFileBytes(P("half/original.jpg")), ReadFileBytes(P("zero/original.jpg")));

    // A missing output folder and a --seed option are usage errors (exit 1); a preset folder that
    // does not exist is a runtime failure (exit 2) that creates no output folder.
    EXPECT_EQ(Run({"test-presets", P("presets"), in}).status, 1);
    EXPECT_EQ(Run({"test-presets", "--seed", "1", P("presets"), in, P("x")}).status, 1);
    const tResult missing = Run({"test-presets", P("nothing here"), in, P("x")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "lumenade-cli: Not a folder: " + P("nothing here") + "\n");
    EXPECT_FALSE(fs::exists(P("x")));
}
