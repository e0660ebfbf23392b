#include "base/base64.h"

#include <array>

namespace cadre {

namespace {

constexpr quint8 invalid = 0xff;

constexpr std::array<quint8, 256> decodingTable()
{
    std::array<quint8, 256> table{};
    for (quint8 &value : table)
        value = invalid;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[quint8(alphabet[i])] = quint8(i);
    return table;
}

constexpr std::array<quint8, 256> table = decodingTable();

bool decodeWithQt(const QByteArray &encoded, QByteArray *decoded)
{
    QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *decoded = std::move(result.decoded);
    return true;
}

} // namespace

bool decodeBase64(const QByteArray &encoded, QByteArray *decoded)
{
    const int size = encoded.size();
    if (size % 4 != 0)
        return decodeWithQt(encoded, decoded);
    int padding = 0;
    while (padding < 2 && padding < size && encoded.at(size - 1 - padding) == '=')
        ++padding;
    const auto *in = reinterpret_cast<const uchar *>(encoded.constData());
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    auto *o = reinterpret_cast<uchar *>(out.data());
    for (int i = 0; i < size; i += 4) {
        const bool last = i + 4 == size;
        const quint32 a = table[in[i]], b = table[in[i + 1]];
        const quint32 c = last && padding == 2 ? 0 : table[in[i + 2]];
        const quint32 d = last && padding >= 1 ? 0 : table[in[i + 3]];
        if ((a | b | c | d) & 0xc0)
            return decodeWithQt(encoded, decoded);
        const quint32 group = a << 18 | b << 12 | c << 6 | d;
        *o++ = uchar(group >> 16);
        if (last && padding == 2)
            break;
        *o++ = uchar(group >> 8);
        if (last && padding == 1)
            break;
        *o++ = uchar(group);
    }
    *decoded = std::move(out);
    return true;
}

} // namespace cadre
