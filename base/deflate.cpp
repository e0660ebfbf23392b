#include "base/deflate.h"

#include "base/checksum.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cadre {

namespace {

constexpr int minMatch = 4; // what one hash covers; deflate itself allows 3
constexpr int maxMatch = 258;
constexpr size_t window = 32768;
constexpr int hashBits = 15;
constexpr size_t blockSymbols = size_t(1) << 16;

constexpr int endOfBlock = 256;
constexpr int litLenCodes = 286;
constexpr int distCodes = 30;
constexpr int codeLengthCodes = 19;

constexpr uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t distBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                   33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t codeLengthOrder[codeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Symbol lookups built once: the length code of every match length and the distance code of
// every distance, the latter as deflate's own encoders keep it (the first 256 distances
// directly, longer ones by their distance / 128).
struct Tables
{
    uint8_t lengthCode[maxMatch + 1] = {};
    uint8_t distCode[512] = {};

    Tables()
    {
        for (int code = 0; code < 29; ++code) {
            const int last = code == 28 ? maxMatch : lengthBase[code + 1] - 1;
            for (int length = lengthBase[code]; length <= last; ++length)
                lengthCode[length] = uint8_t(code);
        }
        lengthCode[maxMatch] = 28; // 258 has a code of its own, not 227 + 31
        for (int code = 0; code < distCodes; ++code) {
            const int first = distBase[code] - 1;
            const int last = first + (1 << distExtra[code]) - 1;
            for (int d = first; d <= last; ++d) {
                if (d < 256)
                    distCode[d] = uint8_t(code);
                else
                    distCode[256 + (d >> 7)] = uint8_t(code);
            }
        }
    }

    int distanceCode(uint32_t distance) const
    {
        const uint32_t d = distance - 1;
        return d < 256 ? distCode[d] : distCode[256 + (d >> 7)];
    }
};

const Tables &tables()
{
    static const Tables built;
    return built;
}

// A literal (length 0) or a match of length 3…258 at distance 1…32768.
struct Symbol
{
    uint16_t length;
    uint16_t valueOrDistance; // the literal byte, or the distance
};

// Writes deflate's bit stream, first bit lowest, straight into the output bytes.
class BitWriter
{
public:
    explicit BitWriter(QByteArray &out) : m_out(out) {}

    // Room for at least bytes more, so that put() needs no check of its own.
    void reserve(int bytes)
    {
        if (m_out.size() - m_used < bytes + 8)
            m_out.resize(std::max(m_out.size() * 2, m_used + bytes + 8));
    }

    // bits holds count (at most 32) bits.
    void put(uint32_t bits, int count)
    {
        m_buffer |= uint64_t(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            qToLittleEndian(quint32(m_buffer), m_out.data() + m_used);
            m_used += 4;
            m_buffer >>= 32;
            m_count -= 32;
        }
    }

    // Pads with zero bits to the next byte boundary.
    void alignToByte() { m_count = (m_count + 7) & ~7; }

    void putByte(uint8_t byte)
    {
        reserve(1);
        m_out[m_used++] = char(byte);
    }

    // Pads the last byte with zero bits and trims the output to what was written.
    void finish()
    {
        reserve(8);
        for (; m_count > 0; m_count -= 8, m_buffer >>= 8)
            m_out[m_used++] = char(uint8_t(m_buffer));
        m_out.truncate(m_used);
    }

private:
    QByteArray &m_out;
    int m_used = 0;
    uint64_t m_buffer = 0;
    int m_count = 0;
};

// Code lengths of at most limit bits for the n symbols with their frequencies. Every used
// symbol gets a length; at least two symbols are made used, so that every code is complete
// (inflaters refuse an incomplete code-length code, and one symbol alone would be one).
void buildLengths(uint32_t *freq, int n, int limit, uint8_t *lengths)
{
    int used = 0;
    for (int s = 0; s < n && used < 2; ++s)
        used += freq[s] > 0;
    for (int s = 0; s < n && used < 2; ++s) {
        if (freq[s] == 0) {
            freq[s] = 1;
            ++used;
        }
    }

    std::array<uint16_t, litLenCodes> symbols{};
    int m = 0;
    for (int s = 0; s < n; ++s) {
        lengths[s] = 0;
        if (freq[s] > 0)
            symbols[size_t(m++)] = uint16_t(s);
    }
    std::stable_sort(symbols.begin(), symbols.begin() + m,
                     [freq](uint16_t a, uint16_t b) { return freq[a] < freq[b]; });

    // Huffman's construction with two queues: the leaves in ascending order, and the inner
    // nodes, which are made in ascending order too. Every node's parent comes after it.
    std::array<uint64_t, 2 * litLenCodes> weight{};
    std::array<int, 2 * litLenCodes> parent{};
    for (int i = 0; i < m; ++i)
        weight[size_t(i)] = freq[symbols[size_t(i)]];
    int leaf = 0, inner = m;
    auto takeSmallest = [&](int next) {
        if (leaf < m && (inner >= next || weight[size_t(leaf)] <= weight[size_t(inner)]))
            return leaf++;
        return inner++;
    };
    for (int next = m; next < 2 * m - 1; ++next) {
        const int a = takeSmallest(next);
        const int b = takeSmallest(next);
        weight[size_t(next)] = weight[size_t(a)] + weight[size_t(b)];
        parent[size_t(a)] = parent[size_t(b)] = next;
    }
    std::array<int, 2 * litLenCodes> depth{};
    std::array<int, 64> count{};
    for (int node = 2 * m - 3; node >= 0; --node) {
        depth[size_t(node)] = depth[size_t(parent[size_t(node)])] + 1;
        if (node < m)
            ++count[size_t(std::min(depth[size_t(node)], limit))];
    }

    // Lengths cut at the limit break Kraft's equality; lengthen shorter codes until it holds
    // again, one leaf at a time (the way well-known encoders do it).
    uint64_t kraft = 0;
    for (int len = 1; len <= limit; ++len)
        kraft += uint64_t(count[size_t(len)]) << (limit - len);
    while (kraft > (uint64_t(1) << limit)) {
        --count[size_t(limit)];
        for (int len = limit - 1; len > 0; --len) {
            if (count[size_t(len)] > 0) {
                --count[size_t(len)];
                count[size_t(len + 1)] += 2;
                break;
            }
        }
        --kraft;
    }

    // The longest codes go to the rarest symbols.
    int next = 0;
    for (int len = limit; len >= 1; --len)
        for (int k = 0; k < count[size_t(len)]; ++k)
            lengths[symbols[size_t(next++)]] = uint8_t(len);
}

// Canonical codes for the lengths, bit-reversed because deflate sends codes first bit first.
void buildCodes(const uint8_t *lengths, int n, uint16_t *codes)
{
    std::array<uint16_t, 16> count{};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    std::array<uint16_t, 16> next{};
    uint16_t code = 0;
    for (int len = 1; len < 16; ++len) {
        code = uint16_t((code + count[size_t(len - 1)]) << 1);
        next[size_t(len)] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0)
            continue;
        uint32_t c = next[size_t(len)]++;
        uint32_t reversed = 0;
        for (int i = 0; i < len; ++i, c >>= 1)
            reversed = (reversed << 1) | (c & 1);
        codes[s] = uint16_t(reversed);
    }
}

// A block's symbols and how often each literal, length and distance code occurs in them.
struct Block
{
    std::vector<Symbol> symbols = std::vector<Symbol>(blockSymbols);
    size_t count = 0;
    uint32_t litFreq[litLenCodes];
    uint32_t distFreq[distCodes];

    void clear()
    {
        count = 0;
        std::fill(std::begin(litFreq), std::end(litFreq), 0);
        std::fill(std::begin(distFreq), std::end(distFreq), 0);
        litFreq[endOfBlock] = 1;
    }
};

void writeBlock(BitWriter &bits, Block &block, bool final)
{
    const Tables &t = tables();
    const Symbol *symbols = block.symbols.data();
    const size_t count = block.count;
    uint32_t *litFreq = block.litFreq;
    uint32_t *distFreq = block.distFreq;

    uint8_t litLen[litLenCodes], distLen[distCodes];
    uint16_t litCode[litLenCodes] = {}, distCode[distCodes] = {};
    buildLengths(litFreq, litLenCodes, 15, litLen);
    buildLengths(distFreq, distCodes, 15, distLen);
    buildCodes(litLen, litLenCodes, litCode);
    buildCodes(distLen, distCodes, distCode);

    int hlit = litLenCodes;
    while (hlit > 257 && litLen[hlit - 1] == 0)
        --hlit;
    int hdist = distCodes;
    while (hdist > 1 && distLen[hdist - 1] == 0)
        --hdist;

    // Both length lists as one sequence, runs coded with 16 (repeat the last), 17 and 18
    // (zeros); a run may cross from one list into the other.
    uint8_t all[litLenCodes + distCodes];
    std::memcpy(all, litLen, size_t(hlit));
    std::memcpy(all + hlit, distLen, size_t(hdist));
    const int total = hlit + hdist;
    std::vector<std::pair<uint8_t, uint8_t>> runs; // code, extra value
    runs.reserve(size_t(total));
    uint32_t clFreq[codeLengthCodes] = {};
    for (int i = 0; i < total;) {
        const uint8_t len = all[i];
        int run = 1;
        while (i + run < total && all[i + run] == len)
            ++run;
        i += run;
        if (len == 0) {
            while (run >= 11) {
                const int n = std::min(run, 138);
                runs.emplace_back(18, uint8_t(n - 11));
                run -= n;
            }
            if (run >= 3) {
                runs.emplace_back(17, uint8_t(run - 3));
                run = 0;
            }
        } else {
            runs.emplace_back(len, 0);
            --run;
            while (run >= 3) {
                const int n = std::min(run, 6);
                runs.emplace_back(16, uint8_t(n - 3));
                run -= n;
            }
        }
        for (; run > 0; --run)
            runs.emplace_back(len, 0);
    }
    for (const auto &r : runs)
        ++clFreq[r.first];
    uint8_t clLen[codeLengthCodes];
    uint16_t clCode[codeLengthCodes] = {};
    buildLengths(clFreq, codeLengthCodes, 7, clLen);
    buildCodes(clLen, codeLengthCodes, clCode);
    int hclen = codeLengthCodes;
    while (hclen > 4 && clLen[codeLengthOrder[hclen - 1]] == 0)
        --hclen;

    // Worst case per symbol: a 15-bit length code with 5 extra bits and a 15-bit distance
    // code with 13.
    bits.reserve(int(count) * 6 + 512);
    bits.put(final ? 1 : 0, 1);
    bits.put(2, 2); // dynamic Huffman codes
    bits.put(uint32_t(hlit - 257), 5);
    bits.put(uint32_t(hdist - 1), 5);
    bits.put(uint32_t(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i)
        bits.put(clLen[codeLengthOrder[i]], 3);
    for (const auto &r : runs) {
        bits.put(clCode[r.first], clLen[r.first]);
        if (r.first == 16)
            bits.put(r.second, 2);
        else if (r.first == 17)
            bits.put(r.second, 3);
        else if (r.first == 18)
            bits.put(r.second, 7);
    }

    // A length code and its extra bits go out as one piece, and so do a distance's.
    uint32_t lengthBits[maxMatch + 1] = {};
    uint8_t lengthBitCount[maxMatch + 1] = {};
    for (int length = 3; length <= maxMatch; ++length) {
        const int lc = t.lengthCode[length];
        const int symbol = 257 + lc;
        lengthBits[length] = litCode[symbol] | uint32_t(length - lengthBase[lc]) << litLen[symbol];
        lengthBitCount[length] = uint8_t(litLen[symbol] + lengthExtra[lc]);
    }
    for (size_t i = 0; i < count; ++i) {
        const Symbol s = symbols[i];
        if (s.length == 0) {
            bits.put(litCode[s.valueOrDistance], litLen[s.valueOrDistance]);
            continue;
        }
        bits.put(lengthBits[s.length], lengthBitCount[s.length]);
        const int dc = t.distanceCode(s.valueOrDistance);
        bits.put(distCode[dc] | uint32_t(s.valueOrDistance - distBase[dc]) << distLen[dc],
                 distLen[dc] + distExtra[dc]);
    }
    bits.put(litCode[endOfBlock], litLen[endOfBlock]);
}

uint32_t load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How far a and b agree, up to limit bytes.
size_t matchLength(const uint8_t *a, const uint8_t *b, size_t limit)
{
    size_t n = 0;
    while (n + 8 <= limit) {
        const uint64_t diff = load64(a + n) ^ load64(b + n);
        if (diff != 0)
            return n + size_t(__builtin_ctzll(diff) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

QByteArray zlibCompressFast(const uchar *data, size_t size)
{
    QByteArray out(int(std::min<size_t>(size / 2 + 1024, 1 << 30)), Qt::Uninitialized);
    BitWriter bits(out);
    bits.putByte(0x78); // deflate, 32 KiB window
    bits.putByte(0x01); // fastest compression; the check bits make 0x7801 a multiple of 31

    std::vector<int32_t> head(size_t(1) << hashBits, -1);
    const Tables &t = tables();
    Block block;
    size_t p = 0;
    do {
        block.clear();
        Symbol *symbols = block.symbols.data();
        size_t n = 0;
        while (p < size && n < blockSymbols) {
            if (p + minMatch <= size) {
                const uint32_t four = load32(data + p);
                const uint32_t h = (four * 0x9E3779B1u) >> (32 - hashBits);
                const int32_t candidate = head[h];
                head[h] = int32_t(p);
                if (candidate >= 0 && p - size_t(candidate) <= window &&
                    load32(data + candidate) == four) {
                    const size_t limit = std::min<size_t>(maxMatch, size - p);
                    const size_t length = minMatch + matchLength(data + candidate + minMatch,
                                                                 data + p + minMatch, limit - minMatch);
                    const uint32_t distance = uint32_t(p - size_t(candidate));
                    symbols[n++] = {uint16_t(length), uint16_t(distance)};
                    ++block.litFreq[257 + t.lengthCode[length]];
                    ++block.distFreq[t.distanceCode(distance)];
                    p += length;
                    continue;
                }
            }
            symbols[n++] = {0, data[p]};
            ++block.litFreq[data[p]];
            ++p;
        }
        block.count = n;
        writeBlock(bits, block, p == size);
    } while (p < size);

    const quint32 adler = adler32Of(data, size);
    bits.alignToByte();
    for (int shift = 24; shift >= 0; shift -= 8)
        bits.put(uint8_t(adler >> shift), 8);
    bits.finish();
    return out;
}

} // namespace cadre
