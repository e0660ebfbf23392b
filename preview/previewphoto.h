#pragma once

#include <QImage>
#include <QString>

namespace cadre {

// The photo of a record's Base64 ZhaoPian field, ready for the preview page; null when the
// field is empty, not Base64, too large, of a format other than PNG, JPEG, BMP, GIF or WebP,
// announces more than 25,000,000 pixels or cannot be read. Orientation tags are applied.
// fill: cropped to the photo frame's 496 : 672 and scaled to 496 x 672; otherwise scaled down
// (never up) to fit 512 x 768.
QImage preparePreviewPhoto(const QString &base64, bool fill);

} // namespace cadre
