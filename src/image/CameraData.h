// Camera data: the EXIF and XMP metadata and the ICC colour profile a photo carries besides its
// pixels. The readers take the raw blocks out of a file and the writers embed them again; this
// unit rewrites them for a new file through exiv2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lmd {

struct tCameraData {
    // The EXIF block as a TIFF structure ("II*\0" or "MM\0*" first), without the "Exif\0\0"
    // prefix JPEG files put before it.
    std::string Exif;
    // The XMP packet, UTF-8 XML.
    std::string Xmp;
    // The ICC colour profile.
    std::string Icc;

    bool Empty() const { return Exif.empty() && Xmp.empty() && Icc.empty(); }
};

// The camera data of a picture about to be written at width x height: the orientation becomes 1
// (the pixels are upright), the pixel dimensions become the written size and the EXIF
// thumbnail is dropped; nothing else changes. Without keepExifXmp only the colour profile is
// kept. EXIF that cannot be read is dropped, since its orientation could not be reset; each
// such loss adds a one-line note to `warnings`.
tCameraData CameraDataForWriting(const tCameraData& source, int width, int height, bool keepExifXmp,
                                 std::vector<std::string>* warnings = nullptr);

// The EXIF of a TIFF file (its first directory, with the EXIF and GPS directories) as a block
// for the other formats, without the tags that describe the TIFF's own pixel layout. Empty when
// there is nothing to keep or the structure cannot be read.
std::string ExifFromTiffFile(const uint8_t* data, size_t size,
                             std::vector<std::string>* warnings = nullptr);

// Adds the EXIF block to a TIFF file written without it; the pixels, the colour profile and
// the XMP already in the file stay. Throws std::runtime_error when the file cannot be rewritten.
std::string AddExifToTiffFile(const std::string& tiff, const std::string& exif);

// The orientation (1 ... 8) stored in an EXIF block's first directory, as SHORT or LONG; 1 when
// it is absent, out of range or unreadable.
int ExifOrientation(const uint8_t* tiff, size_t size);

// Removes the "Exif\0\0" prefix some writers put before the TIFF structure.
std::string WithoutExifPrefix(std::string block);

} // namespace lmd
