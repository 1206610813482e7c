// JPEG through libjpeg-turbo. libjpeg reports errors through a callback that must not return;
// we leave with longjmp, so every function that calls setjmp below holds nothing with a
// destructor: pixel memory and the library objects live in the caller's frame.
#include "uCodecs.h"

#include "uCodecDetail.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it needs its types.
#include <jerror.h>

namespace lmd {

namespace {

// A progressive file may hold any number of scans, each a pass over every coefficient; a
// crafted file with thousands of them would keep the decoder busy for a very long time.
constexpr int kMaxJpegScans = 1000;

struct tJpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool truncated;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Fail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<tJpegErrors*>(cinfo->err);
    err->message[0] = '\0';
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<tJpegErrors*>(cinfo->err);
    err->truncated = cinfo->err->msg_code == JERR_INPUT_EOF;
    Fail(cinfo);
}

// libjpeg only warns about corrupt or missing data and fills the gap with grey; a picture
// with missing pixels must not be taken for the real one, so such warnings end the decode.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace output
    switch (cinfo->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA: // stray bytes between markers; the pixels are complete
    case JWRN_BOGUS_ICC:       // a damaged colour profile we do not use
    case JWRN_ADOBE_XFORM:     // unknown transform code: libjpeg picks the usual one
    case JWRN_JFIF_MAJOR:      // newer JFIF revision
        return;
    default:
        break;
    }
    auto* err = reinterpret_cast<tJpegErrors*>(cinfo->err);
    err->truncated = cinfo->err->msg_code == JWRN_JPEG_EOF;
    Fail(cinfo);
}

void OnJpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) {
        auto* err = reinterpret_cast<tJpegErrors*>(cinfo->err);
        err->truncated = false;
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(err->jump, 1);
    }
}

void InitErrors(tJpegErrors& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = OnJpegMessage;
    err.truncated = false;
    err.message[0] = '\0';
}

std::runtime_error DecodeError(const tJpegErrors& err) {
    if (err.truncated) return std::runtime_error("truncated JPEG data");
    return std::runtime_error(std::string("invalid JPEG data: ") + err.message);
}

struct tJpegReader {
    jpeg_decompress_struct cinfo;
    tJpegErrors err;
    jpeg_progress_mgr progress;
    bool created = false;
    ~tJpegReader() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

struct tJpegWriter {
    jpeg_compress_struct cinfo;
    tJpegErrors err;
    bool created = false;
    ~tJpegWriter() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

// Reads the markers up to the first scan and chooses the output colour space.
bool ReadHeader(tJpegReader& r, const std::string& bytes) {
    std::memset(&r.cinfo, 0, sizeof r.cinfo);
    InitErrors(r.err);
    r.cinfo.err = &r.err.pub;
    if (setjmp(r.err.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    r.progress.progress_monitor = OnJpegProgress;
    r.cinfo.progress = &r.progress;
    jpeg_mem_src(&r.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&r.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&r.cinfo, TRUE);
    switch (r.cinfo.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        r.cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        r.cinfo.out_color_space = JCS_EXT_BGR;
        break; // also expands greyscale
    }
    return true;
}

// Inverted (Adobe) CMYK stores 255 - ink, the plain form stores the ink itself.
void CmykRowToBgr(const JSAMPLE* cmyk, uint8_t* bgr, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        bgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
        bgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
        bgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

bool ReadPixels(tJpegReader& r, tBitmap24* bitmap) {
    if (setjmp(r.err.jump)) return false;
    jpeg_start_decompress(&r.cinfo);
    if (r.cinfo.output_width != static_cast<JDIMENSION>(bitmap->Width()) ||
        r.cinfo.output_height != static_cast<JDIMENSION>(bitmap->Height())) {
        std::snprintf(r.err.message, sizeof r.err.message, "unexpected output size");
        std::longjmp(r.err.jump, 1);
    }
    if (r.cinfo.out_color_space == JCS_CMYK) {
        JSAMPARRAY buffer = (*r.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&r.cinfo),
                                                         JPOOL_IMAGE, r.cinfo.output_width * 4, 1);
        const bool inverted = r.cinfo.saw_Adobe_marker;
        while (r.cinfo.output_scanline < r.cinfo.output_height) {
            const int y = static_cast<int>(r.cinfo.output_scanline);
            if (jpeg_read_scanlines(&r.cinfo, buffer, 1) != 1) ERREXIT(&r.cinfo, JERR_INPUT_EOF);
            CmykRowToBgr(buffer[0], bitmap->Row(y), r.cinfo.output_width, inverted);
        }
    } else {
        while (r.cinfo.output_scanline < r.cinfo.output_height) {
            JSAMPROW row = bitmap->Row(static_cast<int>(r.cinfo.output_scanline));
            if (jpeg_read_scanlines(&r.cinfo, &row, 1) != 1) ERREXIT(&r.cinfo, JERR_INPUT_EOF);
        }
    }
    // No jpeg_finish_decompress: every pixel is in, and markers after the image data carry
    // nothing we use. Destroying the decoder aborts it cleanly.
    return true;
}

uint32_t ReadTiff(const uint8_t* p, bool littleEndian, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[littleEndian ? i : bytes - 1 - i]) << (8 * i);
    return v;
}

// The orientation tag (0x0112) of the first image directory of an "Exif" APP1 segment;
// 1 (as stored) when absent or unreadable.
int ExifOrientation(const uint8_t* data, size_t size) {
    if (size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* tiff = data + 6;
    const size_t n = size - 6;
    bool le;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        le = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        le = false;
    else
        return 1;
    if (ReadTiff(tiff + 2, le, 2) != 42) return 1;
    const uint64_t ifd = ReadTiff(tiff + 4, le, 4);
    if (ifd + 2 > n) return 1;
    const uint32_t count = ReadTiff(tiff + ifd, le, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + 12ull * i;
        if (entry + 12 > n) break;
        if (ReadTiff(tiff + entry, le, 2) != 0x0112) continue;
        const uint32_t type = ReadTiff(tiff + entry + 2, le, 2);
        const uint32_t values = ReadTiff(tiff + entry + 4, le, 4);
        if (type != 3 || values < 1) return 1; // must be one SHORT, stored in place
        const uint32_t v = ReadTiff(tiff + entry + 8, le, 2);
        return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
    return 1;
}

int FindOrientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return ExifOrientation(m->data, m->data_length);
    return 1;
}

// Turns the stored picture upright: the orientation value says where the stored first row
// and column belong when the picture is viewed.
tBitmap24 Orient(const tBitmap24& src, int orientation) {
    const int w = src.Width(), h = src.Height();
    const bool swap = orientation >= 5;
    tBitmap24 out(swap ? h : w, swap ? w : h);
    for (int oy = 0; oy < out.Height(); ++oy) {
        uint8_t* row = out.Row(oy);
        for (int ox = 0; ox < out.Width(); ++ox) {
            int sx = ox, sy = oy;
            switch (orientation) {
            case 2:
                sx = w - 1 - ox;
                break;
            case 3:
                sx = w - 1 - ox, sy = h - 1 - oy;
                break;
            case 4:
                sy = h - 1 - oy;
                break;
            case 5:
                sx = oy, sy = ox;
                break;
            case 6:
                sx = oy, sy = h - 1 - ox;
                break;
            case 7:
                sx = w - 1 - oy, sy = h - 1 - ox;
                break;
            case 8:
                sx = w - 1 - oy, sy = ox;
                break;
            default:
                break;
            }
            std::memcpy(row + 3 * static_cast<size_t>(ox),
                        src.Row(sy) + 3 * static_cast<size_t>(sx), 3);
        }
    }
    return out;
}

bool WriteAll(tJpegWriter& wr, const tBitmap24* bitmap, int quality, std::FILE* out) {
    std::memset(&wr.cinfo, 0, sizeof wr.cinfo);
    InitErrors(wr.err);
    wr.cinfo.err = &wr.err.pub;
    if (setjmp(wr.err.jump)) return false;
    jpeg_create_compress(&wr.cinfo);
    wr.created = true;
    jpeg_stdio_dest(&wr.cinfo, out);
    wr.cinfo.image_width = static_cast<JDIMENSION>(bitmap->Width());
    wr.cinfo.image_height = static_cast<JDIMENSION>(bitmap->Height());
    wr.cinfo.input_components = 3;
    wr.cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&wr.cinfo);
    jpeg_set_colorspace(&wr.cinfo, JCS_YCbCr);
    // 4:2:0: full-resolution luma, chroma halved both ways.
    wr.cinfo.comp_info[0].h_samp_factor = 2;
    wr.cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        wr.cinfo.comp_info[c].h_samp_factor = 1;
        wr.cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(&wr.cinfo, quality, TRUE);
    wr.cinfo.optimize_coding = FALSE;
    jpeg_start_compress(&wr.cinfo, TRUE);
    while (wr.cinfo.next_scanline < wr.cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW row = const_cast<JSAMPLE*>(bitmap->Row(static_cast<int>(wr.cinfo.next_scanline)));
        jpeg_write_scanlines(&wr.cinfo, &row, 1);
    }
    jpeg_finish_compress(&wr.cinfo);
    return true;
}

} // namespace

namespace codec {

tBitmap24 DecodeJpeg(const std::string& bytes) {
    tJpegReader reader;
    if (!ReadHeader(reader, bytes)) throw DecodeError(reader.err);
    CheckImageSize("JPEG", reader.cinfo.image_width, reader.cinfo.image_height);
    const int orientation = FindOrientation(reader.cinfo);
    tBitmap24 bitmap(static_cast<int>(reader.cinfo.image_width),
                     static_cast<int>(reader.cinfo.image_height));
    if (!ReadPixels(reader, &bitmap)) throw DecodeError(reader.err);
    if (orientation == 1) return bitmap;
    return Orient(bitmap, orientation);
}

} // namespace codec

void EncodeJpeg(const tBitmap24& bitmap, int quality, std::FILE* out) {
    if (!out) throw std::runtime_error("JPEG write failed: no output file");
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
        throw std::runtime_error("cannot write an empty image as JPEG");
    if (bitmap.Width() > JPEG_MAX_DIMENSION || bitmap.Height() > JPEG_MAX_DIMENSION)
        throw std::runtime_error("image too large for JPEG (" + std::to_string(bitmap.Width()) +
                                 " x " + std::to_string(bitmap.Height()) + " pixels)");
    tJpegWriter writer;
    if (!WriteAll(writer, &bitmap, std::clamp(quality, 0, 100), out))
        throw std::runtime_error(std::string("JPEG write failed: ") + writer.err.message);
}

} // namespace lmd
