#include "preview/previewphoto.h"

#include "model/base64.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

namespace cadre {

namespace {

// A Base64 text this long is already beyond any photo the decoded limit lets through.
constexpr int maxBase64Chars = 16777216;
constexpr int maxPhotoBytes = 10485760;
// Checked against the size the file announces, before a single pixel is allocated.
constexpr qint64 maxPhotoPixels = 25000000;
const QSize fillSize(496, 672);
const QSize keepBounds(512, 768);

// Raster pictures only: Qt also reads SVG, whose renderer would load files the drawing names.
bool isPhotoFormat(const QByteArray &format)
{
    static const QSet<QByteArray> formats{"png", "jpeg", "jpg", "bmp", "gif", "webp"};
    return formats.contains(format.toLower());
}

QByteArray decodedPhoto(const QString &base64)
{
    if (base64.size() > maxBase64Chars)
        return {};
    static const QRegularExpression space(QStringLiteral("\\s"));
    QString compact = base64;
    compact.remove(space);
    QByteArray decoded;
    if (!decodeBase64(compact.toLatin1(), &decoded) || decoded.size() > maxPhotoBytes)
        return {};
    return decoded;
}

QImage readPhoto(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!isPhotoFormat(format) || !buffer.seek(0))
        return {};
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    const QSize announced = reader.size();
    if (announced.width() < 0 || announced.height() < 0 ||
        qint64(announced.width()) * announced.height() > maxPhotoPixels)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

// The largest centred part of the photo with the frame's proportions, drawn over the frame.
QImage filled(const QImage &photo)
{
    QImage frame(fillSize, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QRectF source(photo.rect());
    const double frameRatio = double(fillSize.width()) / fillSize.height();
    if (source.width() / source.height() > frameRatio) {
        const double width = source.height() * frameRatio;
        source.adjust((source.width() - width) / 2, 0, -(source.width() - width) / 2, 0);
    } else {
        const double height = source.width() / frameRatio;
        source.adjust(0, (source.height() - height) / 2, 0, -(source.height() - height) / 2);
    }
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(frame.rect()), photo, source);
    return frame;
}

QImage kept(const QImage &photo)
{
    if (photo.width() <= keepBounds.width() && photo.height() <= keepBounds.height())
        return photo;
    return photo.scaled(keepBounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage preparePreviewPhoto(const QString &base64, bool fill)
{
    const QByteArray bytes = decodedPhoto(base64);
    if (bytes.isEmpty())
        return {};
    const QImage photo = readPhoto(bytes);
    if (photo.isNull())
        return {};
    return fill ? filled(photo) : kept(photo);
}

} // namespace cadre
