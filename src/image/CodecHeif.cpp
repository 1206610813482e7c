// HEIF, HEIC and AVIF through libheif: the primary image with the rotation, mirroring and crop
// the file asks for, its EXIF, XMP and colour profile. Reading only.
#include "Codecs.h"

#include "CodecDetail.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <libheif/heif.h>

namespace lmd {

namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Turns a failed library call into an exception naming the step, with the library's own message
// flattened onto one line when there is one.
void Check(const heif_error& err, const char* what) {
    if (err.code == heif_error_Ok) return;
    std::string message = std::string("invalid HEIF data: ") + what;
    if (err.message && *err.message) message += " (" + codec::OneLine(err.message) + ")";
    Fail(message);
}

// The library registers its decoders once; every later call may come from any thread.
void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// These deleters release each library object on every path out of DecodeHeif, including the
// exceptions that Check throws.
struct tContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct tHandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct tImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct tOptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// An EXIF block starts with the distance from its fifth byte to the TIFF header.
std::string ExifBlock(const std::vector<uint8_t>& block) {
    // Example: a block starting 0, 0, 0, 6 skips the six bytes after its first four, so the TIFF
    // structure starts at byte 10. A block under four bytes, or a distance past its end, gives no
    // EXIF.
    if (block.size() < 4) return {};
    const uint32_t skip = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) |
                          (uint32_t(block[2]) << 8) | block[3];
    if (skip > block.size() - 4) return {};
    return WithoutExifPrefix(std::string(block.begin() + 4 + skip, block.end()));
}

// Keeps the first EXIF block and the first XMP block it can read, plus an ICC profile. Fields
// already filled are left alone, and blocks that are empty or fail to read are skipped.
void TakeCameraData(const heif_image_handle* handle, tCameraData& camera) {
    // A null type filter counts blocks of every type; the type tests below pick out EXIF and XMP.
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    if (count > 0) {
        std::vector<heif_item_id> ids(static_cast<size_t>(count));
        heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
        for (heif_item_id id : ids) {
            const char* type = heif_image_handle_get_metadata_type(handle, id);
            const char* content = heif_image_handle_get_metadata_content_type(handle, id);
            const bool exif = type && std::strcmp(type, "Exif") == 0;
            const bool xmp = type && std::strcmp(type, "mime") == 0 && content &&
                             std::strcmp(content, "application/rdf+xml") == 0;
            // Skips blocks of other types and blocks of a type already taken.
            if ((!exif || !camera.Exif.empty()) && (!xmp || !camera.Xmp.empty())) continue;
            std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
            if (block.empty() ||
                heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
                continue;
            if (exif)
                camera.Exif = ExifBlock(block);
            else
                camera.Xmp.assign(block.begin(), block.end());
        }
    }
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
    // Only the two ICC profile types are copied; any other type leaves Icc as it was.
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        std::string icc(heif_image_handle_get_raw_color_profile_size(handle), '\0');
        if (!icc.empty() &&
            heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            camera.Icc = std::move(icc);
    }
}

} // namespace

namespace codec {

// Sizes are refused at several stages: the canvas sizes in the file's boxes, the sizes the handle
// reports, and then the decoded picture. So no large buffer is allocated for a picture this code
// would refuse.
tBitmap24 DecodeHeif(const uint8_t* data, size_t size, tDecodeInfo* info) {
    InitOnce();
    CheckHeifCanvasSizes(data, size);
    const std::unique_ptr<heif_context, tContextFree> context(heif_context_alloc());
    if (!context) Fail("HEIF decoder could not be created");
    // Sizes beyond ours are refused while the file's boxes are read, before any decoding.
    heif_context_set_maximum_image_size_limit(context.get(), 65535);
    Check(heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr),
          "the file structure could not be read");
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &rawHandle), "no primary image");
    const std::unique_ptr<heif_image_handle, tHandleRelease> handle(rawHandle);
    CheckImageSize("HEIF", heif_image_handle_get_ispe_width(handle.get()),
                   heif_image_handle_get_ispe_height(handle.get()));
    CheckImageSize("HEIF", heif_image_handle_get_width(handle.get()),
                   heif_image_handle_get_height(handle.get()));

    // Luma deeper than 8 bits is decoded into two-byte samples and scaled below; otherwise each
    // sample takes one byte.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    const std::unique_ptr<heif_decoding_options, tOptionsFree> options(
        heif_decoding_options_alloc());
    if (!options) Fail("HEIF decoder could not be created");
    options->ignore_transformations = 0; // rotation, mirroring and crop as the file asks
    heif_image* rawImage = nullptr;
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                            options.get()),
          "the picture could not be decoded");
    const std::unique_ptr<heif_image, tImageRelease> image(rawImage);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    CheckImageSize("HEIF", w, h);
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    const int pixelBytes = deep ? 6 : 3;
    // The interleaved plane must exist, each row must hold w pixels, and deep samples must use 9
    // to 16 bits, so that max below fits the samples and exceeds 255.
    if (!plane || stride < w * pixelBytes || (deep && (bits <= 8 || bits > 16)))
        Fail("invalid HEIF data: unexpected picture layout");

    tBitmap24 bitmap(w, h);
    // This is the full scale of the samples: 1023 for 10 bits, 4095 for 12.
    const uint32_t max = deep ? (uint32_t(1) << bits) - 1 : 255;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* dst = bitmap.Row(y);
        // The library gives red, green, blue; the bitmap stores blue, green, red.
        if (!deep) {
            for (int x = 0; x < w; ++x, src += 3, dst += 3)
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
            continue;
        }
        for (int x = 0; x < w; ++x, src += 6, dst += 3) {
            // Little-endian samples of `bits` bits; stray higher bits are not trusted.
            const auto sample = [&](int i) {
                const uint32_t v = src[2 * i] | (uint32_t(src[2 * i + 1]) << 8);
                return v > max ? max : v;
            };
            // Example at 10 bits: 512 gives (512 * 255 + 511) / 1023 = 128.
            dst[0] = ScaleToByte(sample(2), max);
            dst[1] = ScaleToByte(sample(1), max);
            dst[2] = ScaleToByte(sample(0), max);
        }
    }
    // Camera data and warnings are gathered only when asked for; the first warnings call returns
    // how many there are, and at most eight are copied.
    if (info) {
        TakeCameraData(handle.get(), info->Camera);
        const int warnings = heif_image_get_decoding_warnings(image.get(), 0, nullptr, 0);
        for (int i = 0; i < warnings && i < 8; ++i) {
            heif_error warning;
            if (heif_image_get_decoding_warnings(image.get(), i, &warning, 1) == 1 &&
                warning.message)
                info->Warnings.push_back("HEIF: " + OneLine(warning.message));
        }
    }
    return bitmap;
}

} // namespace codec

} // namespace lmd
