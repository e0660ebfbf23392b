// libFuzzer target for the PNG writer of the photo canvas. The input gives an image's size and
// its pixels; Qt's own PNG reader (libpng) must give back exactly those pixels.
#include "word/pngencoder.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool holds, const char *invariant)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

// Width and height from the first two bytes (1 to 64 each), pixels from the rest, repeated
// as often as the image needs them.
QImage imageOf(const uint8_t *data, size_t size)
{
    if (size < 2)
        return {};
    QImage image(1 + data[0] % 64, 1 + data[1] % 64, QImage::Format_RGB32);
    const uint8_t *pixels = data + 2;
    const size_t count = size - 2;
    size_t at = 0;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            uint8_t channel[3] = {0, 0, 0};
            for (uint8_t &c : channel)
                c = count > 0 ? pixels[at++ % count] : 0;
            line[x] = qRgb(channel[0], channel[1], channel[2]);
        }
    }
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QImage image = imageOf(data, size);
    const QByteArray png = cadre::encodeRgbPng(image);
    require(image.isNull() == png.isEmpty(), "a PNG exactly for every image");
    if (image.isNull())
        return 0;
    const QImage back = QImage::fromData(png, "PNG");
    require(back.size() == image.size(), "the PNG reads back at the image's size");
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            require(back.pixel(x, y) == image.pixel(x, y), "the PNG reads back pixel for pixel");
    }
    return 0;
}
