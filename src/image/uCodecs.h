// Image file codecs: JPEG (libjpeg-turbo), PNG (libpng), BMP (own), and PFM for exact float
// planes. Readers detect the format from the file's contents, not its name. Every reader fails
// with std::runtime_error carrying a one-line reason (corrupt, truncated, unsupported, too
// large) and never crashes, hangs or exhausts memory on hostile input.
#pragma once

#include "uBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace lmd {

// Images beyond this many pixels (or 65535 pixels on a side) are refused before any pixel
// memory is allocated.
constexpr unsigned long long kMaxImagePixels = 100'000'000ull;

enum class tImageFormat { Unknown, Jpeg, Png, Bmp, Pfm };

tImageFormat DetectImageFormat(const std::string& firstBytes);

// Decodes a JPEG, PNG or BMP file into a 24-bit bitmap. JPEG: baseline, progressive,
// greyscale, CMYK/YCCK; the EXIF orientation is applied. PNG: every colour type and bit
// depth, interlaced; alpha is dropped (pixels keep their stored colour). BMP: 1/4/8/24/32-bit,
// bottom-up and top-down.
tBitmap24 DecodeBitmapFile(const std::filesystem::path& path);
tBitmap24 DecodeBitmapMemory(const std::string& bytes);
// Decodes a JPEG, PNG or BMP file held in memory into `image`, which is resized to three
// channels. The values are those of DecodeBitmapMemory followed by LoadFromBitmap; a JPEG
// goes from the decoder to the planes a strip of rows at a time, with no bitmap in between.
void DecodeImageMemory(const uint8_t* data, size_t size, tChannelImage& image);

// Writers put the whole encoded file to `out`; they throw std::runtime_error on failure.
void EncodeJpeg(const tBitmap24& bitmap, int quality, std::FILE* out);
// The same file as SaveToBitmap followed by the bitmap form, converted a strip of rows at a
// time. Needs at least three channels.
void EncodeJpeg(const tChannelImage& image, int quality, std::FILE* out);
void EncodeBmp(const tBitmap24& bitmap, std::FILE* out);

// Portable Float Map, three channels ("PF"), exact 32-bit floats in and out. The reader
// sizes `image` with three channels.
void ReadPfm(const std::string& bytes, tChannelImage& image);
void WritePfm(const tChannelImage& image, std::FILE* out);

} // namespace lmd
