// PNG decoding through libpng. libpng reports errors through a callback that must not return;
// we leave with longjmp, so the functions that call setjmp hold nothing with a destructor and
// all memory that outlives them belongs to the caller.
#include "uCodecs.h"

#include "uCodecDetail.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>

namespace lmd {

namespace {

// Ancillary chunks are never needed for the pixels; a crafted compressed text or profile
// chunk must not be able to claim much memory.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
constexpr png_uint_32 kMaxChunkCount = 1000;

struct tPngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool truncated = false;
    bool paletted = false;
    int colors = 0;
    uint8_t palette[256 * 3] = {}; // blue, green, red
    char message[256] = {};
    ~tPngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* r = static_cast<tPngReader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// Warnings concern metadata we ignore (colour profiles, text, timestamps).
void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* r = static_cast<tPngReader*>(png_get_io_ptr(png));
    if (count > r->size - r->pos) {
        r->truncated = true;
        png_error(png, "truncated PNG data");
    }
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

std::runtime_error DecodeError(const tPngReader& r) {
    if (r.truncated) return std::runtime_error("truncated PNG data");
    return std::runtime_error(std::string("invalid PNG data: ") + r.message);
}

// Reads the chunks before the image data and sets up the conversion of every colour type
// and depth to 8-bit blue, green, red. Palette images are read as one index byte per pixel
// and looked up by us, so that an index beyond the palette is noticed.
bool ReadInfo(tPngReader& r, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_user_limits(r.png, 65535, 65535);
    png_set_chunk_cache_max(r.png, kMaxChunkCount);
    png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_read_fn(r.png, &r, ReadFromMemory);
    png_read_info(r.png, r.info);

    int depth = 0, colorType = 0;
    png_get_IHDR(r.png, r.info, width, height, &depth, &colorType, nullptr, nullptr, nullptr);
    r.paletted = colorType == PNG_COLOR_TYPE_PALETTE;
    // Alpha, from an alpha channel or a tRNS chunk, is dropped: every pixel keeps its stored
    // colour, transparent ones included. tRNS is simply never applied.
    if (r.paletted) {
        png_colorp palette = nullptr;
        int colors = 0;
        if (png_get_PLTE(r.png, r.info, &palette, &colors) == 0 || colors <= 0)
            png_error(r.png, "missing palette");
        r.colors = std::min(colors, 256);
        for (int i = 0; i < r.colors; ++i) {
            r.palette[3 * i] = palette[i].blue;
            r.palette[3 * i + 1] = palette[i].green;
            r.palette[3 * i + 2] = palette[i].red;
        }
        png_set_packing(r.png);
    } else {
        if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && depth < 8)
            png_set_expand_gray_1_2_4_to_8(r.png);
        if (depth == 16) png_set_scale_16(r.png);
        if ((colorType & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(r.png);
        if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r.png);
        png_set_bgr(r.png);
    }
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const int channels = r.paletted ? 1 : 3;
    if (png_get_channels(r.png, r.info) != channels || png_get_bit_depth(r.png, r.info) != 8 ||
        png_get_rowbytes(r.png, r.info) != static_cast<size_t>(*width) * channels)
        png_error(r.png, "unsupported pixel layout");
    return true;
}

bool ReadRows(tPngReader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    // The chunks after the image data carry nothing we use; a file cut off after its last
    // pixel is still a complete picture.
    return true;
}

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

namespace codec {

tBitmap24 DecodePng(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The header chunk comes first in every valid file: refuse oversized pictures before
    // libpng sets up anything.
    if (bytes.size() >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0)
        CheckImageSize("PNG", BigEndian32(data + 16), BigEndian32(data + 20));

    tPngReader r;
    r.data = data;
    r.size = bytes.size();
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnPngError, OnPngWarning);
    if (!r.png) throw std::runtime_error("PNG decoder could not be created");
    r.info = png_create_info_struct(r.png);
    if (!r.info) throw std::runtime_error("PNG decoder could not be created");

    png_uint_32 width = 0, height = 0;
    if (!ReadInfo(r, &width, &height)) throw DecodeError(r);
    CheckImageSize("PNG", width, height);

    tBitmap24 bitmap(static_cast<int>(width), static_cast<int>(height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = bitmap.Row(static_cast<int>(y));
    if (!ReadRows(r, rows.data())) throw DecodeError(r);
    if (r.paletted) {
        // Each row holds one index per pixel at its start; widen it from the right so that
        // no index is overwritten before it is read.
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = rows[y];
            for (png_uint_32 x = width; x-- > 0;) {
                const unsigned index = row[x];
                if (static_cast<int>(index) >= r.colors)
                    throw std::runtime_error("PNG palette index out of range");
                std::memcpy(row + 3 * static_cast<size_t>(x), r.palette + 3 * index, 3);
            }
        }
    }
    return bitmap;
}

} // namespace codec

} // namespace lmd
