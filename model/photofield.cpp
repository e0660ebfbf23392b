/*
 * Turns a record's Base64 photo field into an image while keeping memory bounded. decodePhotoField
 * applies the limits in order of cost: the length of the text, an estimate of the decoded size,
 * the real decoded size, the format detected from the content, the pixel count given in the image
 * header, and the pixel count after decoding. The first check that fails returns a null image.
 */
#include "model/photofield.h"

#include "model/base64.h"

#include <QBuffer>
#include <QImageReader>

namespace cadre {

namespace {

// The Base64 text without white space, as bytes; a character outside ASCII becomes '?', which
// Base64 decoding refuses.
QByteArray withoutWhitespace(const QString &text)
{
    // Each UTF-16 unit gives at most one byte, so the text length is enough room; the unused part
    // is cut off at the end.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *end = out.data();
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // ASCII white space: the space, and tab through CR (9 to 13).
        if (u == ' ' || (u >= '\t' && u <= '\r'))
            continue;
        if (u >= 0x80 && c.isSpace())
            continue;
        *end++ = u < 0x80 ? char(u) : '?';
    }
    out.truncate(int(end - out.constData()));
    return out;
}

QByteArray decodedBytes(const QString &base64, const PhotoFieldLimits &limits)
{
    // Checked before the text is copied, so an oversized field costs nothing more.
    if (base64.size() > limits.maxBase64Chars)
        return {};
    const QByteArray encoded = withoutWhitespace(base64);
    // Three bytes for every four characters: longer text cannot decode within the limit.
    if (encoded.size() / 4 * 3 > limits.maxBytes + 3)
        return {};
    QByteArray decoded;
    // Checked again because the estimate above allows three bytes of slack.
    if (!decodeBase64(encoded, &decoded) || decoded.size() > limits.maxBytes)
        return {};
    return decoded;
}

bool withinPixels(const QSize &size, const PhotoFieldLimits &limits)
{
    // The product is taken as qint64, so 50000 by 50000 cannot overflow int.
    return size.isValid() && !size.isEmpty() &&
           qint64(size.width()) * size.height() <= limits.maxPixels;
}

} // namespace

QImage decodePhotoField(const QString &base64, const PhotoFieldLimits &limits)
{
    const QByteArray bytes = decodedBytes(base64, limits);
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The format is detected from the bytes; the detection may move the read position, hence the
    // seek back to 0.
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (!limits.formats.contains(format) || !buffer.seek(0))
        return {};
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(limits.applyOrientation);
    // The header's size is read before any pixel is decoded.
    if (!withinPixels(reader.size(), limits))
        return {};
    QImage image;
    // The decoded image is checked again because it may differ from what the header announced.
    if (!reader.read(&image) || !withinPixels(image.size(), limits))
        return {};
    return image;
}

} // namespace cadre
