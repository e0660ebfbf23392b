#include "word/pngencoder.h"

#include "base/checksum.h"
#include "base/deflate.h"

#include <QtEndian>

#include <vector>

namespace cadre {

namespace {

constexpr uchar upFilter = 2;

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
    qToBigEndian(crc32Of(checked, size_t(4 + data.size())), crc);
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

} // namespace

QByteArray encodeRgbPng(const QImage &image)
{
    // 64 MiB of pixels is far beyond any canvas and keeps every size below within int.
    if (image.isNull() || qint64(image.width()) * image.height() * 3 > 64 * 1024 * 1024)
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32); // the canvas already is
    const std::vector<uchar> rows = filteredRows(rgb);
    const QByteArray compressed = zlibCompressFast(rows.data(), rows.size());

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
