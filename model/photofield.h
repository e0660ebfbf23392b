#pragma once

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>

namespace cadre {

// What a photo field may hold before it is taken for a picture. A passport photo is a few
// hundred kilobytes; the limits keep a hostile field from costing memory (a 25-megapixel image
// takes 100 MB decoded), and the formats are raster pictures only: Qt also reads SVG, whose
// renderer loads any file a drawing names from the user's disk.
struct PhotoFieldLimits
{
    int maxBase64Chars = 0;           // the field as written, white space included
    int maxBytes = 0;                 // decoded
    qint64 maxPixels = 0;             // as the file announces them, before any pixel is decoded
    QSet<QByteArray> formats;         // Qt's format names, lower case: "jpeg", "png" …
    bool applyOrientation = false;    // turn the picture as its orientation tag says
};

// The picture of a record's Base64 photo field (ZhaoPian); null when the field is empty, not
// Base64 (white space aside), beyond the limits, of another format or unreadable.
QImage decodePhotoField(const QString &base64, const PhotoFieldLimits &limits);

} // namespace cadre
