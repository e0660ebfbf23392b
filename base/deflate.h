#pragma once

#include <QByteArray>

#include <cstddef>

namespace cadre {

// data as a zlib stream (RFC 1950 around RFC 1951 deflate), which any inflater reads.
//
// Made for the photo of a generated form, whose PNG data is the largest thing the generator
// writes: zlib at its fastest level spent more time on it than the rest of the form together.
// This encoder looks for a match at one earlier position per hash of four bytes and takes it
// greedily, then codes each block of symbols with Huffman codes of its own. On a form's photo
// it takes less than half the time of zlib's level 1, and its output is a few percent smaller.
QByteArray zlibCompressFast(const uchar *data, size_t size);

} // namespace cadre
