// Image files as a whole: a file read into channels with its camera data, and channels written
// to a file in the format its name asks for, with the camera data made to fit.
#pragma once

#include "CameraData.h"
#include "uBitmap.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lmd {

enum class tSaveFormat { Jpeg, Png, Tiff, Webp, Bmp, Pfm };
// By the extension, in any letter case: ".jpg", ".jpeg", ".jpe", ".jfif" are JPEG, ".png" PNG,
// ".tif", ".tiff" TIFF, ".webp" WebP; with pfmAllowed ".pfm" is PFM; ".bmp" and everything else
// is BMP.
tSaveFormat SaveFormatFor(const std::filesystem::path& fileName, bool pfmAllowed = false);
// Whether the format carries camera data (JPEG, PNG, TIFF and WebP do).
bool CarriesCameraData(tSaveFormat format);

struct tSaveOptions {
    int Quality = 90;        // JPEG and WebP, 0 ... 100; WebP is lossless at 100
    bool AllowPfm = false;   // ".pfm" writes the exact float planes (the command-line tool)
    bool KeepExifXmp = true; // false: of the camera data only the colour profile is written
    // Camera data that could not be written is reported here, one line each.
    std::vector<std::string>* Warnings = nullptr;
};

struct tLoadedImage {
    std::unique_ptr<tChannelImage> Image;
    tCameraData Camera;
    std::vector<std::string> Warnings; // one line for each problem the decoder worked around
};

// Reads a regular file of at most the size limit, recognised by its contents; throws on any
// failure.
tLoadedImage ReadImageFile(const std::filesystem::path& fileName);

// Writes to a temporary file beside the target and renames it into place, so a failed or
// cancelled write leaves an existing file as it was. JPEG, PNG, TIFF and WebP files get the
// camera data, made to fit the written picture. Throws on failure.
void WriteImageFile(const tChannelImage& image, const tCameraData& camera,
                    const std::filesystem::path& fileName, const tSaveOptions& options);

} // namespace lmd
