// Image file codecs: JPEG (libjpeg-turbo), PNG (libpng), TIFF (libtiff), WebP (libwebp),
// HEIF/HEIC/AVIF (libheif, read only), BMP (own), and PFM for exact float planes. Readers detect
// the format from the file's contents, not its name. Every reader fails with std::runtime_error
// carrying a one-line reason (corrupt, truncated, unsupported, too large) and never crashes,
// hangs or exhausts memory on hostile input; the libraries' own messages never reach the
// terminal.
#pragma once

#include "CameraData.h"
#include "uBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace lmd {

// Images beyond this many pixels (or 65535 pixels on a side) are refused before any pixel
// memory is allocated.
constexpr unsigned long long kMaxImagePixels = 100'000'000ull;
// Longer files are refused before they are read: even an uncompressed 100-megapixel picture
// with 16-bit samples and alpha stays below it.
constexpr unsigned long long kMaxImageFileBytes = 2ull << 30;

enum class tImageFormat { Unknown, Jpeg, Png, Bmp, Pfm, Tiff, Webp, Heif };

// From the first bytes of a file; 16 bytes are enough for every format.
tImageFormat DetectImageFormat(const std::string& firstBytes);

// What a reader finds besides the pixels.
struct tDecodeInfo {
    tCameraData Camera;
    // Damage the decoder worked around and the libraries' warnings, one line each.
    std::vector<std::string> Warnings;
};

// Decodes an image file into a 24-bit bitmap. JPEG: baseline, progressive, greyscale,
// CMYK/YCCK; damaged picture data is decoded as far as the library can, with a warning;
// the EXIF orientation is applied. PNG: every colour type and bit depth, interlaced. TIFF: 1 to
// 16 bits, RGB, grey, palette and what else libtiff converts, strips or tiles, the first page;
// its orientation is applied. WebP: lossy and lossless, the first frame of an animation. HEIF:
// the primary image with its own rotation, mirroring and crop. BMP: 1/4/8/16/24/32-bit, RLE4
// and RLE8, bottom-up and top-down. Alpha is dropped everywhere (pixels keep their stored
// colour); deeper samples are rounded to 8 bits (v * 255 / max). With `info`, the camera data
// and the warnings are returned there.
tBitmap24 DecodeBitmapFile(const std::filesystem::path& path, tDecodeInfo* info = nullptr);
tBitmap24 DecodeBitmapMemory(const std::string& bytes, tDecodeInfo* info = nullptr);
// Decodes an image file held in memory into `image`, which is resized to three channels. The
// values are those of DecodeBitmapMemory followed by LoadFromBitmap; a JPEG goes from the
// decoder to the planes a strip of rows at a time, with no bitmap in between.
void DecodeImageMemory(const uint8_t* data, size_t size, tChannelImage& image,
                       tDecodeInfo* info = nullptr);

// Writers put the whole encoded file to `out`; they throw std::runtime_error on failure. The
// camera data, when given, is embedded as it stands (see CameraDataForWriting).
void EncodeJpeg(const tBitmap24& bitmap, int quality, std::FILE* out,
                const tCameraData* camera = nullptr);
// The same file as SaveToBitmap followed by the bitmap form, converted a strip of rows at a
// time. Needs at least three channels.
void EncodeJpeg(const tChannelImage& image, int quality, std::FILE* out,
                const tCameraData* camera = nullptr);
// 8-bit RGB.
void EncodePng(const tBitmap24& bitmap, std::FILE* out, const tCameraData* camera = nullptr);
// 8-bit RGB, deflate.
void EncodeTiff(const tBitmap24& bitmap, std::FILE* out, const tCameraData* camera = nullptr);
// Lossy at the quality (0 ... 100), lossless at 100.
void EncodeWebp(const tBitmap24& bitmap, int quality, std::FILE* out,
                const tCameraData* camera = nullptr);
void EncodeBmp(const tBitmap24& bitmap, std::FILE* out);

// Portable Float Map, three channels ("PF"), exact 32-bit floats in and out. The reader
// sizes `image` with three channels.
void ReadPfm(const std::string& bytes, tChannelImage& image);
void WritePfm(const tChannelImage& image, std::FILE* out);

} // namespace lmd
