// PNG through libpng. libpng reports errors through a callback that must not return; we leave
// with longjmp, so the functions that call setjmp hold nothing with a destructor and all memory
// that outlives them belongs to the caller.
#include "Codecs.h"

#include "CodecDetail.h"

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

// Warnings concern metadata (colour profiles, text, timestamps): a chunk the library does not
// accept is left out.
void OnPngWarning(png_structp, png_const_charp) {}

constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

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
    return true;
}

// The chunks after the image data may carry camera data. A file cut off or damaged after its
// last pixel is still a complete picture: then only what was read before counts.
bool ReadEnd(tPngReader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_end(r.png, r.info);
    return true;
}

void TakeCameraData(tPngReader& r, tCameraData& camera) {
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(r.png, r.info, &exifSize, &exif) && exif && exifSize > 0)
        camera.Exif = WithoutExifPrefix(std::string(reinterpret_cast<const char*>(exif), exifSize));
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &profileSize) && profile &&
        profileSize > 0)
        camera.Icc.assign(reinterpret_cast<const char*>(profile), profileSize);
    png_textp text = nullptr;
    int count = 0;
    if (png_get_text(r.png, r.info, &text, &count) > 0)
        for (int i = 0; i < count; ++i)
            if (text[i].key && std::strcmp(text[i].key, kXmpKeyword) == 0 && text[i].text) {
                const size_t n = text[i].compression >= PNG_ITXT_COMPRESSION_NONE
                                     ? text[i].itxt_length
                                     : text[i].text_length;
                camera.Xmp.assign(text[i].text, n);
                break;
            }
}

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

namespace codec {

tBitmap24 DecodePng(const uint8_t* data, size_t size, tDecodeInfo* info) {
    // The header chunk comes first in every valid file: refuse oversized pictures before
    // libpng sets up anything.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0)
        CheckImageSize("PNG", BigEndian32(data + 16), BigEndian32(data + 20));

    tPngReader r;
    r.data = data;
    r.size = size;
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
    if (info) {
        ReadEnd(r);
        TakeCameraData(r, info->Camera);
    }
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

namespace {

struct tPngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};
    ~tPngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void OnPngWriteError(png_structp png, png_const_charp message) {
    auto* w = static_cast<tPngWriter*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

bool WritePng(tPngWriter& w, const tBitmap24* bitmap, const tCameraData* camera, std::FILE* out,
              png_textp xmp) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_init_io(w.png, out);
    // A colour profile libpng finds fault with is left out rather than failing the save.
    png_set_benign_errors(w.png, 1);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(bitmap->Width()),
                 static_cast<png_uint_32>(bitmap->Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (camera && !camera->Icc.empty())
        png_set_iCCP(w.png, w.info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(camera->Icc.data()),
                     static_cast<png_uint_32>(camera->Icc.size()));
    if (camera && !camera->Exif.empty())
        png_set_eXIf_1(w.png, w.info, static_cast<png_uint_32>(camera->Exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(camera->Exif.data())));
    if (xmp) png_set_text(w.png, w.info, xmp, 1);
    png_write_info(w.png, w.info);
    png_set_bgr(w.png);
    for (int y = 0; y < bitmap->Height(); ++y)
        // libpng takes non-const rows but only reads them.
        png_write_row(w.png, const_cast<png_bytep>(bitmap->Row(y)));
    png_write_end(w.png, w.info);
    return true;
}

} // namespace

void EncodePng(const tBitmap24& bitmap, std::FILE* out, const tCameraData* camera) {
    if (!out) throw std::runtime_error("PNG write failed: no output file");
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
        throw std::runtime_error("cannot write an empty image as PNG");
    tPngWriter w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, OnPngWriteError, OnPngWarning);
    if (!w.png) throw std::runtime_error("PNG encoder could not be created");
    w.info = png_create_info_struct(w.png);
    if (!w.info) throw std::runtime_error("PNG encoder could not be created");
    png_text xmp{};
    std::string key = kXmpKeyword, empty;
    if (camera && !camera->Xmp.empty()) {
        xmp.compression = PNG_ITXT_COMPRESSION_NONE;
        xmp.key = key.data();
        xmp.text = const_cast<char*>(camera->Xmp.c_str());
        xmp.itxt_length = camera->Xmp.size();
        xmp.lang = empty.data();
        xmp.lang_key = empty.data();
    }
    if (!WritePng(w, &bitmap, camera, out, camera && !camera->Xmp.empty() ? &xmp : nullptr))
        throw std::runtime_error(std::string("PNG write failed: ") + w.message);
    if (std::fflush(out) != 0 || std::ferror(out))
        throw std::runtime_error("PNG write failed: the file could not be written");
}

} // namespace lmd
