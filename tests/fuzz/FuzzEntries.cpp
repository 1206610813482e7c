/*
 * Fuzz entries that feed raw bytes to the line parser, the preset reader, the image decoders, the
 * camera-data rewriter and the effect runner, and check properties of what comes out. A failed
 * property prints its text and aborts, so the fuzzer keeps the input. A runtime_error from a
 * decoder counts as a proper refusal. RunTarget picks the entry by name and sends every name other
 * than invocation, preset, runner and exif to FuzzDecoder as a format kind.
 */
#include "FuzzEntries.h"
#include "engine/Invocation.h"

#include "effects/RegisterAll.h"
#include "engine/Preset.h"
#include "engine/Stock.h"
#include "engine/uEffect.h"
#include "engine/uImage.h"
#include "foundation/Random.h"
#include "image/CameraData.h"
#include "image/Codecs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace lmd::fuzz {

namespace {

// Aborting rather than throwing keeps the catch blocks around the decoders from swallowing a
// failed property.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// The size constructor keeps embedded NUL bytes, which a C-string copy would cut off.
std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Whether `text` stands at `pos` of `bytes` (false where the bytes end before it).
bool HasAt(const std::string& bytes, size_t pos, const std::string& text) {
    // The size test comes first: compare throws out_of_range when pos lies past the end.
    return bytes.size() >= pos + text.size() && bytes.compare(pos, text.size(), text) == 0;
}

} // namespace

void FuzzInvocation(const uint8_t* data, size_t size) {
    RegisterAllEffects();
    const std::string line = Bytes(data, size);
    auto effect = ParseInvocation(line);
    // Bytes that don't parse as a line have nothing to check.
    if (!effect) return;
    // Text arguments are printed unquoted, so one with a comma, a blank or control character,
    // or a leading quote does not read back as the same value; that is the line format.
    for (const tEffectParam& p : effect->Params)
        if (p.Kind == pkString && ((!p.StrValue.empty() && p.StrValue[0] == '"') ||
                                   std::any_of(p.StrValue.begin(), p.StrValue.end(), [](char c) {
                                       return c == ',' || (static_cast<unsigned char>(c) <= 32);
                                   })))
            return;
    const std::string text = InvocationText(*effect);
    auto again = ParseInvocation(text);
    // Check aborts on failure, so the dereferences below only run with a reparsed line.
    Check(again != nullptr, "a printed line parses");
    Check(again->Name == effect->Name && again->RepeatCount == effect->RepeatCount,
          "name and repeat count survive printing");
    Check(again->Params.size() == effect->Params.size(), "argument count survives printing");
    for (size_t i = 0; i < effect->Params.size(); ++i) {
        const tEffectParam& a = effect->Params[i];
        const tEffectParam& b = again->Params[i];
        Check(a.Kind == b.Kind, "argument kinds survive printing");
        // Integers must match exactly. Text arguments are compared by kind only.
        if (a.Kind == pkInteger) Check(a.IntValue == b.IntValue, "integers survive printing");
        if (a.Kind == pkReal) {
            // Reals come back rounded to 15 significant digits, and print the same again.
            Check(FormatReal(a.RealValue) == FormatReal(b.RealValue), "reals print stably");
        }
    }
    // Printing the reparsed line must give the same text, so one round of printing already gives a
    // fixed form.
    Check(InvocationText(*again) == text, "printing is stable");
}

void FuzzPreset(const uint8_t* data, size_t size) {
    RegisterAllEffects();
    tPresetFile preset;
    const int result = preset.LoadFromBytes(Bytes(data, size));
    // The code must lie between prNotPreset and prOk, and when the magic first line is missing no
    // lines may be loaded.
    Check(result >= prNotPreset && result <= prOk, "a result code");
    if (result == prNotPreset) Check(preset.Lines.Count() == 0, "no lines without the magic line");
}

void FuzzDecoder(const std::string& kind, const uint8_t* data, size_t size) {
    std::string bytes = Bytes(data, size);
    // Give the decoder the signature of its format so that it is really exercised.
    if (kind == "jpeg" && (bytes.size() < 3 || bytes.compare(0, 2, "\xFF\xD8") != 0))
        bytes.insert(0, "\xFF\xD8\xFF");
    if (kind == "png" && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        bytes.insert(0, "\x89PNG\r\n\x1a\n");
    if (kind == "bmp" && bytes.compare(0, 2, "BM") != 0) bytes.insert(0, "BM");
    if (kind == "pfm" && bytes.compare(0, 2, "PF") != 0 && bytes.compare(0, 2, "Pf") != 0)
        bytes.insert(0, "PF");
    if (kind == "tiff" && !HasAt(bytes, 0, std::string("II*\0", 4)) &&
        !HasAt(bytes, 0, std::string("MM\0*", 4)))
        bytes.insert(0, std::string("II*\0", 4));
    // The RIFF size field counts the bytes after its first 8. After 12 header bytes are inserted,
    // that is the old size + 4, written low byte first: 100 input bytes give n = 104 in a 112-byte
    // file.
    if (kind == "webp" && !(HasAt(bytes, 0, "RIFF") && HasAt(bytes, 8, "WEBP"))) {
        const uint32_t n = static_cast<uint32_t>(bytes.size() + 4);
        bytes.insert(0, std::string("RIFF") + char(n) + char(n >> 8) + char(n >> 16) +
                            char(n >> 24) + "WEBP");
    }
    // Without "ftyp" at bytes 4 to 7, a 24-byte ftyp box is put in front.
    if (kind == "heif" && !HasAt(bytes, 4, "ftyp"))
        bytes.insert(0, std::string("\0\0\0\x18"
                                    "ftypheic\0\0\0\0mif1heic",
                                    24));
    try {
        if (kind == "pfm") {
            tChannelImage image;
            ReadPfm(bytes, image);
            Check(image.ChannelCount() == 3, "a PFM reads as three channels");
            // Width times height is worked in unsigned long long, so the product can't overflow
            // int before it meets the limit.
            Check(static_cast<unsigned long long>(image.Width()) * image.Height() <=
                      kMaxImagePixels,
                  "the pixel limit holds");
        } else {
            // The loader's path straight into planes must accept and refuse the same files as
            // the bitmap path, and give the same values.
            tChannelImage planes;
            tDecodeInfo planesInfo, bitmapInfo;
            bool planesRead = true;
            // A refusal on the planes path is only noted. It is judged once the bitmap path has
            // answered the same bytes.
            try {
                DecodeImageMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  planes, &planesInfo);
            } catch (const std::runtime_error&) {
                planesRead = false;
            }
            tBitmap24 bitmap;
            try {
                bitmap = DecodeBitmapMemory(bytes, &bitmapInfo);
            } catch (const std::runtime_error&) {
                Check(!planesRead, "both paths refuse the file");
                // Both paths refused: the rethrow ends this input at the outer catch, which
                // accepts it.
                throw;
            }
            Check(planesRead, "both paths read the file");
            // Camera blocks and warnings found must be equal on both paths, byte for byte and in
            // order.
            Check(planesInfo.Camera.Exif == bitmapInfo.Camera.Exif &&
                      planesInfo.Camera.Xmp == bitmapInfo.Camera.Xmp &&
                      planesInfo.Camera.Icc == bitmapInfo.Camera.Icc &&
                      planesInfo.Warnings == bitmapInfo.Warnings,
                  "both paths find the same camera data and damage");
            for (const std::string& w : bitmapInfo.Warnings)
                Check(!w.empty() && w.find('\n') == std::string::npos, "warnings are single lines");
            // What a save would write of the camera data found.
            CameraDataForWriting(bitmapInfo.Camera, bitmap.Width(), bitmap.Height(), true);
            Check(bitmap.Width() > 0 && bitmap.Height() > 0, "a decoded image has pixels");
            Check(static_cast<unsigned long long>(bitmap.Width()) * bitmap.Height() <=
                      kMaxImagePixels,
                  "the pixel limit holds");
            // The bitmap is converted into planes, and memcmp then asks for the same bits in every
            // channel, not just near values.
            tChannelImage expected(bitmap.Width(), bitmap.Height(), 3);
            expected.LoadFromBitmap(bitmap);
            bool same = planes.ChannelCount() == 3 && planes.Width() == bitmap.Width() &&
                        planes.Height() == bitmap.Height();
            // same && stops at the first channel that differs.
            for (int c = 1; same && c <= 3; ++c)
                same = std::memcmp(planes.Channel(c), expected.Channel(c),
                                   planes.PixelCount() * sizeof(float)) == 0;
            Check(same, "the planes are those of the bitmap");
        }
    } catch (const std::runtime_error&) {
        // Refused with a message: what a bad file must give.
    }
}

void FuzzCameraData(const uint8_t* data, size_t size) {
    // An empty input has no mode byte.
    if (size < 1) return;
    // Byte 0 picks the role of the rest and the size of the picture it is written with.
    const uint8_t mode = data[0];
    const std::string rest = Bytes(data + 1, size - 1);
    // The top six bits of the mode scale the size: modes 0 to 3 give 1 × 1, mode 4 gives 998 ×
    // 332, and mode 255 gives 62812 × 20854.
    const int width = 1 + (mode >> 2) * 997, height = 1 + (mode >> 2) * 331;
    tCameraData source;
    // The low two bits pick the role of the rest: 0 raw EXIF, 1 EXIF after a little-endian TIFF
    // header, 2 XMP, 3 a TIFF file that ExifFromTiffFile reads.
    switch (mode & 3) {
    case 0:
        source.Exif = rest;
        break;
    case 1:
        source.Exif = std::string("II*\0", 4) + rest;
        break;
    case 2:
        source.Xmp = rest;
        break;
    default:
        source.Exif = ExifFromTiffFile(data + 1, size - 1);
        break;
    }
    std::vector<std::string> notes;
    const tCameraData out = CameraDataForWriting(source, width, height, true, &notes);
    // A rewritten EXIF block must start with one of the two TIFF byte-order headers and report
    // orientation 1.
    if (!out.Exif.empty()) {
        Check(out.Exif.compare(0, 4, std::string("II*\0", 4)) == 0 ||
                  out.Exif.compare(0, 4, std::string("MM\0*", 4)) == 0,
              "a rewritten EXIF block is a TIFF structure");
        Check(ExifOrientation(reinterpret_cast<const uint8_t*>(out.Exif.data()), out.Exif.size()) ==
                  1,
              "a rewritten EXIF block never turns the picture");
    }
    for (const std::string& n : notes)
        Check(n.find('\n') == std::string::npos, "notes are single lines");
    // With the fourth argument false, no EXIF or XMP may remain.
    const tCameraData stripped = CameraDataForWriting(source, width, height, false);
    Check(stripped.Exif.empty() && stripped.Xmp.empty(), "stripping leaves no EXIF or XMP");
}

void FuzzRunner(const uint8_t* data, size_t size) {
    RegisterAllEffects();
    // Fewer than 4 bytes lack the size and generator state.
    if (size < 4) return;
    // Bytes 0-1: the image size (1 ... 16 each); byte 2-3: the generator state; then pixel
    // values for a few pixels; the rest are lines separated by newlines.
    const int w = 1 + data[0] % 16;
    const int h = 1 + data[1] % 16;
    // Bytes 2 and 3 form a 16-bit state, low byte first, so random effects repeat for the same
    // input.
    SetRandomState(static_cast<uint32_t>(data[2]) | (static_cast<uint32_t>(data[3]) << 8));
    size_t pos = 4;
    auto image = std::make_unique<tChannelImage>(w, h, 3);
    for (int c = 1; c <= 3; ++c)
        for (size_t i = 0; i < image->PixelCount(); ++i) {
            // A byte is taken from data[pos] while pos lies inside the input. Otherwise it is made
            // from the pixel index and channel, cut to 8 bits.
            const uint8_t b = pos < size ? data[pos] : static_cast<uint8_t>(i * 37 + c);
            // Byte 0 gives -0.2, byte 192 gives 1.0 and byte 255 gives 223 / 160 = 1.39375.
            image->Channel(c)[i] = (static_cast<int>(b) - 32) / 160.0f; // a little outside 0 ... 1
        }
    // The lines start 8 bytes after the header, or at the end when the input is shorter. The min
    // keeps rest from starting past the end.
    pos = std::min(size, pos + 8);
    ClearStock();
    tWorkImage work;
    work.SetImage(std::move(image));
    const std::string rest = Bytes(data + pos, size - pos);
    size_t start = 0;
    int lines = 0;
    // start <= size lets a last line without a newline, or an empty one, be tried. Lines that
    // don't parse don't count toward the 8. For "a\nb" the segments are "a" and then "b", after
    // which start is 4 and the loop ends.
    while (start <= rest.size() && lines < 8) {
        size_t end = rest.find('\n', start);
        if (end == std::string::npos) end = rest.size();
        auto effect = ParseInvocation(std::string_view(rest).substr(start, end - start));
        start = end + 1;
        if (!effect) continue;
        ++lines;
        // Bounded repeats keep one input fast; every count below still runs as written.
        if (effect->RepeatCount > 3) effect->RepeatCount = 3;
        // Apply takes the parsed invocation as it is, without parsing text again.
        work.Apply(*effect);
        const tChannelImage& img = *work.Image();
        // The size must stay w × h and every value must stay within 100 in size after each line.
        Check(img.Width() == w && img.Height() == h, "effects keep the image size");
        for (int c = 1; c <= img.ChannelCount(); ++c)
            for (size_t i = 0; i < img.PixelCount(); ++i)
                Check(!(std::fabs(img.Channel(c)[i]) > 100.0f), "the runner limits every value");
    }
    // Clearing the stock keeps entries saved by these lines from reaching the next input.
    ClearStock();
}

std::vector<std::string> TargetNames() {
    return {"invocation", "preset", "jpeg", "png",  "bmp",   "pfm",
            "tiff",       "webp",   "heif", "exif", "runner"};
}

// Every unmatched name goes to FuzzDecoder, which treats it as the format kind.
void RunTarget(const std::string& name, const uint8_t* data, size_t size) {
    if (name == "invocation")
        FuzzInvocation(data, size);
    else if (name == "preset")
        FuzzPreset(data, size);
    else if (name == "runner")
        FuzzRunner(data, size);
    else if (name == "exif")
        FuzzCameraData(data, size);
    else
        FuzzDecoder(name, data, size);
}

} // namespace lmd::fuzz
