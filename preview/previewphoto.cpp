#include "preview/previewphoto.h"

#include "model/photofield.h"

#include <QPainter>

namespace cadre {

namespace {

// A Base64 text this long is already beyond any photo the decoded limit lets through.
constexpr int maxBase64Chars = 16777216;
constexpr int maxPhotoBytes = 10485760;
// Checked against the size the file announces, before a single pixel is allocated.
constexpr qint64 maxPhotoPixels = 25000000;
const QSize fillSize(496, 672);
const QSize keepBounds(512, 768);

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
    static const PhotoFieldLimits limits{maxBase64Chars, maxPhotoBytes, maxPhotoPixels,
                                         {"png", "jpeg", "jpg", "bmp", "gif", "webp"}, true};
    const QImage photo = decodePhotoField(base64, limits);
    if (photo.isNull())
        return {};
    return fill ? filled(photo) : kept(photo);
}

} // namespace cadre
