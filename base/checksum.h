#pragma once

#include <QtGlobal>

#include <cstddef>

namespace cadre {

// The CRC-32 of ZIP and PNG, continuing from crc (0 to start), as zlib's crc32() gives it.
// Every part of every package read or written is checked with it, photos included, so on
// processors with carry-less multiplication whole 64-byte blocks are folded with it, several
// times faster than zlib's tables; other processors use zlib.
quint32 crc32Of(const void *data, size_t size, quint32 crc = 0);

// The Adler-32 of a zlib stream, continuing from adler (1 to start), as zlib's adler32()
// gives it; with SSSE3, 32 bytes at a time.
quint32 adler32Of(const void *data, size_t size, quint32 adler = 1);

// For tests: zlib's own results, whatever the processor has.
quint32 crc32Portable(const void *data, size_t size, quint32 crc = 0);
quint32 adler32Portable(const void *data, size_t size, quint32 adler = 1);

} // namespace cadre
