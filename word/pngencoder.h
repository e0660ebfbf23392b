#pragma once

#include <QByteArray>
#include <QImage>

namespace cadre {

// The image as an 8-bit RGB PNG (alpha, if any, is dropped: photo canvases are opaque), every
// row filtered with "Up" and the whole compressed by zlib at level 1. Empty for a null image
// or when zlib fails.
//
// The photo is most of a generated form's time, so the choice is deliberate: Qt's writer
// (libpng, trying every filter on every row) at the same zlib level takes a third longer for
// output 2 to 3 % smaller, and higher levels take four times as long for a few percent more.
QByteArray encodeRgbPng(const QImage &image);

} // namespace cadre
