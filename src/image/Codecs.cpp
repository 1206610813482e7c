/*
 * Detects an image's format from its leading bytes and hands the bytes to the matching decoder in
 * the codec namespace, and holds the helpers those decoders share for size limits, error messages
 * and output. DecodeBitmap is the one dispatch point: the memory and file entry points both feed
 * it, and a file is first read with the kMaxImageFileBytes cap. DecodeImageMemory takes its own
 * path for JPEG, straight into channel planes; every other format is decoded to a bitmap and then
 * loaded into three channels.
 */
#include "Codecs.h"

#include "../foundation/Files.h"
#include "CodecDetail.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace lmd {

namespace codec {

// Rejects an empty or negative size, a side over 65535, or more than kMaxImagePixels pixels in
// all. The sides are checked first, so the unsigned product is at most 65535 squared and cannot
// overflow. For example, 20000 x 6000 passes the side test, but its 120,000,000 pixels exceed the
// total.
void CheckImageSize(const char* format, long long width, long long height) {
    if (width <= 0 || height <= 0)
        throw std::runtime_error(std::string(format) + " image has no pixels (" +
                                 std::to_string(width) + " x " + std::to_string(height) + ")");
    constexpr long long kMaxSide = 65535;
    if (width > kMaxSide || height > kMaxSide ||
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) >
            kMaxImagePixels)
        throw std::runtime_error(std::string(format) + " image too large (" +
                                 std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels)");
}

// Turns text into one line: each run of newlines, returns, tabs and spaces becomes a single space,
// and leading and trailing blanks go. For example, "  a\r\n\tb  " becomes "a b".
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        // A blank at the start, or right after a space already written, is dropped, so a run adds
        // at most one space.
        if (blank && (line.empty() || line.back() == ' ')) continue;
        line += blank ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Throws if there is no stream, if fewer than size bytes are written, or if the flush fails. The
// flush surfaces buffered write errors here, not later. With size 0 nothing is written, but the
// stream is still flushed.
void WriteAll(const char* format, const void* data, size_t size, std::FILE* out) {
    if (!out) throw std::runtime_error(std::string(format) + " write failed: no output file");
    if ((size && std::fwrite(data, 1, size, out) != size) || std::fflush(out) != 0)
        throw std::runtime_error(std::string(format) + " write failed: " + std::strerror(errno));
}

} // namespace codec

namespace {

// The brands of the HEIF family that libheif reads: HEVC stills and sequences, AVIF, and the
// generic image brands that such files often give as their major brand.
bool IsHeifBrand(const char* brand) {
    // Compares exactly four bytes; the caller has already checked that the data holds 12 bytes, so
    // offsets 8 to 11 exist.
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                          "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    for (const char* b : kBrands)
        if (std::memcmp(brand, b, 4) == 0) return true;
    return false;
}

} // namespace

// Each signature test checks the length first, so input shorter than a signature just fails to
// match; empty input gives Unknown.
tImageFormat DetectImageFormat(const std::string& firstBytes) {
    const auto starts = [&](const char* sig, size_t n) {
        return firstBytes.size() >= n && std::memcmp(firstBytes.data(), sig, n) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) return tImageFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return tImageFormat::Png;
    if (starts("BM", 2)) return tImageFormat::Bmp;
    // strchr would also match the string's terminating NUL, so a NUL third byte is excluded
    // explicitly.
    if ((starts("PF", 2) || starts("Pf", 2)) && firstBytes.size() >= 3 &&
        std::strchr(" \t\r\n", firstBytes[2]) && firstBytes[2] != '\0')
        return tImageFormat::Pfm;
    // Classic and big TIFF, both byte orders.
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return tImageFormat::Tiff;
    if (starts("RIFF", 4) && firstBytes.size() >= 12 &&
        std::memcmp(firstBytes.data() + 8, "WEBP", 4) == 0)
        return tImageFormat::Webp;
    // In an ISO base media file, the first box is 'ftyp' at offset 4, and its major brand follows
    // at offset 8.
    if (firstBytes.size() >= 12 && std::memcmp(firstBytes.data() + 4, "ftyp", 4) == 0 &&
        IsHeifBrand(firstBytes.data() + 8))
        return tImageFormat::Heif;
    return tImageFormat::Unknown;
}

namespace {

// At most 16 bytes are passed to detection, which is enough for every signature; empty data is
// refused before detection.
tBitmap24 DecodeBitmap(const uint8_t* data, size_t size, tDecodeInfo* info) {
    if (size == 0) throw std::runtime_error("empty image file");
    const std::string head(reinterpret_cast<const char*>(data), std::min<size_t>(size, 16));
    switch (DetectImageFormat(head)) {
    case tImageFormat::Jpeg:
        return codec::DecodeJpeg(data, size, info);
    case tImageFormat::Png:
        return codec::DecodePng(data, size, info);
    case tImageFormat::Bmp:
        return codec::DecodeBmp(std::string(reinterpret_cast<const char*>(data), size));
    case tImageFormat::Tiff:
        return codec::DecodeTiff(data, size, info);
    case tImageFormat::Webp:
        return codec::DecodeWebp(data, size, info);
    case tImageFormat::Heif:
        return codec::DecodeHeif(data, size, info);
    case tImageFormat::Pfm:
        // Float maps go through ReadPfm so that their values survive unrounded.
        throw std::runtime_error("PFM float map is not a bitmap image");
    case tImageFormat::Unknown:
        break;
    }
    // Unknown leaves the switch and ends up at this throw.
    throw std::runtime_error("not a JPEG, PNG, BMP, TIFF, WebP or HEIF image");
}

} // namespace

tBitmap24 DecodeBitmapMemory(const std::string& bytes, tDecodeInfo* info) {
    return DecodeBitmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info);
}

// The JPEG test repeats the signature DetectImageFormat uses, so JPEG skips the intermediate
// bitmap. Data shorter than three bytes fails this test and is refused in DecodeBitmap.
void DecodeImageMemory(const uint8_t* data, size_t size, tChannelImage& image, tDecodeInfo* info) {
    static constexpr uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
    if (size >= 3 && std::memcmp(data, kJpeg, 3) == 0) {
        codec::DecodeJpegImage(data, size, image, info);
        return;
    }
    // Other formats are decoded to a bitmap, and the image is then sized to three channels before
    // the pixels are loaded.
    const tBitmap24 bitmap = DecodeBitmap(data, size, info);
    image.SetSize(bitmap.Width(), bitmap.Height(), 3);
    image.LoadFromBitmap(bitmap);
}

tBitmap24 DecodeBitmapFile(const std::filesystem::path& path, tDecodeInfo* info) {
    const tFileBytes file = ReadRegularFile(path, kMaxImageFileBytes);
    return DecodeBitmap(file.Data.get(), file.Size, info);
}

} // namespace lmd
