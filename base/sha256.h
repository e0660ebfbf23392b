#pragma once

#include <QByteArray>

namespace cadre {

// The SHA-256 digest of bytes, 32 raw bytes. Fingerprints are taken of every photo part a
// form carries (half a megabyte each), so on processors with the SHA extensions the digest
// is computed with them, several times faster than the portable code behind
// QCryptographicHash, which the other processors use.
QByteArray sha256(const QByteArray &bytes);

// For tests: the portable digest, whatever the processor has.
QByteArray sha256Portable(const QByteArray &bytes);

} // namespace cadre
