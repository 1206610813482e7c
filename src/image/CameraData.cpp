// EXIF and XMP through exiv2. exiv2's XMP toolkit keeps global state and its message handler is
// global, so every call into the library holds one lock; the work is small beside the codecs.
#include "CameraData.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>

#include <exiv2/exiv2.hpp>

namespace lmd {

namespace {

std::mutex& Exiv2Lock() {
    static std::mutex lock;
    return lock;
}

// exiv2's own remarks never reach the terminal. They are not passed on either: what they say
// depends on what the library has seen before in the process (it remarks on an XMP namespace
// only once), and the notes below say what became of the data.
void IgnoreMessage(int, const char*) {}

class tExiv2Session {
public:
    tExiv2Session() : guard_(Exiv2Lock()) {
        static std::once_flag once;
        std::call_once(once, [] {
            Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
            Exiv2::LogMsg::setHandler(IgnoreMessage);
            Exiv2::XmpParser::initialize();
        });
    }
    tExiv2Session(const tExiv2Session&) = delete;
    tExiv2Session& operator=(const tExiv2Session&) = delete;

private:
    std::lock_guard<std::mutex> guard_;
};

void Note(std::vector<std::string>* warnings, const std::string& text) {
    if (warnings) warnings->push_back(text);
}

bool StartsAsTiff(const std::string& block) {
    return block.size() >= 8 &&
           (block.compare(0, 4, "II*\0", 4) == 0 || block.compare(0, 4, "MM\0*", 4) == 0);
}

const Exiv2::byte* Bytes(const std::string& s) {
    return reinterpret_cast<const Exiv2::byte*>(s.data());
}

// Sets a size tag to the written size when the block has it, as SHORT where it was SHORT and
// the value fits.
void SetDimension(Exiv2::ExifData& exif, const char* key, int value) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return;
    if (it->typeId() == Exiv2::unsignedShort && value <= 0xFFFF)
        it->setValue(std::to_string(value)); // parsed as the datum's own type
    else
        *it = static_cast<uint32_t>(value);
}

// The tags of a TIFF's first directory that describe its own pixels and storage. They belong
// to whichever file is written, never to the camera data carried over.
bool IsPixelLayoutTag(uint16_t tag) {
    switch (tag) {
    case 0x00FE: // NewSubfileType
    case 0x00FF: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x0107: // Thresholding
    case 0x010A: // FillOrder
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x011C: // PlanarConfiguration
    case 0x013D: // Predictor
    case 0x0140: // ColorMap
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x014A: // SubIFDs
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x0154: // SMinSampleValue
    case 0x0155: // SMaxSampleValue
    case 0x015B: // JPEGTables
    case 0x0201: // JPEGInterchangeFormat
    case 0x0202: // JPEGInterchangeFormatLength
    case 0x0211: // YCbCrCoefficients
    case 0x0212: // YCbCrSubSampling
    case 0x0213: // YCbCrPositioning
    case 0x0214: // ReferenceBlackWhite
    case 0x02BC: // XMLPacket: carried as the XMP packet
    case 0x8773: // InterColorProfile: carried as the colour profile
        return true;
    default:
        return false;
    }
}

void DropPixelLayoutTags(Exiv2::ExifData& exif) {
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() == "Image" && IsPixelLayoutTag(it->tag()))
            it = exif.erase(it);
        else
            ++it;
    }
}

std::string RewriteExif(const std::string& block, int width, int height,
                        std::vector<std::string>* warnings) {
    const std::string tiff = WithoutExifPrefix(block);
    if (!StartsAsTiff(tiff)) {
        Note(warnings, "EXIF data dropped: not an EXIF block");
        return {};
    }
    Exiv2::ExifData exif;
    const Exiv2::ByteOrder order =
        Exiv2::ExifParser::decode(exif, Bytes(tiff), static_cast<uint32_t>(tiff.size()));
    if (exif.empty()) {
        Note(warnings, "EXIF data dropped: it could not be read");
        return {};
    }
    // The picture is written upright at its own size, and a thumbnail would show the old one.
    Exiv2::ExifThumb(exif).erase();
    DropPixelLayoutTags(exif);
    for (Exiv2::Exifdatum& d : exif)
        if (d.groupName() == "Image" && d.tag() == 0x0112) d = static_cast<uint16_t>(1);
    SetDimension(exif, "Exif.Photo.PixelXDimension", width);
    SetDimension(exif, "Exif.Photo.PixelYDimension", height);
    Exiv2::Blob out;
    Exiv2::ExifParser::encode(out, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order,
                              exif);
    if (out.empty()) {
        Note(warnings, "EXIF data dropped: it could not be written");
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Sets an XMP property the packet already has; true when it changed.
bool SetXmpIfPresent(Exiv2::XmpData& xmp, const char* key, int value) {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    const std::string text = std::to_string(value);
    if (it == xmp.end() || it->toString() == text) return false;
    it->setValue(text);
    return true;
}

std::string RewriteXmp(const std::string& packet, int width, int height) {
    Exiv2::XmpData xmp;
    // A packet exiv2 cannot read cannot be rewritten; other programs will not read an
    // orientation from it either, so it goes on as it is.
    if (Exiv2::XmpParser::decode(xmp, packet) != 0 || xmp.empty()) return packet;
    bool changed = SetXmpIfPresent(xmp, "Xmp.tiff.Orientation", 1);
    changed |= SetXmpIfPresent(xmp, "Xmp.exif.PixelXDimension", width);
    changed |= SetXmpIfPresent(xmp, "Xmp.exif.PixelYDimension", height);
    changed |= SetXmpIfPresent(xmp, "Xmp.tiff.ImageWidth", width);
    changed |= SetXmpIfPresent(xmp, "Xmp.tiff.ImageLength", height);
    if (!changed) return packet;
    std::string out;
    if (Exiv2::XmpParser::encode(out, xmp) != 0 || out.empty()) return packet;
    return out;
}

} // namespace

std::string WithoutExifPrefix(std::string block) {
    if (block.size() >= 6 && block.compare(0, 6, "Exif\0\0", 6) == 0) block.erase(0, 6);
    return block;
}

tCameraData CameraDataForWriting(const tCameraData& source, int width, int height, bool keepExifXmp,
                                 std::vector<std::string>* warnings) {
    tCameraData out;
    out.Icc = source.Icc;
    if (!keepExifXmp || (source.Exif.empty() && source.Xmp.empty())) return out;
    tExiv2Session session;
    if (!source.Exif.empty()) {
        try {
            out.Exif = RewriteExif(source.Exif, width, height, warnings);
        } catch (const std::exception& e) {
            Note(warnings, std::string("EXIF data dropped: ") + e.what());
            out.Exif.clear();
        }
    }
    if (!source.Xmp.empty()) {
        try {
            out.Xmp = RewriteXmp(source.Xmp, width, height);
        } catch (const std::exception&) {
            out.Xmp = source.Xmp;
        }
    }
    return out;
}

std::string ExifFromTiffFile(const uint8_t* data, size_t size, std::vector<std::string>* warnings) {
    if (size < 8 || size > 0xFFFFFFFFull) return {};
    tExiv2Session session;
    try {
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        const Exiv2::ByteOrder order =
            Exiv2::TiffParser::decode(exif, iptc, xmp, data, static_cast<uint32_t>(size));
        DropPixelLayoutTags(exif);
        // Later directories (pages, previews) belong to the TIFF, not to the photo's data.
        for (auto it = exif.begin(); it != exif.end();) {
            const std::string group = it->groupName();
            if (group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop")
                ++it;
            else
                it = exif.erase(it);
        }
        if (exif.empty()) return {};
        Exiv2::Blob out;
        Exiv2::ExifParser::encode(
            out, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    } catch (const std::exception& e) {
        Note(warnings, std::string("EXIF data not kept: ") + e.what());
        return {};
    }
}

std::string AddExifToTiffFile(const std::string& tiff, const std::string& exif) {
    if (exif.empty()) return tiff;
    tExiv2Session session;
    try {
        Exiv2::ExifData fileExif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        std::string bytes = tiff;
        auto* data = reinterpret_cast<Exiv2::byte*>(bytes.data());
        const Exiv2::ByteOrder order = Exiv2::TiffParser::decode(
            fileExif, iptc, xmp, data, static_cast<uint32_t>(bytes.size()));
        Exiv2::ExifData camera;
        Exiv2::ExifParser::decode(camera, Bytes(exif), static_cast<uint32_t>(exif.size()));
        DropPixelLayoutTags(camera);
        for (const Exiv2::Exifdatum& d : camera) {
            const Exiv2::ExifKey key(d.key());
            const auto it = fileExif.findKey(key);
            if (it != fileExif.end()) fileExif.erase(it);
            fileExif.add(d);
        }
        Exiv2::MemIo io;
        const Exiv2::WriteMethod method = Exiv2::TiffParser::encode(
            io, data, static_cast<uint32_t>(bytes.size()), order, fileExif, iptc, xmp);
        if (method == Exiv2::wmNonIntrusive) return bytes;
        if (io.size() <= 0) throw std::runtime_error("no TIFF structure written");
        std::string out(static_cast<size_t>(io.size()), '\0');
        io.seek(0, Exiv2::BasicIo::beg);
        if (static_cast<size_t>(io.read(reinterpret_cast<Exiv2::byte*>(out.data()), io.size())) !=
            out.size())
            throw std::runtime_error("TIFF structure could not be read back");
        return out;
    } catch (const Exiv2::AnyError& e) {
        throw std::runtime_error(std::string("TIFF camera data could not be written: ") + e.what());
    }
}

namespace {

uint32_t ReadNumber(const uint8_t* p, bool littleEndian, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[littleEndian ? i : bytes - 1 - i]) << (8 * i);
    return v;
}

} // namespace

int ExifOrientation(const uint8_t* tiff, size_t n) {
    if (n < 8) return 1;
    bool le;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        le = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        le = false;
    else
        return 1;
    if (ReadNumber(tiff + 2, le, 2) != 42) return 1;
    const uint64_t ifd = ReadNumber(tiff + 4, le, 4);
    if (ifd + 2 > n) return 1;
    const uint32_t count = ReadNumber(tiff + ifd, le, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + 12ull * i;
        if (entry + 12 > n) break;
        if (ReadNumber(tiff + entry, le, 2) != 0x0112) continue;
        const uint32_t type = ReadNumber(tiff + entry + 2, le, 2);
        const uint32_t values = ReadNumber(tiff + entry + 4, le, 4);
        // One SHORT or one LONG, both stored in the entry itself.
        uint32_t v;
        if (type == 3 && values >= 1 && values <= 2)
            v = ReadNumber(tiff + entry + 8, le, 2);
        else if (type == 4 && values == 1)
            v = ReadNumber(tiff + entry + 8, le, 4);
        else
            return 1;
        return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
    return 1;
}

} // namespace lmd
