// libFuzzer target for the photo's compressor and the checksums under it. Whatever the input,
// zlib's own inflater must give it back from zlibCompressFast's stream, and the fast checksums
// must equal zlib's, also when continued from an arbitrary starting value.
#include "base/checksum.h"
#include "base/deflate.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool holds, const char *invariant)
{
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stream = cadre::zlibCompressFast(data, size);
    std::vector<uint8_t> back(size + 1);
    uLongf backSize = uLongf(back.size());
    uLong streamSize = uLong(stream.size());
    const int status = uncompress2(back.data(), &backSize,
                                   reinterpret_cast<const Bytef *>(stream.constData()), &streamSize);
    require(status == Z_OK, "zlib inflates the stream");
    require(streamSize == uLong(stream.size()), "the stream ends where its bytes do");
    require(backSize == size && (size == 0 || std::memcmp(back.data(), data, size) == 0),
            "the stream inflates to the input");

    quint32 start = 0;
    if (size >= 4)
        std::memcpy(&start, data, 4);
    require(cadre::crc32Of(data, size, start) == cadre::crc32Portable(data, size, start),
            "CRC-32 agrees with zlib");
    const quint32 adlerStart = start % 65521 | (start >> 16) % 65521 << 16;
    require(cadre::adler32Of(data, size, adlerStart) == cadre::adler32Portable(data, size, adlerStart),
            "Adler-32 agrees with zlib");
    return 0;
}
