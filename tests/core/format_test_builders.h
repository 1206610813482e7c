// Builders for the TIFF, WebP and HEIF tests: small files made on the spot with libtiff,
// libwebp and libheif, so that each test states exactly which variant it feeds the readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace lmd::testing {

// Reads the file in 64 KiB chunks until fread returns 0. A file that cannot be opened gives the
// same empty string as an empty file.
inline std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

// ---- TIFF ---------------------------------------------------------------------------------

struct tTiffSpec {
    // Both sizes are in pixels. The height must be nonzero, because WriteTiffPage divides the data
    // size by it to find the row length.
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;
    uint16_t samples = 3;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t orientation = 0; // 0: no tag
    // This is the number of extra samples, each written with the kind in extraKind. TIFF counts
    // them inside samples, so RGBA is samples 4 with extraSamples 1.
    uint16_t extraSamples = 0;
    uint16_t extraKind = EXTRASAMPLE_UNASSALPHA;
    uint32_t tileWidth = 0; // 0: strips
    uint32_t tileLength = 0;
    uint32_t rowsPerStrip = 0;      // 0: libtiff's choice
    std::vector<uint16_t> colormap; // all reds, then greens, then blues
    std::string icc, xmp;
    // The scanlines as libtiff takes them (16-bit samples in this machine's order), plane by
    // plane for separate planes.
    std::string data;
    // MakeTiff writes this page with the same spec and every data byte complemented, so an 8-bit
    // value v becomes 255 - v.
    bool secondPage = false; // a second page of inverted bytes follows
};

// Packs the samples of one row: bytes, native 16-bit words, or fields from the most
// significant bit on, each row padded to whole bytes.
inline std::string PackTiffRow(const std::vector<uint32_t>& samples, int bits) {
    std::string row;
    // Each 8-bit sample is cut to its low byte.
    if (bits == 8) {
        for (uint32_t s : samples) row += char(s);
        return row;
    }
    if (bits == 16) {
        for (uint32_t s : samples) {
            // Each 16-bit sample is copied in host byte order, which is the order libtiff expects
            // in scanline buffers.
            const uint16_t v = static_cast<uint16_t>(s);
            row.append(reinterpret_cast<const char*>(&v), 2);
        }
        return row;
    }
    // For other widths, bits gather in acc and the top byte is emitted whenever 8 or more are
    // pending. With bits 4 and samples {1,2,3}, the row is 0x12 then 0x30. Samples are not masked,
    // so each must fit in bits or it spills into the field before it.
    uint64_t acc = 0;
    int used = 0;
    for (uint32_t s : samples) {
        acc = (acc << bits) | s;
        used += bits;
        while (used >= 8) row += char((acc >> (used - 8)) & 0xFF), used -= 8;
    }
    // The last partial byte is shifted up, so its unused low bits are zero.
    if (used) row += char((acc << (8 - used)) & 0xFF);
    return row;
}

// Sets the tags for one page from the spec, writes data as tiles or strips, and then closes the
// directory so that a second call starts a new page. The layout always comes from s, while the
// bytes come from data, which lets MakeTiff pass an inverted copy.
inline void WriteTiffPage(TIFF* t, const tTiffSpec& s, const std::string& data) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    // With JPEG the quality is 95. For YCbCr, JPEGCOLORMODE_RGB makes libtiff convert RGB
    // scanlines itself, so data stays RGB.
    if (s.compression == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
        if (s.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (s.orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
    if (s.extraSamples) {
        // Every extra sample gets the same kind.
        std::vector<uint16_t> kinds(s.extraSamples, s.extraKind);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, s.extraSamples, kinds.data());
    }
    if (!s.colormap.empty()) {
        // The colormap vector is split into three equal thirds. For 2-bit samples that is 12
        // values, giving 4 reds, 4 greens and 4 blues.
        const size_t n = s.colormap.size() / 3;
        TIFFSetField(t, TIFFTAG_COLORMAP, s.colormap.data(), s.colormap.data() + n,
                     s.colormap.data() + 2 * n);
    }
    if (!s.icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(s.icc.size()), s.icc.data());
    if (!s.xmp.empty())
        TIFFSetField(t, TIFFTAG_XMLPACKET, static_cast<uint32_t>(s.xmp.size()), s.xmp.data());
    const unsigned planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
    const size_t line = s.data.size() / (size_t(s.height) * planes);
    if (s.tileWidth) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tileWidth);
        TIFFSetField(t, TIFFTAG_TILELENGTH, s.tileLength);
        // This is the number of samples of one pixel held in a single plane.
        const size_t perPixel = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.samples;
        // The bytes in one tile row, rounded up. A tile 16 wide with 3 samples of 8 bits gives 48.
        const size_t tileRow = (size_t(s.tileWidth) * perPixel * s.bits + 7) / 8;
        std::vector<uint8_t> tile(tileRow * s.tileLength);
        for (unsigned p = 0; p < planes; ++p)
            for (uint32_t ty = 0; ty < s.height; ty += s.tileLength)
                for (uint32_t tx = 0; tx < s.width; tx += s.tileWidth) {
                    // The buffer is zeroed for each tile, so the parts of edge tiles beyond the
                    // image stay zero.
                    std::fill(tile.begin(), tile.end(), 0);
                    // Only whole bytes are copied, so tiles start on byte boundaries here.
                    const size_t skip = size_t(tx) * perPixel * s.bits / 8;
                    // Rows stop at the image height, so the bottom tiles keep zero rows.
                    for (uint32_t r = 0; r < s.tileLength && ty + r < s.height; ++r) {
                        const size_t at = (size_t(p) * s.height + ty + r) * line + skip;
                        // The copy is clamped at the right edge. With width 20 of 8-bit RGB, line
                        // is 60, and the second 16-wide tile copies min(48, 12) = 12 bytes.
                        const size_t n = std::min(tileRow, line - skip);
                        std::memcpy(tile.data() + r * tileRow, data.data() + at, n);
                    }
                    // The last argument is the sample plane, which is always 0 for contiguous
                    // data.
                    TIFFWriteTile(t, tile.data(), tx, ty, 0, static_cast<uint16_t>(p));
                }
    } else {
        // When rowsPerStrip is 0, libtiff's default estimate for this directory is used.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                     s.rowsPerStrip ? s.rowsPerStrip : TIFFDefaultStripSize(t, 0));
        for (unsigned p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < s.height; ++y) {
                // Plane p's rows follow p * height earlier rows. The substr copy gives
                // TIFFWriteScanline the non-const buffer it takes.
                std::string row = data.substr((size_t(p) * s.height + y) * line, line);
                TIFFWriteScanline(t, row.data(), y, static_cast<uint16_t>(p));
            }
    }
    TIFFWriteDirectory(t);
}

// Writes through a temporary file because TIFFOpen takes a path, then returns the bytes and
// deletes the file. It returns an empty string when the file cannot be created or opened.
inline std::string MakeTiff(const tTiffSpec& s) {
    char path[] = "/tmp/lmd_tiff_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    // mkstemp only reserves a unique name here. TIFFOpen reopens it by path with "w".
    close(fd);
    TIFF* t = TIFFOpen(path, "w");
    if (!t) return {};
    WriteTiffPage(t, s, s.data);
    if (s.secondPage) {
        std::string inverted = s.data;
        for (char& c : inverted) c = char(~c);
        WriteTiffPage(t, s, inverted);
    }
    TIFFClose(t);
    // The file is read only after TIFFClose, so every page has been flushed.
    std::string bytes = ReadWholeFile(path);
    unlink(path);
    return bytes;
}

// ---- WebP ---------------------------------------------------------------------------------

// A picture of width x height RGBA bytes, for the encoders; WebPPictureFree releases it.
inline void ImportRgba(WebPPicture& pic, const std::vector<uint8_t>& rgba, int width, int height) {
    WebPPictureInit(&pic);
    // ARGB storage is chosen before the import, which fills the picture from rows of width * 4
    // bytes. rgba must therefore hold width * height * 4 tightly packed bytes.
    pic.use_argb = 1;
    pic.width = width;
    pic.height = height;
    WebPPictureImportRGBA(&pic, rgba.data(), width * 4);
}

// RGBA pixels, 4 bytes each, rows top to bottom.
inline std::string MakeWebp(const std::vector<uint8_t>& rgba, int width, int height, bool lossless,
                            float quality = 90) {
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless ? 1 : 0;
    config.quality = quality;
    config.exact = 1; // keep the colour under transparent pixels
    WebPPicture pic;
    ImportRgba(pic, rgba, width, height);
    // The memory writer collects the encoder's output through pic.writer and custom_ptr.
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &pic) != 0;
    WebPPictureFree(&pic);
    // The bytes are copied before WebPMemoryWriterClear frees writer.mem. A failed encode gives an
    // empty string.
    std::string out =
        ok ? std::string(reinterpret_cast<const char*>(writer.mem), writer.size) : std::string();
    WebPMemoryWriterClear(&writer);
    return out;
}

// An animation of whole-canvas frames, lossless, 100 ms each.
inline std::string MakeAnimatedWebp(const std::vector<std::vector<uint8_t>>& frames, int width,
                                    int height) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // Every frame must cover the whole canvas, width * height * 4 bytes.
    WebPAnimEncoder* enc = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const auto& rgba : frames) {
        WebPPicture pic;
        ImportRgba(pic, rgba, width, height);
        WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
        WebPPictureFree(&pic);
        timestamp += 100;
    }
    // The null picture ends the stream, and its timestamp marks the end of the last frame. Three
    // frames added at 0, 100 and 200 end at 300, so each lasts 100 ms.
    WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(enc, &data);
    // The bytes are copied before WebPDataClear releases them.
    std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);
    return out;
}

// ---- HEIF ---------------------------------------------------------------------------------

struct tHeifSpec {
    int width = 0;
    int height = 0;
    int bits = 8;              // 8, 10 or 12
    std::vector<uint16_t> rgb; // interleaved samples of `bits` bits
    heif_compression_format format = heif_compression_HEVC;
    heif_orientation orientation = heif_orientation_normal;
    bool lossless = false;
    int quality = 92;
    std::string exif; // TIFF structure
    std::string xmp;
    std::string icc;
};

// This is the write callback for heif_context_write. user is the std::string passed as userdata,
// and each chunk is appended to it. It always reports success.
inline heif_error AppendTo(heif_context*, const void* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Empty when the installed libheif has no encoder for the format.
inline std::string MakeHeif(const tHeifSpec& s) {
    heif_init(nullptr);
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    std::string out;
    // When no encoder exists for the format, everything is skipped and out stays empty.
    if (heif_context_get_encoder_for_format(ctx, s.format, &encoder).code == heif_error_Ok) {
        heif_image* img = nullptr;
        // Depths above 8 use interleaved 16-bit little-endian RRGGBB, two bytes per sample. rgb
        // must hold width * height * 3 samples, row by row.
        const bool deep = s.bits > 8;
        heif_image_create(s.width, s.height, heif_colorspace_RGB,
                          deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                          &img);
        heif_image_add_plane(img, heif_channel_interleaved, s.width, s.height, s.bits);
        int stride = 0;
        // stride is the plane's row length in bytes and may be larger than the packed row. That is
        // why rows are addressed by y * stride.
        uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width * 3; ++x) {
                const uint16_t v = s.rgb[size_t(y) * s.width * 3 + x];
                if (deep) {
                    // The low byte comes first, so the 10-bit value 0x3FF is stored as 0xFF, 0x03.
                    plane[y * stride + 2 * x] = uint8_t(v & 0xFF);
                    plane[y * stride + 2 * x + 1] = uint8_t(v >> 8);
                } else {
                    plane[y * stride + x] = uint8_t(v);
                }
            }
        if (!s.icc.empty())
            heif_image_set_raw_color_profile(img, "prof", s.icc.data(), s.icc.size());
        // Both the lossy quality and the lossless flag are set on the same encoder.
        heif_encoder_set_lossy_quality(encoder, s.quality);
        heif_encoder_set_lossless(encoder, s.lossless ? 1 : 0);
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = s.orientation;
        heif_image_handle* handle = nullptr;
        if (heif_context_encode_image(ctx, img, encoder, options, &handle).code == heif_error_Ok) {
            // Metadata is attached after encoding because it needs the image handle.
            if (!s.exif.empty())
                heif_context_add_exif_metadata(ctx, handle, s.exif.data(), int(s.exif.size()));
            if (!s.xmp.empty())
                heif_context_add_XMP_metadata(ctx, handle, s.xmp.data(), int(s.xmp.size()));
            // This is writer API version 1 with AppendTo. out is passed as the userdata that
            // AppendTo appends to.
            heif_writer writer{1, AppendTo};
            heif_context_write(ctx, &writer, &out);
            heif_image_handle_release(handle);
        }
        // Resources are released in reverse order, and the context is freed last.
        heif_encoding_options_free(options);
        heif_image_release(img);
        heif_encoder_release(encoder);
    }
    heif_context_free(ctx);
    return out;
}

} // namespace lmd::testing
