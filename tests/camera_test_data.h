// Camera data for the tests: the EXIF block, XMP packet and ICC profile a phone photo carries,
// made with exiv2, and what a written file carries, read back with exiv2 as other programs
// read it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <exiv2/exiv2.hpp>

namespace lmd::test {

// The values TestExif and TestXmp write, which the tests compare with what ReadBackWithExiv2
// returns.
inline constexpr const char* kPhotoDate = "2023:07:14 18:30:05";
inline constexpr const char* kPhotoMake = "Kestrel Optics";
inline constexpr const char* kPhotoModel = "KX-7";
// Degrees, minutes and seconds as three unsigned rationals, in the text form URationalValue::read
// parses.
inline constexpr const char* kPhotoLatitude = "52/1 31/1 1234/100";
inline constexpr const char* kPhotoTitle = "Harbour at dusk";

// A small but complete display profile: primaries, white point and a gamma of 2.2 for each
// channel, as a matrix/curve RGB profile has them.
inline std::string TestIccProfile() {
    // The ICC header is 128 bytes; any field not written below stays zero.
    std::string p(128, '\0');
    // ICC numbers are big-endian, so v is written most significant byte first, starting at offset
    // at.
    const auto be32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    const auto put = [](std::string& s, size_t at, const char* sig) {
        std::memcpy(&s[at], sig, 4);
    };
    be32(p, 8, 0x02100000); // version 2.1
    // Header fields by ICC offset: device class at 12, colour space at 16, connection space at 20,
    // and the file signature "acsp" at 36.
    put(p, 12, "mntr");
    put(p, 16, "RGB ");
    put(p, 20, "XYZ ");
    put(p, 36, "acsp");
    be32(p, 68, 0x0000F6D6); // D50
    be32(p, 72, 0x00010000);
    be32(p, 76, 0x0000D32D);
    put(p, 80, "lmdt");
    // An XYZType tag: the signature, four reserved bytes and three s15Fixed16 numbers, 20 bytes in
    // all.
    const auto xyz = [&](uint32_t x, uint32_t y, uint32_t z) {
        std::string t(20, '\0');
        put(t, 0, "XYZ ");
        be32(t, 8, x), be32(t, 12, y), be32(t, 16, z);
        return t;
    };
    std::string gamma(14, '\0');
    put(gamma, 0, "curv");
    // A count of 1 means the curve is a single gamma in u8Fixed8: 2 + 0x33 / 256 ≈ 2.2.
    be32(gamma, 8, 1);
    gamma[12] = 2, gamma[13] = char(0x33); // 2.2 as u8Fixed8
    gamma += std::string(2, '\0');         // to four bytes
    std::string desc(12, '\0');
    put(desc, 0, "desc");
    const std::string name = "Lumenade test RGB";
    be32(desc, 8, uint32_t(name.size() + 1));
    // The ASCII count includes the terminating zero, so 17 characters give 18; with the 78 bytes
    // added next, the tag is 12 + 18 + 78 = 108 bytes, already a multiple of four, so the padding
    // loop adds nothing.
    desc += name + '\0';
    desc += std::string(4 + 4 + 2 + 1 + 67, '\0'); // no Unicode and no Script Code text
    while (desc.size() % 4) desc += '\0';
    const std::pair<const char*, std::string> tags[] = {
        {"desc", desc},
        {"wtpt", xyz(0x0000F351, 0x00010000, 0x000116CC)},
        {"rXYZ", xyz(0x00006FA2, 0x000038F5, 0x00000390)},
        {"gXYZ", xyz(0x00006299, 0x0000B785, 0x000018DA)},
        {"bXYZ", xyz(0x000024A0, 0x00000F84, 0x0000B6CF)},
        {"rTRC", gamma},
        {"gTRC", gamma},
        {"bTRC", gamma},
    };
    const size_t count = sizeof tags / sizeof tags[0];
    // A tag count followed by one 12-byte entry per tag (signature, offset, size); eight tags give
    // 100 bytes.
    std::string table(4 + 12 * count, '\0');
    be32(table, 0, uint32_t(count));
    std::string data;
    // Offsets count from the profile's start, so the first tag's data sits at 128 + 100 = 228.
    size_t offset = 128 + table.size();
    for (size_t i = 0; i < count; ++i) {
        put(table, 4 + 12 * i, tags[i].first);
        be32(table, 8 + 12 * i, uint32_t(offset + data.size()));
        be32(table, 12 + 12 * i, uint32_t(tags[i].second.size()));
        // The three curves each get their own copy of the same bytes; the profile grows to 128 +
        // 100 + 108 + 4 × 20 + 3 × 16 = 464 bytes.
        data += tags[i].second;
    }
    p += table + data;
    // The size field at offset 0 is written last, once the whole profile is assembled.
    be32(p, 0, uint32_t(p.size()));
    return p;
}

// The EXIF a camera writes: maker, model, time taken, place, orientation, pixel size and,
// when given, a thumbnail (a JPEG file's bytes). As a TIFF structure, little-endian.
inline std::string TestExif(uint16_t orientation, uint32_t width, uint32_t height,
                            const std::string& thumbnail = {}) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = kPhotoMake;
    exif["Exif.Image.Model"] = kPhotoModel;
    exif["Exif.Image.Orientation"] = orientation;
    exif["Exif.Photo.DateTimeOriginal"] = kPhotoDate;
    exif["Exif.Photo.PixelXDimension"] = width;
    exif["Exif.Photo.PixelYDimension"] = height;
    exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::URationalValue latitude;
    latitude.read(kPhotoLatitude);
    // The latitude is added as an explicit rational value, parsed from kPhotoLatitude.
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
    // An empty thumbnail writes no thumbnail data.
    if (!thumbnail.empty())
        Exiv2::ExifThumb(exif).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte*>(thumbnail.data()),
            static_cast<long>(thumbnail.size()));
    Exiv2::Blob blob;
    // Encodes the data as a little-endian TIFF structure, with no image file around it.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return std::string(reinterpret_cast<const char*>(blob.data()), blob.size());
}

// The XMP a photo manager adds: a title, and the orientation and pixel size mirrored.
inline std::string TestXmp(int orientation, int width, int height) {
    // exiv2 needs the XMP parser initialised before XMP data is used.
    Exiv2::XmpParser::initialize();
    Exiv2::XmpData xmp;
    // The lang qualifier makes the title the x-default alternative of a language-alternative
    // value.
    xmp["Xmp.dc.title"] = std::string("lang=\"x-default\" ") + kPhotoTitle;
    xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
    xmp["Xmp.exif.PixelXDimension"] = std::to_string(width);
    xmp["Xmp.exif.PixelYDimension"] = std::to_string(height);
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    return packet;
}

// What exiv2 finds in a written file.
struct tReadBack {
    // When exiv2 cannot open or read the file, opened stays false and every other field keeps its
    // default; -1 marks a number that was not found.
    bool opened = false;
    bool hasExif = false, hasXmp = false, thumbnail = false;
    std::string date, make, model, latitude, title;
    long orientation = -1, xmpOrientation = -1, pixelX = -1, pixelY = -1;
    std::string icc;
};

inline tReadBack ReadBackWithExiv2(const std::string& path) {
    tReadBack r;
    Exiv2::XmpParser::initialize();
    std::unique_ptr<Exiv2::Image> image;
    try {
        // An exiv2 error thrown on opening or on reading leaves the result unopened.
        image.reset(Exiv2::ImageFactory::open(path).release());
        image->readMetadata();
    } catch (const Exiv2::AnyError&) {
        return r;
    }
    r.opened = true;
    const Exiv2::ExifData& exif = image->exifData();
    const Exiv2::XmpData& xmp = image->xmpData();
    r.hasExif = !exif.empty();
    r.hasXmp = !xmp.empty();
    // A missing key reads as an empty string here and as -1 in number.
    const auto text = [&](const char* key) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string() : it->toString();
    };
    const auto number = [&](const char* key) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? -1L : it->toLong();
    };
    r.date = text("Exif.Photo.DateTimeOriginal");
    r.make = text("Exif.Image.Make");
    r.model = text("Exif.Image.Model");
    r.latitude = text("Exif.GPSInfo.GPSLatitude");
    r.orientation = number("Exif.Image.Orientation");
    r.pixelX = number("Exif.Photo.PixelXDimension");
    r.pixelY = number("Exif.Photo.PixelYDimension");
    // A thumbnail counts only when exiv2 can copy out some bytes of one.
    r.thumbnail = Exiv2::ExifThumbC(exif).copy().size_ > 0;
    const auto title = xmp.findKey(Exiv2::XmpKey("Xmp.dc.title"));
    if (title != xmp.end()) r.title = title->toString(0);
    const auto turned = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (turned != xmp.end()) r.xmpOrientation = turned->toLong();
    // A profile the file format carries on its own wins; otherwise the profile stored in the EXIF
    // tag InterColorProfile is taken.
    if (image->iccProfileDefined()) {
        r.icc.assign(reinterpret_cast<const char*>(image->iccProfile()->pData_),
                     static_cast<size_t>(image->iccProfile()->size_));
    } else {
        const auto icc = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
        if (icc != exif.end()) {
            std::string bytes(static_cast<size_t>(icc->size()), '\0');
            // The tag's raw bytes are copied as stored, with no byte-order conversion.
            icc->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::invalidByteOrder);
            r.icc = bytes;
        }
    }
    return r;
}

} // namespace lmd::test
