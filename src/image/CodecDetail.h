// Pieces shared by the codec files and not part of the public codec interface.
#pragma once

#include "Codecs.h"
#include "uBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lmd::codec {

// Throws "<format> image too large (W x H pixels)" beyond kMaxImagePixels or 65535 on a side,
// and "<format> image has no pixels" for a zero side. Call before allocating pixel memory.
void CheckImageSize(const char* format, long long width, long long height);

// A sample of `max` full scale (255 for 8 bits, 65535 for 16) to a byte, rounded to nearest.
inline uint8_t ScaleToByte(uint32_t v, uint32_t max) {
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
}

// Refuses, as CheckImageSize does, a HEIF file whose grid or overlay images declare a canvas
// beyond the limits: the library would allocate it before decoding anything.
void CheckHeifCanvasSizes(const uint8_t* data, size_t size);

// Turns a picture upright: the orientation value (1 ... 8, as EXIF and TIFF store it) says
// where the stored first row and column belong when the picture is viewed.
tBitmap24 Orient(const tBitmap24& src, int orientation);

// A library's message as one line: line breaks and tabs become blanks, runs of blanks one.
std::string OneLine(const std::string& text);

// Writes the whole buffer or throws "<format> write failed: <reason>".
void WriteAll(const char* format, const void* data, size_t size, std::FILE* out);

// Format-specific decoders; the data already carries the format's signature. `info` may be
// null.
tBitmap24 DecodeJpeg(const uint8_t* data, size_t size, tDecodeInfo* info);
tBitmap24 DecodePng(const uint8_t* data, size_t size, tDecodeInfo* info);
tBitmap24 DecodeBmp(const std::string& bytes);
tBitmap24 DecodeTiff(const uint8_t* data, size_t size, tDecodeInfo* info);
tBitmap24 DecodeWebp(const uint8_t* data, size_t size, tDecodeInfo* info);
tBitmap24 DecodeHeif(const uint8_t* data, size_t size, tDecodeInfo* info);
// Decodes a JPEG straight into three float channels; `image` is resized to the picture.
void DecodeJpegImage(const uint8_t* data, size_t size, tChannelImage& image, tDecodeInfo* info);

} // namespace lmd::codec
