#pragma once

#include <QByteArray>
#include <QImage>

namespace cadre {

// The image as an 8-bit RGB PNG (alpha, if any, is dropped: photo canvases are opaque), every
// row filtered with "Up" and the whole compressed with libdeflate. Empty for a null image or
// one of more than 64 MiB of pixel bytes.
//
// The photo is most of a generated form's time: Qt's writer (libpng, trying every filter on
// every row) takes several times as long for output of much the same size.
QByteArray encodeRgbPng(const QImage &image);

} // namespace cadre
