#include "word/pngencoder.h"

#include <QtEndian>

#include <limits>
#include <memory>
#include <vector>

#include <libdeflate.h>

namespace cadre {

namespace {

constexpr uchar upFilter = 2;
constexpr int compressionLevel = 1;

void appendChunk(QByteArray &png, const char type[4], const QByteArray &data)
{
    uchar length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(reinterpret_cast<const char *>(length), 4);
    const int typeAt = png.size();
    png.append(type, 4);
    png.append(data);
    const char *checked = png.constData() + typeAt;
    uchar crc[4];
    qToBigEndian(quint32(libdeflate_crc32(0, checked, size_t(4 + data.size()))), crc);
    png.append(reinterpret_cast<const char *>(crc), 4);
}

// The filtered scanlines of a 32-bit image: a filter byte, then each channel byte minus the one
// above it; the row above the first is zeros. Straight from the 32-bit pixels, which spares a
// conversion of the whole canvas to 24 bits first.
std::vector<uchar> filteredRows(const QImage &rgb32)
{
    const size_t width = size_t(rgb32.width());
    std::vector<uchar> rows((width * 3 + 1) * size_t(rgb32.height()));
    uchar *out = rows.data();
    for (int y = 0; y < rgb32.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb32.constScanLine(y));
        const auto *above = y > 0 ? reinterpret_cast<const QRgb *>(rgb32.constScanLine(y - 1)) : nullptr;
        *out++ = upFilter;
        for (size_t x = 0; x < width; ++x) {
            const QRgb c = line[x];
            const QRgb a = above ? above[x] : 0;
            out[0] = uchar(qRed(c) - qRed(a));
            out[1] = uchar(qGreen(c) - qGreen(a));
            out[2] = uchar(qBlue(c) - qBlue(a));
            out += 3;
        }
    }
    return rows;
}

// The rows as a zlib stream, the PNG's image data. On a form's photo canvas libdeflate's level
// 1 is as fast as any encoder we tried and its output is smaller than zlib's level 1; higher
// levels save 6 % for half as much time again, and the photo is most of a form's time. Each
// thread keeps its own compressor, whose tables are costly to set up.
QByteArray zlibCompressed(const std::vector<uchar> &rows)
{
    struct FreeCompressor
    {
        void operator()(libdeflate_compressor *compressor) const
        {
            libdeflate_free_compressor(compressor);
        }
    };
    thread_local const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(compressionLevel));
    if (!compressor)
        return {};
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rows.size());
    if (bound > size_t(std::numeric_limits<int>::max()))
        return {};
    QByteArray out(int(bound), Qt::Uninitialized);
    const size_t size =
        libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), out.data(), bound);
    out.truncate(int(size)); // 0 when it did not fit, which the bound rules out
    return out;
}

} // namespace

QByteArray encodeRgbPng(const QImage &image)
{
    // 64 MiB of pixels is far beyond any canvas and keeps every size below within int.
    if (image.isNull() || qint64(image.width()) * image.height() * 3 > 64 * 1024 * 1024)
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32); // the canvas already is
    const QByteArray compressed = zlibCompressed(filteredRows(rgb));
    if (compressed.isEmpty())
        return {};

    QByteArray header(13, '\0');
    auto *h = reinterpret_cast<uchar *>(header.data());
    qToBigEndian(quint32(rgb.width()), h);
    qToBigEndian(quint32(rgb.height()), h + 4);
    h[8] = 8; // bits per channel
    h[9] = 2; // colour type: RGB
    // compression method, filter method and interlace: 0 each

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(8 + 25 + compressed.size() + 12 + 12);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace cadre
