#include "base/checksum.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CADRE_X86_CHECKSUMS 1
#endif

namespace cadre {

namespace {

// zlib counts lengths in uInt; larger inputs go in pieces.
template<typename Function>
quint32 inPieces(Function function, quint32 value, const uchar *data, size_t size)
{
    constexpr size_t piece = size_t(1) << 30;
    while (size > 0) {
        const size_t n = std::min(size, piece);
        value = quint32(function(value, data, uInt(n)));
        data += n;
        size -= n;
    }
    return value;
}

#ifdef CADRE_X86_CHECKSUMS

// Carry-less folding of the reflected CRC-32 (the scheme of Intel's white paper "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction"). Four 128-bit lanes are
// folded 64 bytes ahead at a time, then into one lane, then 16 bytes at a time. What is left is
// a 16-byte message with the same remainder, which zlib finishes with its tables. size is a
// multiple of 16 and at least 64; state is the raw register (zlib's value inverted).
__attribute__((target("sse2"))) inline __m128i load(const uchar *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// x's two halves multiplied by k's, and the next data added.
__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
                         next);
}

__attribute__((target("pclmul,sse2"))) quint32 foldBlocks(const uchar *data, size_t size, quint32 state)
{
    // x^(512+64) and x^512, then x^(128+64) and x^128, modulo the polynomial, bit-reflected.
    const __m128i fold4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i fold1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);

    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(state)));
    __m128i x1 = load(data + 16), x2 = load(data + 32), x3 = load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x0 = fold(x0, fold4, load(data));
        x1 = fold(x1, fold4, load(data + 16));
        x2 = fold(x2, fold4, load(data + 32));
        x3 = fold(x3, fold4, load(data + 48));
    }
    x0 = fold(x0, fold1, x1);
    x0 = fold(x0, fold1, x2);
    x0 = fold(x0, fold1, x3);
    for (; size >= 16; data += 16, size -= 16)
        x0 = fold(x0, fold1, load(data));

    alignas(16) uchar rest[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(rest), x0);
    return ~quint32(crc32(0xffffffffUL, rest, 16));
}

// The sum of the four 32-bit lanes.
__attribute__((target("sse2"))) inline quint32 total(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    return quint32(_mm_cvtsi128_si32(v));
}

// Adler-32 over 32-byte blocks: the byte sums with SAD, the weighted sums with
// multiply-and-add, reduced modulo 65521 before the 32-bit lanes could overflow.
__attribute__((target("ssse3"))) quint32 adlerBlocks(const uchar *data, size_t blocks, quint32 adler)
{
    constexpr quint32 base = 65521;
    constexpr size_t blocksPerReduction = 5552 / 32; // zlib's NMAX, the most bytes before s2 overflows
    quint32 s1 = adler & 0xffff;
    quint32 s2 = adler >> 16;
    const __m128i weightsHigh = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i weightsLow = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    while (blocks > 0) {
        size_t n = std::min(blocks, blocksPerReduction);
        blocks -= n;
        // s1 as it stood before each block, summed; each counts 32 times towards s2.
        __m128i before = _mm_cvtsi32_si128(int(s1 * quint32(n)));
        __m128i sum = zero;
        __m128i weighted = _mm_cvtsi32_si128(int(s2));
        for (; n > 0; --n, data += 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16));
            before = _mm_add_epi32(before, sum);
            sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(a, weightsHigh), ones));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(b, weightsLow), ones));
        }
        weighted = _mm_add_epi32(weighted, _mm_slli_epi32(before, 5));
        s1 = (s1 + total(sum)) % base;
        s2 = total(weighted) % base;
    }
    return s1 | (s2 << 16);
}

bool hasCarrylessMultiply()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

bool hasSsse3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

#endif

} // namespace

quint32 crc32Portable(const void *data, size_t size, quint32 crc)
{
    return inPieces(::crc32, crc, static_cast<const uchar *>(data), size);
}

quint32 adler32Portable(const void *data, size_t size, quint32 adler)
{
    return inPieces(::adler32, adler, static_cast<const uchar *>(data), size);
}

quint32 crc32Of(const void *data, size_t size, quint32 crc)
{
    const auto *bytes = static_cast<const uchar *>(data);
#ifdef CADRE_X86_CHECKSUMS
    static const bool folding = hasCarrylessMultiply();
    if (folding && size >= 64) {
        const size_t blocks = size & ~size_t(15);
        crc = ~foldBlocks(bytes, blocks, ~crc);
        bytes += blocks;
        size -= blocks;
    }
#endif
    return crc32Portable(bytes, size, crc);
}

quint32 adler32Of(const void *data, size_t size, quint32 adler)
{
    const auto *bytes = static_cast<const uchar *>(data);
#ifdef CADRE_X86_CHECKSUMS
    static const bool ssse3 = hasSsse3();
    if (ssse3 && size >= 32) {
        const size_t blocks = size / 32;
        adler = adlerBlocks(bytes, blocks, adler);
        bytes += blocks * 32;
        size -= blocks * 32;
    }
#endif
    return adler32Portable(bytes, size, adler);
}

} // namespace cadre
