#pragma once

#include <QByteArray>
#include <QImage>

namespace cadre {

// The image as an 8-bit RGB PNG (alpha, if any, is dropped: photo canvases are opaque), every
// row filtered with "Up" and the whole compressed by our fast deflate. Empty for a null image
// or one of more than 64 MiB of pixel bytes.
//
// The photo is most of a generated form's time, so the choice is deliberate: Qt's writer
// (libpng, trying every filter on every row, with zlib at its fastest level) takes about three
// times as long for output of much the same size, and higher zlib levels take four times as long
// again for a few percent less.
QByteArray encodeRgbPng(const QImage &image);

} // namespace cadre
