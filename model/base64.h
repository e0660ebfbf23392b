#pragma once

#include <QByteArray>

namespace cadre {

// Decodes standard Base64 (RFC 4648 alphabet, no white space) exactly as
// QByteArray::fromBase64Encoding with AbortOnBase64DecodingErrors does: false on any other
// character or a misplaced "=". Photo fields are hundreds of kilobytes; whole padded groups are
// decoded by libcrypto, many times faster than Qt, and everything else by Qt.
bool decodeBase64(const QByteArray &encoded, QByteArray *decoded);

} // namespace cadre
