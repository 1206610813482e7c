/*
 * Chooses a save format from a file name's extension, and reads and writes whole image files
 * through the codecs. Reading recognises PFM by content and sends it to the float reader;
 * everything else goes through DecodeImageMemory, which also fills in camera data and warnings.
 * Writing prepares the camera data only for formats that carry it and trims blocks too large for
 * JPEG. It encodes into an atomic file and commits only once encoding has finished and no
 * cancellation is pending.
 */
#include "ImageFile.h"

#include "../foundation/Files.h"
#include "../foundation/Progress.h"
#include "Codecs.h"

#include <algorithm>
#include <cctype>

namespace lmd {

namespace {

// Returns the extension, dot included, in lower case; "Photo.JPG" gives ".jpg", and a name with no
// extension gives an empty string. The byte is cast to unsigned char so that tolower never
// receives a negative value.
std::string LowerExtension(const std::filesystem::path& fileName) {
    std::string ext = fileName.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

tSaveFormat SaveFormatFor(const std::filesystem::path& fileName, bool pfmAllowed) {
    const std::string ext = LowerExtension(fileName);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif")
        return tSaveFormat::Jpeg;
    if (ext == ".png") return tSaveFormat::Png;
    if (ext == ".tif" || ext == ".tiff") return tSaveFormat::Tiff;
    if (ext == ".webp") return tSaveFormat::Webp;
    if (pfmAllowed && ext == ".pfm") return tSaveFormat::Pfm;
    // An unknown or empty extension, and ".pfm" when pfmAllowed is false, all fall through to BMP.
    return tSaveFormat::Bmp;
}

bool CarriesCameraData(tSaveFormat format) {
    return format == tSaveFormat::Jpeg || format == tSaveFormat::Png ||
           format == tSaveFormat::Tiff || format == tSaveFormat::Webp;
}

tLoadedImage ReadImageFile(const std::filesystem::path& fileName) {
    const tFileBytes file = ReadRegularFile(fileName, kMaxImageFileBytes);
    const char* bytes = reinterpret_cast<const char*>(file.Data.get());
    tLoadedImage loaded;
    loaded.Image = std::make_unique<tChannelImage>();
    tDecodeInfo info;
    // A PFM goes to ReadPfm, which leaves info untouched, so its Camera and Warnings come back
    // default-constructed.
    if (DetectImageFormat(std::string(bytes, std::min<size_t>(file.Size, 16))) == tImageFormat::Pfm)
        ReadPfm(std::string(bytes, file.Size), *loaded.Image);
    else
        DecodeImageMemory(file.Data.get(), file.Size, *loaded.Image, &info);
    loaded.Camera = std::move(info.Camera);
    loaded.Warnings = std::move(info.Warnings);
    return loaded;
}

void WriteImageFile(const tChannelImage& image, const tCameraData& source,
                    const std::filesystem::path& fileName, const tSaveOptions& options) {
    const tSaveFormat format = SaveFormatFor(fileName, options.AllowPfm);
    tCameraData camera;
    // Camera data is prepared only when the target format can hold it and the source has some;
    // otherwise camera stays empty.
    if (CarriesCameraData(format) && !source.Empty())
        camera = CameraDataForWriting(source, image.Width(), image.Height(), options.KeepExifXmp,
                                      options.Warnings);
    if (format == tSaveFormat::Jpeg) {
        // A JPEG marker segment holds at most 65533 bytes, signatures included.
        const auto dropIfLonger = [&](std::string& block, size_t limit, const char* what) {
            if (block.size() <= limit) return;
            block.clear();
            if (options.Warnings)
                options.Warnings->push_back(std::string(what) +
                                            " too large for a JPEG file: dropped");
        };
        // Each limit subtracts the block's signature from the 65533-byte segment; an EXIF block of
        // 65528 bytes is dropped, while one of 65527 is kept.
        dropIfLonger(camera.Exif, 65533 - 6, "EXIF data");
        dropIfLonger(camera.Xmp, 65533 - 29, "XMP data");
    }
    // A null pointer tells the encoders that there is nothing to embed, which also happens when
    // both blocks were dropped and nothing else remains.
    const tCameraData* embed = camera.Empty() ? nullptr : &camera;
    tAtomicFile file(fileName);
    switch (format) {
    case tSaveFormat::Pfm:
        WritePfm(image, file.Stream());
        break;
    case tSaveFormat::Jpeg:
        // Straight from the planes, a strip of rows at a time.
        EncodeJpeg(image, options.Quality, file.Stream(), embed);
        break;
    default: {
        tBitmap24 bitmap;
        // Apart from PFM and JPEG, every format is encoded from an 8-bit bitmap converted from the
        // channels.
        image.SaveToBitmap(bitmap);
        if (format == tSaveFormat::Png)
            EncodePng(bitmap, file.Stream(), embed);
        else if (format == tSaveFormat::Tiff)
            EncodeTiff(bitmap, file.Stream(), embed);
        else if (format == tSaveFormat::Webp)
            EncodeWebp(bitmap, options.Quality, file.Stream(), embed);
        else
            EncodeBmp(bitmap, file.Stream());
        break;
    }
    }
    // A save cancelled while it was being written leaves the target as it was.
    ThrowIfCancelled();
    // Reached only when encoding and the cancellation check have both returned without throwing;
    // any throw before this leaves the target untouched.
    file.Commit();
}

} // namespace lmd
