// WebP through libwebp: the demuxer finds the first frame and the metadata chunks, the decoder
// draws the frame onto the canvas; the writer encodes and the muxer adds the camera data.
#include "Codecs.h"

#include "CodecDetail.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace lmd {

namespace {

// Failures surface as std::runtime_error, and the deleter types below put libwebp objects in
// unique_ptrs so they are freed when one is thrown. DecodeWebp needs the complete file: the
// demuxer gives the canvas size and the first frame, the frame's offsets are checked against the
// canvas, and libwebp decodes BGR straight into the bitmap at that offset. The ICCP, EXIF and XMP
// chunks are then copied out. EncodeWebp compresses the bitmap, lossless at quality 100, and only
// builds a mux to add those chunks when there is camera data.
[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

struct tDemuxDelete {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct tMuxDelete {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};
struct tWebpFree {
    void operator()(uint8_t* p) const { WebPFree(p); }
};

// The first chunk with this fourcc, or an empty string when there is none; its bytes are copied
// before the iterator is released.
std::string Chunk(WebPDemuxer* demux, const char fourcc[4]) {
    WebPChunkIterator it;
    std::string bytes;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
        bytes.assign(reinterpret_cast<const char*>(it.chunk.bytes), it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    return bytes;
}

// Empty data adds no chunk; with copy_data set to 1 the mux keeps its own copy, so `bytes` may go
// away afterwards.
void PutChunk(WebPMux* mux, const char fourcc[4], const std::string& bytes) {
    if (bytes.empty()) return;
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    if (WebPMuxSetChunk(mux, fourcc, &data, 1) != WEBP_MUX_OK)
        Fail(std::string("WebP write failed: the ") + std::string(fourcc, 4) +
             " chunk could not be added");
}

} // namespace

namespace codec {

tBitmap24 DecodeWebp(const uint8_t* data, size_t size, tDecodeInfo* info) {
    const WebPData whole{data, size};
    // The demuxer wants the complete file: a cut-off one is refused here.
    const std::unique_ptr<WebPDemuxer, tDemuxDelete> demux(WebPDemux(&whole));
    if (!demux) Fail("invalid WebP data: the file is damaged or incomplete");
    const uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    CheckImageSize("WebP", width, height);

    // An animation opens at its first frame, drawn where it belongs on the canvas; the canvas
    // around it is transparent black, and alpha is dropped.
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) Fail("invalid WebP data: no picture");
    struct tRelease {
        WebPIterator* it;
        ~tRelease() { WebPDemuxReleaseIterator(it); }
    } release{&frame};
    // The sums are checked after the casts: on a 100 x 80 canvas, a 40 x 30 frame at (70, 0) ends
    // at 110 and is refused.
    if (frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
        static_cast<uint32_t>(frame.x_offset + frame.width) > width ||
        static_cast<uint32_t>(frame.y_offset + frame.height) > height)
        Fail("invalid WebP data: the frame lies outside the picture");
    tBitmap24 bitmap(static_cast<int>(width), static_cast<int>(height));
    // A frame that covers the whole canvas writes every pixel, so only a smaller one needs the
    // black background.
    if (frame.width != static_cast<int>(width) || frame.height != static_cast<int>(height))
        std::memset(bitmap.Data(), 0, bitmap.ByteCount());
    uint8_t* at = bitmap.Row(frame.y_offset) + 3 * static_cast<size_t>(frame.x_offset);
    // From `at` to the end of the frame's last row, not of the canvas row: stride 300 and a 40 x
    // 30 frame give 300 * 29 + 120 = 8820 bytes.
    const size_t room = bitmap.Stride() * static_cast<size_t>(frame.height - 1) +
                        3 * static_cast<size_t>(frame.width);
    if (!WebPDecodeBGRInto(frame.fragment.bytes, frame.fragment.size, at, room,
                           static_cast<int>(bitmap.Stride())))
        Fail("invalid WebP data: the picture could not be decoded");
    if (info) {
        info->Camera.Icc = Chunk(demux.get(), "ICCP");
        info->Camera.Exif = WithoutExifPrefix(Chunk(demux.get(), "EXIF"));
        info->Camera.Xmp = Chunk(demux.get(), "XMP ");
    }
    return bitmap;
}

} // namespace codec

void EncodeWebp(const tBitmap24& bitmap, int quality, std::FILE* out, const tCameraData* camera) {
    if (!out) Fail("WebP write failed: no output file");
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0) Fail("cannot write an empty image as WebP");
    if (w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION)
        Fail("image too large for WebP (" + std::to_string(w) + " x " + std::to_string(h) +
             " pixels)");
    quality = std::clamp(quality, 0, 100);
    uint8_t* encoded = nullptr;
    const int stride = static_cast<int>(bitmap.Stride());
    // Quality 100 selects the lossless encoder; every other value is the lossy quality factor.
    const size_t size =
        quality == 100
            ? WebPEncodeLosslessBGR(bitmap.Data(), w, h, stride, &encoded)
            : WebPEncodeBGR(bitmap.Data(), w, h, stride, static_cast<float>(quality), &encoded);
    // Taken over before the check, so a buffer is freed even when the size is 0.
    const std::unique_ptr<uint8_t, tWebpFree> owned(encoded);
    if (size == 0 || !encoded) Fail("WebP write failed: the picture could not be encoded");
    // Without camera data the encoded bytes are already a complete file.
    if (!camera || camera->Empty()) {
        codec::WriteAll("WebP", encoded, size, out);
        return;
    }
    const WebPData picture{encoded, size};
    // With copy_data 0 the mux reads the encoded buffer, which `owned` keeps alive until after
    // WebPMuxAssemble.
    const std::unique_ptr<WebPMux, tMuxDelete> mux(WebPMuxCreate(&picture, 0));
    if (!mux) Fail("WebP write failed: the file could not be assembled");
    PutChunk(mux.get(), "ICCP", camera->Icc);
    PutChunk(mux.get(), "EXIF", camera->Exif);
    PutChunk(mux.get(), "XMP ", camera->Xmp);
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        Fail("WebP write failed: the file could not be assembled");
    // Frees the assembled file on every exit, including when WriteAll throws.
    struct tClear {
        WebPData* d;
        ~tClear() { WebPDataClear(d); }
    } clear{&assembled};
    codec::WriteAll("WebP", assembled.bytes, assembled.size, out);
}

} // namespace lmd
