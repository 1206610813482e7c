// Pieces shared by the codec files and not part of the public codec interface.
#pragma once

#include "uBitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace lmd::codec {

// Throws "<format> image too large (W x H pixels)" beyond kMaxImagePixels or 65535 on a side,
// and "<format> image has no pixels" for a zero side. Call before allocating pixel memory.
void CheckImageSize(const char* format, long long width, long long height);

// Format-specific decoders; `bytes` already carries the format's signature.
tBitmap24 DecodeJpeg(const std::string& bytes);
tBitmap24 DecodePng(const std::string& bytes);
tBitmap24 DecodeBmp(const std::string& bytes);
// Decodes a JPEG straight into three float channels; `image` is resized to the picture.
void DecodeJpegImage(const uint8_t* data, size_t size, tChannelImage& image);

} // namespace lmd::codec
