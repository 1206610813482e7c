/*
 * Checks image dimensions, recognises JPEG, PNG, BMP and PFM by their leading bytes, and hands a
 * memory buffer to the matching decoder. DecodeBitmapFile reads the whole file and goes through
 * DecodeBitmapMemory, which dispatches on DetectImageFormat. DecodeImageMemory sends JPEG data
 * straight to the plane decoder, and every other format through a bitmap that is then loaded into
 * the three-channel image. A PFM header is recognised here only so that it can be refused with its
 * own message.
 */
#include "uCodecs.h"

#include "../foundation/uFiles.h"
#include "uCodecDetail.h"

#include <cstring>
#include <stdexcept>

namespace lmd {

namespace codec {

void CheckImageSize(const char* format, long long width, long long height) {
    if (width <= 0 || height <= 0)
        throw std::runtime_error(std::string(format) + " image has no pixels (" +
                                 std::to_string(width) + " x " + std::to_string(height) + ")");
    // Capping both sides at 65535 keeps the product below 2^32, so the unsigned multiply cannot
    // overflow. For example, 10000 x 10001 passes the side test, but its 100,010,000 pixels exceed
    // kMaxImagePixels and it is refused.
    constexpr long long kMaxSide = 65535;
    if (width > kMaxSide || height > kMaxSide ||
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) >
            kMaxImagePixels)
        throw std::runtime_error(std::string(format) + " image too large (" +
                                 std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels)");
}

} // namespace codec

tImageFormat DetectImageFormat(const std::string& firstBytes) {
    const auto starts = [&](const char* sig, size_t n) {
        return firstBytes.size() >= n && std::memcmp(firstBytes.data(), sig, n) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) return tImageFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return tImageFormat::Png;
    if (starts("BM", 2)) return tImageFormat::Bmp;
    // The third byte must be whitespace. The zero check is needed because strchr also matches the
    // terminating zero of its string.
    if ((starts("PF", 2) || starts("Pf", 2)) && firstBytes.size() >= 3 &&
        std::strchr(" \t\r\n", firstBytes[2]) && firstBytes[2] != '\0')
        return tImageFormat::Pfm;
    return tImageFormat::Unknown;
}

tBitmap24 DecodeBitmapMemory(const std::string& bytes) {
    if (bytes.empty()) throw std::runtime_error("empty image file");
    switch (DetectImageFormat(bytes)) {
    case tImageFormat::Jpeg:
        return codec::DecodeJpeg(bytes);
    case tImageFormat::Png:
        return codec::DecodePng(bytes);
    case tImageFormat::Bmp:
        return codec::DecodeBmp(bytes);
    case tImageFormat::Pfm:
        // Float maps go through ReadPfm so that their values survive unrounded.
        throw std::runtime_error("PFM float map is not a JPEG, PNG or BMP image");
    case tImageFormat::Unknown:
        break;
    }
    throw std::runtime_error("not a JPEG, PNG or BMP image");
}

void DecodeImageMemory(const uint8_t* data, size_t size, tChannelImage& image) {
    static constexpr uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
    if (size >= 3 && std::memcmp(data, kJpeg, 3) == 0) {
        codec::DecodeJpegImage(data, size, image);
        return;
    }
    const tBitmap24 bitmap =
        DecodeBitmapMemory(std::string(reinterpret_cast<const char*>(data), size));
    image.SetSize(bitmap.Width(), bitmap.Height(), 3);
    image.LoadFromBitmap(bitmap);
}

tBitmap24 DecodeBitmapFile(const std::filesystem::path& path) {
    return DecodeBitmapMemory(ReadFileBytes(path));
}

} // namespace lmd
