#pragma once

#include <QByteArray>

namespace cadre {

// Decodes standard Base64 (RFC 4648 alphabet, no white space) as
// QByteArray::fromBase64Encoding with AbortOnBase64DecodingErrors does: false on any other
// character or a misplaced "=". Photo fields are hundreds of kilobytes, so whole padded
// groups are decoded through a table, several times faster than Qt; anything unusual is left
// to Qt, so the two never disagree.
bool decodeBase64(const QByteArray &encoded, QByteArray *decoded);

} // namespace cadre
