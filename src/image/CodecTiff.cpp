// TIFF through libtiff, read from and written to memory. The common layouts (1 to 16-bit grey,
// RGB and palette samples, contiguous or in planes, strips or tiles) are converted here, so
// that deep samples are rounded to 8 bits; everything else libtiff can turn into RGBA goes
// through its RGBA interface. libtiff's messages are collected per file, never printed.
#include "Codecs.h"

#include "CameraData.h"
#include "CodecDetail.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiffio.h>

namespace lmd {

namespace {

// No single allocation libtiff makes for a picture within the pixel limit comes near this;
// a hostile file that asks for more is refused instead of exhausting memory.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(512) << 20;
// The largest tile we decode in one piece.
constexpr uint64_t kMaxTileBytes = uint64_t(256) << 20;
// More warnings than this from one file add nothing.
constexpr size_t kMaxWarnings = 8;

[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

// ---- memory as a file

struct tTiffMemory {
    const uint8_t* data = nullptr; // reading
    std::string* sink = nullptr;   // writing
    uint64_t size = 0;
    uint64_t pos = 0;
};

tmsize_t ReadMemory(thandle_t h, void* buffer, tmsize_t n) {
    auto* m = static_cast<tTiffMemory*>(h);
    if (n <= 0 || m->pos >= m->size) return 0;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), m->size - m->pos);
    const uint8_t* from = m->sink ? reinterpret_cast<const uint8_t*>(m->sink->data()) : m->data;
    std::memcpy(buffer, from + m->pos, count);
    m->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteMemory(thandle_t h, void* buffer, tmsize_t n) {
    auto* m = static_cast<tTiffMemory*>(h);
    if (!m->sink || n < 0) return -1;
    const uint64_t end = m->pos + static_cast<uint64_t>(n);
    if (end > m->sink->size()) m->sink->resize(end);
    std::memcpy(m->sink->data() + m->pos, buffer, static_cast<size_t>(n));
    m->pos = end;
    m->size = m->sink->size();
    return n;
}

toff_t SeekMemory(thandle_t h, toff_t offset, int whence) {
    auto* m = static_cast<tTiffMemory*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = m->pos;
    if (whence == SEEK_END) base = m->size;
    const uint64_t target = base + offset;
    if (target < base) return static_cast<toff_t>(-1);
    // A writer may seek past the end; the gap is filled when it writes there.
    m->pos = target;
    return target;
}

int CloseMemory(thandle_t) {
    return 0;
}

toff_t SizeOfMemory(thandle_t h) {
    return static_cast<tTiffMemory*>(h)->size;
}

// Reading maps the buffer itself, so uncompressed strips are used where they lie.
int MapMemory(thandle_t h, void** base, toff_t* size) {
    auto* m = static_cast<tTiffMemory*>(h);
    if (m->sink) return 0;
    *base = const_cast<uint8_t*>(m->data);
    *size = m->size;
    return 1;
}

void UnmapMemory(thandle_t, void*, toff_t) {}

// ---- messages

struct tTiffMessages {
    std::string firstError;
    std::vector<std::string> warnings;
};

std::string Format(const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::string line = codec::OneLine(text);
    if (module && *module) line = std::string(module) + ": " + line;
    return line;
}

int OnTiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<tTiffMessages*>(user);
    if (m->firstError.empty()) m->firstError = Format(module, fmt, ap);
    return 1; // handled: nothing goes to the terminal
}

int OnTiffWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<tTiffMessages*>(user);
    const std::string line = Format(module, fmt, ap);
    // Private tags of other programs are normal in TIFF files and change nothing here.
    if (line.find("Unknown field with tag") != std::string::npos) return 1;
    if (m->warnings.size() < kMaxWarnings) m->warnings.push_back("TIFF: " + line);
    return 1;
}

// Messages raised where no file handle exists yet would go to the process-wide handlers,
// whose default prints to the terminal.
void SilenceGlobalHandlers() {
    static const bool done = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)done;
}

struct tTiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using tTiffPtr = std::unique_ptr<TIFF, tTiffCloser>;

struct tOptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

tTiffPtr OpenMemory(tTiffMemory& memory, tTiffMessages& messages, const char* mode) {
    SilenceGlobalHandlers();
    std::unique_ptr<TIFFOpenOptions, tOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) Fail("TIFF codec could not be created");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, &messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
    return tTiffPtr(TIFFClientOpenExt("TIFF", mode, &memory, ReadMemory, WriteMemory, SeekMemory,
                                      CloseMemory, SizeOfMemory, MapMemory, UnmapMemory,
                                      options.get()));
}

[[noreturn]] void FailRead(const tTiffMessages& messages, const char* what) {
    if (!messages.firstError.empty()) Fail("invalid TIFF data: " + messages.firstError);
    Fail(std::string("invalid TIFF data: ") + what);
}

// ---- the common layouts

struct tLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint32_t maxValue = 1;
    // Palette colours, blue, green, red per entry.
    std::vector<uint8_t> palette;
};

// Sample `index` of a row of packed samples: bytes, native 16-bit words (libtiff has already
// put them in this machine's order), or bit fields from the most significant bit on.
inline uint32_t SampleAt(const uint8_t* row, size_t index, unsigned bits) {
    if (bits == 8) return row[index];
    if (bits == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return v;
    }
    const uint64_t first = index * bits;
    uint32_t v = 0;
    for (unsigned b = 0; b < bits; ++b) {
        const uint64_t bit = first + b;
        v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
    }
    return v;
}

// One pixel's colour from its first sample (grey, palette) or first three (RGB).
inline void PutPixel(const tLayout& l, uint32_t s0, uint32_t s1, uint32_t s2, uint8_t* bgr) {
    switch (l.photometric) {
    case PHOTOMETRIC_PALETTE: {
        const size_t entry = static_cast<size_t>(s0) * 3;
        if (entry + 3 > l.palette.size()) Fail("TIFF palette index out of range");
        std::memcpy(bgr, &l.palette[entry], 3);
        break;
    }
    case PHOTOMETRIC_RGB:
        bgr[0] = codec::ScaleToByte(s2, l.maxValue);
        bgr[1] = codec::ScaleToByte(s1, l.maxValue);
        bgr[2] = codec::ScaleToByte(s0, l.maxValue);
        break;
    case PHOTOMETRIC_MINISWHITE:
        bgr[0] = bgr[1] = bgr[2] = codec::ScaleToByte(l.maxValue - s0, l.maxValue);
        break;
    default:
        bgr[0] = bgr[1] = bgr[2] = codec::ScaleToByte(s0, l.maxValue);
        break;
    }
}

// A 16-bit sample to a byte, as ScaleToByte with max 65535; the constant divisor makes it a
// multiplication, which counts for the usual 16-bit photos.
inline uint8_t From16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<uint8_t>((uint32_t(v) * 255u + 32767u) / 65535u);
}

// n pixels of interleaved samples.
void ConvertContig(const tLayout& l, const uint8_t* src, uint32_t n, uint8_t* bgr) {
    const unsigned spp = l.samples;
    const bool rgb = l.photometric == PHOTOMETRIC_RGB;
    if (rgb && l.bits == 8) {
        for (uint32_t i = 0; i < n; ++i, src += spp, bgr += 3)
            bgr[0] = src[2], bgr[1] = src[1], bgr[2] = src[0];
        return;
    }
    if (rgb && l.bits == 16) {
        for (uint32_t i = 0; i < n; ++i, src += 2 * spp, bgr += 3)
            bgr[0] = From16(src + 4), bgr[1] = From16(src + 2), bgr[2] = From16(src);
        return;
    }
    if (l.photometric == PHOTOMETRIC_MINISBLACK && l.bits == 16) {
        for (uint32_t i = 0; i < n; ++i, src += 2 * spp, bgr += 3)
            bgr[0] = bgr[1] = bgr[2] = From16(src);
        return;
    }
    for (uint32_t i = 0; i < n; ++i, bgr += 3) {
        const size_t at = static_cast<size_t>(i) * spp;
        const uint32_t s0 = SampleAt(src, at, l.bits);
        const uint32_t s1 = rgb ? SampleAt(src, at + 1, l.bits) : 0;
        const uint32_t s2 = rgb ? SampleAt(src, at + 2, l.bits) : 0;
        PutPixel(l, s0, s1, s2, bgr);
    }
}

// n samples of one plane: plane 0 of grey and palette pictures gives the whole colour, the
// three planes of an RGB picture give red, green and blue in turn.
void ConvertPlane(const tLayout& l, const uint8_t* src, uint32_t n, unsigned plane, uint8_t* bgr) {
    if (l.photometric == PHOTOMETRIC_RGB) {
        uint8_t* out = bgr + (2 - plane);
        if (l.bits == 16) {
            for (uint32_t i = 0; i < n; ++i, out += 3) *out = From16(src + 2 * i);
            return;
        }
        for (uint32_t i = 0; i < n; ++i, out += 3)
            *out = codec::ScaleToByte(SampleAt(src, i, l.bits), l.maxValue);
        return;
    }
    for (uint32_t i = 0; i < n; ++i, bgr += 3) PutPixel(l, SampleAt(src, i, l.bits), 0, 0, bgr);
}

// Palette entries are 16-bit; some old writers stored 8-bit values in them.
void ReadPalette(TIFF* tif, tLayout& l) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        Fail("TIFF palette is missing");
    const size_t n = size_t(1) << l.bits;
    bool eightBit = true;
    for (size_t i = 0; i < n && eightBit; ++i)
        eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
    const uint32_t max = eightBit ? 255 : 65535;
    l.palette.resize(n * 3);
    for (size_t i = 0; i < n; ++i) {
        l.palette[3 * i] = codec::ScaleToByte(blue[i], max);
        l.palette[3 * i + 1] = codec::ScaleToByte(green[i], max);
        l.palette[3 * i + 2] = codec::ScaleToByte(red[i], max);
    }
}

// Whether the layout is one the converters above handle; JPEG-compressed YCbCr is handed over
// as RGB by libtiff's codec.
bool ReadCommonLayout(TIFF* tif, tLayout& l) {
    uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) return false;
    if (l.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
        l.planar == PLANARCONFIG_CONTIG && l.bits == 8 && l.samples == 3) {
        if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) return false;
        l.photometric = PHOTOMETRIC_RGB;
    }
    if (l.bits < 1 || l.bits > 16 || l.samples < 1) return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        break;
    case PHOTOMETRIC_RGB:
        if (l.samples < 3) return false;
        break;
    case PHOTOMETRIC_PALETTE:
        if (l.bits > 8) return false;
        ReadPalette(tif, l);
        break;
    default:
        return false;
    }
    l.maxValue = (uint32_t(1) << l.bits) - 1;
    return true;
}

// Strips are decoded whole, which spares the codecs a call per row; a strip beyond this size
// (a whole large picture in one) is read a row at a time instead.
constexpr uint64_t kMaxWholeStripBytes = uint64_t(64) << 20;

void ReadStrips(TIFF* tif, const tLayout& l, tBitmap24& bitmap, const tTiffMessages& messages) {
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize <= 0) FailRead(messages, "no scanline size");
    const bool planes = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    // Planes beyond the colour (alpha and extra samples) are not read at all.
    const unsigned planeCount = !planes ? 1 : (l.photometric == PHOTOMETRIC_RGB ? 3 : 1);
    const auto convert = [&](const uint8_t* src, uint32_t y, unsigned plane) {
        uint8_t* row = bitmap.Row(static_cast<int>(y));
        if (planes)
            ConvertPlane(l, src, l.width, plane, row);
        else
            ConvertContig(l, src, l.width, row);
    };
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
    const uint64_t stripBytes = TIFFStripSize64(tif);
    const uint64_t stripRows = static_cast<uint64_t>(lineSize) * rowsPerStrip;
    if (stripBytes >= stripRows && stripBytes <= kMaxWholeStripBytes) {
        std::vector<uint8_t> strip(static_cast<size_t>(stripBytes));
        for (unsigned plane = 0; plane < planeCount; ++plane)
            for (uint32_t y = 0; y < l.height; y += rowsPerStrip) {
                const uint32_t rows = std::min(rowsPerStrip, l.height - y);
                const tmsize_t got = TIFFReadEncodedStrip(
                    tif, TIFFComputeStrip(tif, y, static_cast<uint16_t>(plane)), strip.data(),
                    static_cast<tmsize_t>(stripBytes));
                if (got < 0 || static_cast<uint64_t>(got) < static_cast<uint64_t>(lineSize) * rows)
                    FailRead(messages, "a strip could not be read");
                for (uint32_t r = 0; r < rows; ++r)
                    convert(strip.data() + static_cast<size_t>(r) * lineSize, y + r, plane);
            }
        return;
    }
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    for (unsigned plane = 0; plane < planeCount; ++plane)
        for (uint32_t y = 0; y < l.height; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, static_cast<uint16_t>(plane)) < 0)
                FailRead(messages, "a row could not be read");
            convert(line.data(), y, plane);
        }
}

void ReadTiles(TIFF* tif, const tLayout& l, tBitmap24& bitmap, const tTiffMessages& messages) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const uint64_t tileBytes = TIFFTileSize64(tif);
    const uint64_t rowBytes = TIFFTileRowSize64(tif);
    if (tw == 0 || th == 0 || tileBytes == 0 || rowBytes == 0 || tileBytes > kMaxTileBytes ||
        rowBytes * th > tileBytes)
        Fail("invalid TIFF tile size (" + std::to_string(tw) + " x " + std::to_string(th) + ")");
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    const bool planes = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const unsigned planeCount = !planes ? 1 : (l.photometric == PHOTOMETRIC_RGB ? 3 : 1);
    for (uint32_t ty = 0; ty < l.height; ty += th)
        for (uint32_t tx = 0; tx < l.width; tx += tw)
            for (unsigned plane = 0; plane < planeCount; ++plane) {
                const uint32_t index =
                    TIFFComputeTile(tif, tx, ty, 0, static_cast<uint16_t>(plane));
                if (TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tileBytes)) <
                    0)
                    FailRead(messages, "a tile could not be read");
                const uint32_t n = std::min(tw, l.width - tx);
                const uint32_t rows = std::min(th, l.height - ty);
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint8_t* src = tile.data() + r * rowBytes;
                    uint8_t* dst = bitmap.Row(static_cast<int>(ty + r)) + 3 * size_t(tx);
                    if (planes)
                        ConvertPlane(l, src, n, plane, dst);
                    else
                        ConvertContig(l, src, n, dst);
                }
            }
}

// ---- everything else libtiff converts

void ReadThroughRgba(TIFF* tif, uint32_t width, uint32_t height, tBitmap24& bitmap,
                     const tTiffMessages& messages) {
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif, why)) Fail(std::string("unsupported TIFF image: ") + why);
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 0, why)) Fail(std::string("unsupported TIFF image: ") + why);
    struct tEnd {
        TIFFRGBAImage* img;
        ~tEnd() { TIFFRGBAImageEnd(img); }
    } end{&img};
    // Rows in stored order: the orientation is applied afterwards, like for the other layouts.
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.orientation = ORIENTATION_TOPLEFT;
    // A band of whole strips or tiles at a time, so that none is decoded twice.
    uint32_t band = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    band = std::clamp<uint32_t>(band, 1, height);
    std::vector<uint32_t> raster(static_cast<size_t>(width) * band);
    for (uint32_t y = 0; y < height; y += band) {
        const uint32_t rows = std::min(band, height - y);
        img.row_offset = static_cast<int>(y);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), width, rows))
            FailRead(messages, "the picture could not be converted");
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t* src = raster.data() + static_cast<size_t>(r) * width;
            uint8_t* dst = bitmap.Row(static_cast<int>(y + r));
            for (uint32_t x = 0; x < width; ++x, dst += 3) {
                dst[0] = static_cast<uint8_t>(TIFFGetB(src[x]));
                dst[1] = static_cast<uint8_t>(TIFFGetG(src[x]));
                dst[2] = static_cast<uint8_t>(TIFFGetR(src[x]));
            }
        }
    }
}

void TakeCameraData(TIFF* tif, const uint8_t* data, size_t size, tDecodeInfo& info) {
    uint32_t count = 0;
    void* bytes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &bytes) && bytes && count > 0)
        info.Camera.Icc.assign(static_cast<const char*>(bytes), count);
    count = 0, bytes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &count, &bytes) && bytes && count > 0)
        info.Camera.Xmp.assign(static_cast<const char*>(bytes), count);
    info.Camera.Exif = ExifFromTiffFile(data, size, &info.Warnings);
}

} // namespace

namespace codec {

tBitmap24 DecodeTiff(const uint8_t* data, size_t size, tDecodeInfo* info) {
    tTiffMemory memory;
    memory.data = data;
    memory.size = size;
    tTiffMessages messages;
    const tTiffPtr tif = OpenMemory(memory, messages, "r");
    if (!tif) FailRead(messages, "no image directory");
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        FailRead(messages, "no image size");
    CheckImageSize("TIFF", width, height);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);

    tLayout layout;
    layout.width = width;
    layout.height = height;
    const bool common = ReadCommonLayout(tif.get(), layout);
    tBitmap24 bitmap(static_cast<int>(width), static_cast<int>(height));
    if (!common)
        ReadThroughRgba(tif.get(), width, height, bitmap, messages);
    else if (TIFFIsTiled(tif.get()))
        ReadTiles(tif.get(), layout, bitmap, messages);
    else
        ReadStrips(tif.get(), layout, bitmap, messages);
    if (info) {
        TakeCameraData(tif.get(), data, size, *info);
        for (std::string& w : messages.warnings) info->Warnings.push_back(std::move(w));
    }
    if (orientation > ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT)
        return Orient(bitmap, orientation);
    return bitmap;
}

} // namespace codec

void EncodeTiff(const tBitmap24& bitmap, std::FILE* out, const tCameraData* camera) {
    if (!out) Fail("TIFF write failed: no output file");
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0) Fail("cannot write an empty image as TIFF");
    std::string file;
    tTiffMemory memory;
    memory.sink = &file;
    tTiffMessages messages;
    {
        const tTiffPtr tif = OpenMemory(memory, messages, "w");
        if (!tif) Fail("TIFF write failed: " + messages.firstError);
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // Strips of about 256 KB: large enough for deflate, small enough to read in pieces.
        const uint32_t rows = std::max<uint32_t>(1, (256u << 10) / (3u * static_cast<uint32_t>(w)));
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::min<uint32_t>(rows, static_cast<uint32_t>(h)));
        if (camera && !camera->Icc.empty())
            TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(camera->Icc.size()),
                         camera->Icc.data());
        if (camera && !camera->Xmp.empty())
            TIFFSetField(t, TIFFTAG_XMLPACKET, static_cast<uint32_t>(camera->Xmp.size()),
                         camera->Xmp.data());
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * 3);
        for (int y = 0; y < h; ++y) {
            const uint8_t* bgr = bitmap.Row(y);
            for (size_t i = 0; i < rgb.size(); i += 3)
                rgb[i] = bgr[i + 2], rgb[i + 1] = bgr[i + 1], rgb[i + 2] = bgr[i];
            if (TIFFWriteScanline(t, rgb.data(), static_cast<uint32_t>(y), 0) < 0)
                Fail("TIFF write failed: " + messages.firstError);
        }
        if (!TIFFWriteDirectory(t)) Fail("TIFF write failed: " + messages.firstError);
    }
    if (!messages.firstError.empty()) Fail("TIFF write failed: " + messages.firstError);
    if (camera && !camera->Exif.empty()) file = AddExifToTiffFile(file, camera->Exif);
    codec::WriteAll("TIFF", file.data(), file.size(), out);
}

} // namespace lmd
