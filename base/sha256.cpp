/*
 * Computes SHA-256 digests. When the processor has the x86 SHA instructions, the work is done here
 * with them; otherwise Qt's QCryptographicHash does it. sha256() checks the processor once and
 * caches the answer. The fast path feeds whole 64-byte blocks to compressBlocks, pads the
 * remaining bytes into one or two more blocks, then writes the eight state words big-endian.
 * sha256Portable is the reference both paths must match.
 */
#include "base/sha256.h"

#include <QCryptographicHash>

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
// Set only for x86-64 GCC-style compilers, whose cpuid.h, intrinsics and target attribute the fast
// path needs.
#define CADRE_SHA_EXTENSIONS 1
#endif

namespace cadre {

QByteArray sha256Portable(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

#ifdef CADRE_SHA_EXTENSIONS
namespace {

// Aligned to 16 bytes because the round loop reads four constants at a time with the aligned
// _mm_load_si128.
alignas(16) constexpr quint32 roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Needs SSSE3 and SSE4.1 from leaf 1 (ecx) and SHA from leaf 7, subleaf 0 (ebx), matching the
// target list of compressBlocks.
bool hasShaExtensions()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & bit_SSSE3;
    const bool sse41 = c & bit_SSE4_1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & bit_SHA);
}

// Compresses whole 64-byte blocks into state (a..h). The state is kept in the two registers
// the instructions expect: ABEF and CDGH.
__attribute__((target("sha,sse4.1,ssse3"))) void compressBlocks(quint32 state[8],
                                                                const uchar *data, size_t blocks)
{
    // Reverses the bytes within each 32-bit lane, since SHA-256 reads message words big-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
    dcba = _mm_shuffle_epi32(dcba, 0xb1);                // cdab
    hgfe = _mm_shuffle_epi32(hgfe, 0x1b);                // efgh
    // The loads hold a..d and e..h with the lowest word first; these shuffles regroup them into
    // the ABEF and CDGH order that sha256rnds2 works on.
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);       // abef
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xf0);    // cdgh

    for (; blocks > 0; --blocks, data += 64) {
        // Kept for the feed-forward at the end of the block, where each block's result is added
        // onto the state it started from.
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // Message words 4g..4g+3 of group g live in w[g % 4]; words of later groups are
        // computed two groups ahead (msg1) and one group ahead (msg2) of their use.
        __m128i w[4];
        for (int i = 0; i < 4; ++i) {
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), byteSwap);
        }
#pragma GCC unroll 16
        // Each group g runs four rounds as two sha256rnds2 calls of two words each; the shuffle
        // with 0x0e moves the upper two words down for the second call.
        for (int g = 0; g < 16; ++g) {
            __m128i message = _mm_add_epi32(
                w[g & 3], _mm_load_si128(reinterpret_cast<const __m128i *>(roundConstants + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            // msg2 at group g finishes the words of group g+1, so it runs for g = 3…14 (groups
            // 4…15); msg1 at g starts group g+3, so it runs for g = 1…12.
            if (g >= 3 && g <= 14) {
                __m128i &next = w[(g + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[g & 3], w[(g - 1) & 3], 4));
                next = _mm_sha256msg2_epu32(next, w[g & 3]);
            }
            message = _mm_shuffle_epi32(message, 0x0e);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
            if (g >= 1 && g <= 12)
                w[(g - 1) & 3] = _mm_sha256msg1_epu32(w[(g - 1) & 3], w[g & 3]);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    // Undoes the regrouping from the start, storing a..h back in their order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

QByteArray sha256WithExtensions(const QByteArray &bytes)
{
    quint32 state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    compressBlocks(state, data, size / 64);

    // The tail, the 0x80 marker and the bit length fill one or two last blocks.
    uchar last[128] = {};
    // Example: 100 bytes give one full block and a tail of 36; 36 < 56 leaves room for the 0x80
    // byte and the 8-byte length, so one last block. A tail of 60 needs two.
    const size_t tail = size % 64;
    std::memcpy(last, data + size - tail, tail);
    last[tail] = 0x80;
    const size_t lastSize = tail < 56 ? 64 : 128;
    // The message length in bits goes big-endian into the final 8 bytes of the last block.
    const quint64 bits = quint64(size) * 8;
    for (int i = 0; i < 8; ++i)
        last[lastSize - 1 - i] = uchar(bits >> (8 * i));
    compressBlocks(state, last, lastSize / 64);

    QByteArray digest(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = char(state[i] >> (24 - 8 * k));
    }
    return digest;
}

} // namespace
#endif

QByteArray sha256(const QByteArray &bytes)
{
#ifdef CADRE_SHA_EXTENSIONS
    // A function-local static, so the processor check runs only on the first call.
    static const bool extensions = hasShaExtensions();
    if (extensions)
        return sha256WithExtensions(bytes);
#endif
    return sha256Portable(bytes);
}

} // namespace cadre
