// JPEG through libjpeg-turbo. libjpeg reports errors through a callback that must not return;
// we leave with longjmp, so every function that calls setjmp below holds nothing with a
// destructor: pixel memory and the library objects live in the caller's frame.
#include "Codecs.h"

#include "../foundation/Parallel.h"
#include "CameraData.h"
#include "CodecDetail.h"
#include "PixelRows.h"
#include "StripRing.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
    // Damage in the picture data that the decoder worked around: the first message and how
    // many there were.
    int damage;
    char firstDamage[JMSG_LENGTH_MAX];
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

// libjpeg only warns about damaged picture data and goes on decoding. A file that ends early
// is refused: its missing part would be taken for the real picture. Damage inside the data is
// decoded as the library manages (the user would otherwise not get at the photo at all) and
// reported.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace output
    auto* err = reinterpret_cast<tJpegErrors*>(cinfo->err);
    switch (cinfo->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA: // stray bytes between markers; the pixels are complete
    case JWRN_BOGUS_ICC:       // a damaged colour profile: the picture goes on without it
    case JWRN_ADOBE_XFORM:     // unknown transform code: libjpeg picks the usual one
    case JWRN_JFIF_MAJOR:      // newer JFIF revision
        return;
    case JWRN_JPEG_EOF:
        err->truncated = true;
        Fail(cinfo);
    default:
        break;
    }
    if (err->damage++ == 0) {
        err->firstDamage[0] = '\0';
        (*cinfo->err->format_message)(cinfo, err->firstDamage);
    }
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
    err.damage = 0;
    err.firstDamage[0] = '\0';
}

std::runtime_error DecodeError(const tJpegErrors& err) {
    if (err.truncated) return std::runtime_error("truncated JPEG data");
    return std::runtime_error(std::string("invalid JPEG data: ") + err.message);
}

void ReportDamage(const tJpegErrors& err, tDecodeInfo* info) {
    if (!info || err.damage == 0) return;
    std::string text = err.firstDamage;
    if (err.damage > 1) text += " (" + std::to_string(err.damage) + " warnings)";
    info->Warnings.push_back(text);
}

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // followed by a zero byte
constexpr size_t kXmpSignatureSize = sizeof kXmpSignature;       // with that zero byte
// A marker segment holds at most 65533 bytes after its length field.
constexpr size_t kMaxSegment = 65533;

bool StartsWith(const jpeg_saved_marker_ptr m, const char* text, size_t n) {
    return m->data_length >= n && std::memcmp(m->data, text, n) == 0;
}

struct tJpegReader {
    jpeg_decompress_struct cinfo;
    tJpegErrors err;
    jpeg_progress_mgr progress;
    tCameraData* camera = nullptr; // collected from the markers when set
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
bool ReadHeader(tJpegReader& r, const uint8_t* data, size_t size) {
    std::memset(&r.cinfo, 0, sizeof r.cinfo);
    InitErrors(r.err);
    r.cinfo.err = &r.err.pub;
    if (setjmp(r.err.jump)) return false;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    r.progress.progress_monitor = OnJpegProgress;
    r.cinfo.progress = &r.progress;
    jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&r.cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (r.camera) jpeg_save_markers(&r.cinfo, JPEG_APP0 + 2, 0xFFFF); // colour profile
    jpeg_read_header(&r.cinfo, TRUE);
    if (r.camera) {
        for (jpeg_saved_marker_ptr m = r.cinfo.marker_list; m; m = m->next) {
            if (m->marker != JPEG_APP0 + 1) continue;
            const char* bytes = reinterpret_cast<const char*>(m->data);
            if (r.camera->Exif.empty() && StartsWith(m, "Exif\0\0", 6))
                r.camera->Exif.assign(bytes + 6, m->data_length - 6);
            else if (r.camera->Xmp.empty() && StartsWith(m, kXmpSignature, kXmpSignatureSize))
                r.camera->Xmp.assign(bytes + kXmpSignatureSize, m->data_length - kXmpSignatureSize);
        }
        JOCTET* icc = nullptr;
        unsigned int iccSize = 0;
        if (jpeg_read_icc_profile(&r.cinfo, &icc, &iccSize) && icc) {
            r.camera->Icc.assign(reinterpret_cast<const char*>(icc), iccSize);
            std::free(icc);
        }
    }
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

// Rows handed between the library and the planes per call: one 4:2:0 block row.
constexpr int kStripRows = 16;

// Where decoded strips go: into the ring, for a second thread to convert (worker), or
// converted on the decoding thread right away.
struct tStripSink {
    tStripRing* ring;
    bool worker;
    void (*convert)(void* context, int strip, uint8_t** rows);
    void* context;
};

// Decodes into the planes through the sink a strip of rows at a time, so no full-size bitmap
// exists in between. Colour comes out of the library as four-byte pixels, the layout the
// conversion reads fastest; the bytes are the same as in the three-byte layout.
bool ReadPixelsToStrips(tJpegReader& r, const tStripSink* sink, int width, int height) {
    if (setjmp(r.err.jump)) return false;
    if (r.cinfo.out_color_space != JCS_CMYK) r.cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&r.cinfo);
    if (r.cinfo.output_width != static_cast<JDIMENSION>(width) ||
        r.cinfo.output_height != static_cast<JDIMENSION>(height)) {
        std::snprintf(r.err.message, sizeof r.err.message, "unexpected output size");
        std::longjmp(r.err.jump, 1);
    }
    for (int strip = 0; r.cinfo.output_scanline < r.cinfo.output_height; ++strip) {
        if (sink->worker && !sink->ring->WaitForSlot(strip)) {
            std::snprintf(r.err.message, sizeof r.err.message, "conversion stopped");
            std::longjmp(r.err.jump, 1);
        }
        uint8_t** rows = sink->ring->Rows(strip);
        JDIMENSION filled = 0;
        while (filled < static_cast<JDIMENSION>(kStripRows) &&
               r.cinfo.output_scanline < r.cinfo.output_height) {
            const JDIMENSION got =
                jpeg_read_scanlines(&r.cinfo, rows + filled, kStripRows - filled);
            if (got == 0) ERREXIT(&r.cinfo, JERR_INPUT_EOF);
            filled += got;
        }
        if (sink->worker)
            sink->ring->Publish(strip);
        else
            sink->convert(sink->context, strip, rows);
    }
    return true;
}

int FindOrientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && StartsWith(m, "Exif\0\0", 6))
            return ExifOrientation(m->data + 6, m->data_length - 6);
    return 1;
}

// Output through a large buffer: the library's own stdio destination writes 4 KB at a time.
struct tFileDestination {
    jpeg_destination_mgr pub;
    std::FILE* file;
    JOCTET* buffer;
};

constexpr size_t kOutputBuffer = size_t(1) << 18;

void StartOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<tFileDestination*>(cinfo->dest);
    d->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_large)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kOutputBuffer));
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kOutputBuffer;
}

boolean FlushOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<tFileDestination*>(cinfo->dest);
    if (std::fwrite(d->buffer, 1, kOutputBuffer, d->file) != kOutputBuffer)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kOutputBuffer;
    return TRUE;
}

void EndOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<tFileDestination*>(cinfo->dest);
    const size_t n = kOutputBuffer - d->pub.free_in_buffer;
    if (n > 0 && std::fwrite(d->buffer, 1, n, d->file) != n) ERREXIT(cinfo, JERR_FILE_WRITE);
    std::fflush(d->file);
    if (std::ferror(d->file)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Converts strip `strip` of the image's rows into four-byte pixels.
void ImageStripToBgrx(const tChannelImage& image, int strip, uint8_t** rows) {
    const size_t w = static_cast<size_t>(image.Width());
    const int y0 = strip * kStripRows;
    const int n = std::min(kStripRows, image.Height() - y0);
    for (int k = 0; k < n; ++k) {
        const size_t at = static_cast<size_t>(y0 + k) * w;
        PlanesToBgrx(image.Channel(1) + at, image.Channel(2) + at, image.Channel(3) + at, w,
                     rows[k]);
    }
}

// The rows to encode: a bitmap's own rows, or a channel image converted a strip at a time.
struct tEncodeSource {
    const tBitmap24* bitmap = nullptr;
    const tCameraData* camera = nullptr;
    const tChannelImage* image = nullptr;
    tStripRing* ring = nullptr; // strips of converted image rows
    bool worker = false;        // a second thread fills the ring
    int Width() const { return bitmap ? bitmap->Width() : image->Width(); }
    int Height() const { return bitmap ? bitmap->Height() : image->Height(); }
};

bool WriteAll(tJpegWriter& wr, const tEncodeSource* source, int quality, std::FILE* out) {
    std::memset(&wr.cinfo, 0, sizeof wr.cinfo);
    InitErrors(wr.err);
    wr.cinfo.err = &wr.err.pub;
    if (setjmp(wr.err.jump)) return false;
    jpeg_create_compress(&wr.cinfo);
    wr.created = true;
    auto* common = reinterpret_cast<j_common_ptr>(&wr.cinfo);
    auto* dest = static_cast<tFileDestination*>(
        (*wr.cinfo.mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(tFileDestination)));
    dest->pub.init_destination = StartOutput;
    dest->pub.empty_output_buffer = FlushOutput;
    dest->pub.term_destination = EndOutput;
    dest->file = out;
    dest->buffer = nullptr;
    wr.cinfo.dest = &dest->pub;
    const JDIMENSION width = static_cast<JDIMENSION>(source->Width());
    wr.cinfo.image_width = width;
    wr.cinfo.image_height = static_cast<JDIMENSION>(source->Height());
    // Both layouts give the library the same pixels; four bytes convert fastest from floats.
    wr.cinfo.input_components = source->bitmap ? 3 : 4;
    wr.cinfo.in_color_space = source->bitmap ? JCS_EXT_BGR : JCS_EXT_BGRX;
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
    const tCameraData* camera = source->camera;
    const bool exif = camera && !camera->Exif.empty() && camera->Exif.size() + 6 <= kMaxSegment;
    // EXIF readers expect their segment right after the start of the file.
    if (exif) wr.cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&wr.cinfo, TRUE);
    if (exif) {
        jpeg_write_m_header(&wr.cinfo, JPEG_APP0 + 1,
                            static_cast<unsigned>(camera->Exif.size() + 6));
        for (char c : std::string_view("Exif\0\0", 6)) jpeg_write_m_byte(&wr.cinfo, c);
        for (char c : camera->Exif) jpeg_write_m_byte(&wr.cinfo, static_cast<uint8_t>(c));
    }
    if (camera && !camera->Xmp.empty() && camera->Xmp.size() + kXmpSignatureSize <= kMaxSegment) {
        jpeg_write_m_header(&wr.cinfo, JPEG_APP0 + 1,
                            static_cast<unsigned>(camera->Xmp.size() + kXmpSignatureSize));
        for (size_t i = 0; i < kXmpSignatureSize; ++i)
            jpeg_write_m_byte(&wr.cinfo, static_cast<uint8_t>(kXmpSignature[i]));
        for (char c : camera->Xmp) jpeg_write_m_byte(&wr.cinfo, static_cast<uint8_t>(c));
    }
    if (camera && !camera->Icc.empty())
        jpeg_write_icc_profile(&wr.cinfo, reinterpret_cast<const JOCTET*>(camera->Icc.data()),
                               static_cast<unsigned>(camera->Icc.size()));
    if (source->bitmap) {
        JSAMPROW rows[kStripRows];
        while (wr.cinfo.next_scanline < wr.cinfo.image_height) {
            const JDIMENSION y0 = wr.cinfo.next_scanline;
            const JDIMENSION n = std::min<JDIMENSION>(kStripRows, wr.cinfo.image_height - y0);
            // libjpeg takes non-const rows but only reads them.
            for (JDIMENSION k = 0; k < n; ++k)
                rows[k] = const_cast<JSAMPLE*>(source->bitmap->Row(static_cast<int>(y0 + k)));
            jpeg_write_scanlines(&wr.cinfo, rows, n);
        }
    } else {
        for (int strip = 0; wr.cinfo.next_scanline < wr.cinfo.image_height; ++strip) {
            const JDIMENSION n =
                std::min<JDIMENSION>(kStripRows, wr.cinfo.image_height - wr.cinfo.next_scanline);
            if (source->worker) {
                if (!source->ring->WaitForStrip(strip)) {
                    std::snprintf(wr.err.message, sizeof wr.err.message, "conversion stopped");
                    std::longjmp(wr.err.jump, 1);
                }
            } else {
                ImageStripToBgrx(*source->image, strip, source->ring->Rows(strip));
            }
            jpeg_write_scanlines(&wr.cinfo, source->ring->Rows(strip), n);
            if (source->worker) source->ring->Release(strip);
        }
    }
    jpeg_finish_compress(&wr.cinfo);
    return true;
}

// Converts decoded strips (four-byte colour or four-byte CMYK pixels) into the planes.
struct tStripConverter {
    tChannelImage* image;
    bool cmyk;
    bool inverted;

    static void Convert(void* context, int strip, uint8_t** rows) {
        auto* self = static_cast<tStripConverter*>(context);
        tChannelImage& img = *self->image;
        const size_t w = static_cast<size_t>(img.Width());
        const int y0 = strip * kStripRows;
        const int n = std::min(kStripRows, img.Height() - y0);
        float* red = img.Channel(1);
        float* green = img.Channel(2);
        float* blue = img.Channel(3);
        std::unique_ptr<uint8_t[]> bgr;
        if (self->cmyk) bgr = std::make_unique_for_overwrite<uint8_t[]>(w * 3);
        for (int k = 0; k < n; ++k) {
            const size_t at = static_cast<size_t>(y0 + k) * w;
            if (self->cmyk) {
                CmykRowToBgr(rows[k], bgr.get(), static_cast<JDIMENSION>(w), self->inverted);
                BgrToPlanes(bgr.get(), w, red + at, green + at, blue + at);
            } else {
                BgrxToPlanes(rows[k], w, red + at, green + at, blue + at);
            }
        }
    }
};

// A second thread pays off from about a quarter of a megapixel.
bool UseWorker(const tChannelImage& image) {
    return image.PixelCount() >= (size_t(1) << 18);
}

void CheckEncodable(int width, int height, std::FILE* out) {
    if (!out) throw std::runtime_error("JPEG write failed: no output file");
    if (width <= 0 || height <= 0) throw std::runtime_error("cannot write an empty image as JPEG");
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        throw std::runtime_error("image too large for JPEG (" + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels)");
}

void Encode(const tEncodeSource& source, int quality, std::FILE* out) {
    CheckEncodable(source.Width(), source.Height(), out);
    tJpegWriter writer;
    if (!WriteAll(writer, &source, std::clamp(quality, 0, 100), out))
        throw std::runtime_error(std::string("JPEG write failed: ") + writer.err.message);
}

} // namespace

namespace codec {

tBitmap24 DecodeJpeg(const uint8_t* data, size_t size, tDecodeInfo* info) {
    tJpegReader reader;
    tCameraData camera;
    if (info) reader.camera = &camera;
    if (!ReadHeader(reader, data, size)) throw DecodeError(reader.err);
    CheckImageSize("JPEG", reader.cinfo.image_width, reader.cinfo.image_height);
    const int orientation = FindOrientation(reader.cinfo);
    tBitmap24 bitmap(static_cast<int>(reader.cinfo.image_width),
                     static_cast<int>(reader.cinfo.image_height));
    if (!ReadPixels(reader, &bitmap)) throw DecodeError(reader.err);
    ReportDamage(reader.err, info);
    if (info) info->Camera = std::move(camera);
    if (orientation == 1) return bitmap;
    return Orient(bitmap, orientation);
}

void DecodeJpegImage(const uint8_t* data, size_t size, tChannelImage& image, tDecodeInfo* info) {
    tJpegReader reader;
    tCameraData camera;
    if (info) reader.camera = &camera;
    if (!ReadHeader(reader, data, size)) throw DecodeError(reader.err);
    CheckImageSize("JPEG", reader.cinfo.image_width, reader.cinfo.image_height);
    const int w = static_cast<int>(reader.cinfo.image_width);
    const int h = static_cast<int>(reader.cinfo.image_height);
    const int orientation = FindOrientation(reader.cinfo);
    if (orientation != 1) {
        // Turning needs the whole picture: decode to a bitmap first.
        tBitmap24 bitmap(w, h);
        if (!ReadPixels(reader, &bitmap)) throw DecodeError(reader.err);
        const tBitmap24 upright = Orient(bitmap, orientation);
        image.SetSize(upright.Width(), upright.Height(), 3);
        image.LoadFromBitmap(upright);
        ReportDamage(reader.err, info);
        if (info) info->Camera = std::move(camera);
        return;
    }
    image.SetSize(w, h, 3);
    tStripConverter converter{&image, reader.cinfo.out_color_space == JCS_CMYK,
                              reader.cinfo.saw_Adobe_marker != 0};
    tStripRing ring(static_cast<size_t>(w) * 4, kStripRows);
    tStripSink sink{&ring, false, tStripConverter::Convert, &converter};
    const int strips = (h + kStripRows - 1) / kStripRows;
    bool ok;
    if (!UseWorker(image)) {
        ok = ReadPixelsToStrips(reader, &sink, w, h);
    } else {
        // The second thread converts each strip (and takes the page faults of the fresh
        // planes) while this one decodes the next.
        tStripWorker worker(ring, [&] {
            for (int strip = 0; strip < strips && ring.WaitForStrip(strip); ++strip) {
                converter.Convert(&converter, strip, ring.Rows(strip));
                ring.Release(strip);
            }
        });
        sink.worker = worker.Running();
        ok = ReadPixelsToStrips(reader, &sink, w, h);
        worker.Finish(ok);
    }
    if (!ok) throw DecodeError(reader.err);
    ReportDamage(reader.err, info);
    if (info) info->Camera = std::move(camera);
}

} // namespace codec

void EncodeJpeg(const tBitmap24& bitmap, int quality, std::FILE* out, const tCameraData* camera) {
    tEncodeSource source;
    source.bitmap = &bitmap;
    source.camera = camera;
    Encode(source, quality, out);
}

void EncodeJpeg(const tChannelImage& image, int quality, std::FILE* out,
                const tCameraData* camera) {
    if (image.ChannelCount() < 3)
        throw std::runtime_error("JPEG write failed: fewer than three channels");
    CheckEncodable(image.Width(), image.Height(), out);
    tStripRing ring(static_cast<size_t>(image.Width()) * 4, kStripRows);
    tEncodeSource source;
    source.image = &image;
    source.camera = camera;
    source.ring = &ring;
    if (!UseWorker(image)) {
        Encode(source, quality, out);
        return;
    }
    // The second thread converts the next strips while this one encodes; idle threads of
    // the effects' parallel loops would only compete with the two.
    ReleaseIdleParallelThreads();
    const int strips = (image.Height() + kStripRows - 1) / kStripRows;
    tStripWorker worker(ring, [&] {
        for (int strip = 0; strip < strips && ring.WaitForSlot(strip); ++strip) {
            ImageStripToBgrx(image, strip, ring.Rows(strip));
            ring.Publish(strip);
        }
    });
    source.worker = worker.Running();
    Encode(source, quality, out);
}

} // namespace lmd
