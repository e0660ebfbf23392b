#include "model/base64.h"

#include <openssl/evp.h>

namespace cadre {

namespace {

bool isAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '/';
}

// Whole groups of four, padding only at the end: what libcrypto decodes exactly as Qt's strict
// mode does. libcrypto is more lenient elsewhere (white space at either end, "=" inside), so
// anything else is left to Qt.
int plainPadding(const QByteArray &encoded)
{
    const int size = encoded.size();
    if (size == 0 || size % 4 != 0)
        return -1;
    int padding = 0;
    while (padding < 2 && encoded.at(size - 1 - padding) == '=')
        ++padding;
    for (int i = 0; i < size - padding; ++i) {
        if (!isAlphabet(encoded.at(i)))
            return -1;
    }
    return padding;
}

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
    const int padding = plainPadding(encoded);
    if (padding < 0)
        return decodeWithQt(encoded, decoded);
    QByteArray out(encoded.size() / 4 * 3, Qt::Uninitialized);
    const int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(encoded.constData()), encoded.size());
    if (written != out.size())
        return decodeWithQt(encoded, decoded);
    // libcrypto counts the zero bytes that the padding stands for.
    out.truncate(written - padding);
    *decoded = std::move(out);
    return true;
}

} // namespace cadre
