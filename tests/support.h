#pragma once

// Small helpers that many tests share.

#include "base/error.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <functional>

namespace testsupport {

// The message of the cadre::Error that call throws, or empty when it throws none.
inline QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

// The bytes of the file at path, or empty when it cannot be read.
inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// size bytes of noise, the same for the same seed.
inline QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// The SHA-256 of bytes in lower-case hexadecimal, computed apart from the code under test.
inline QString sha256OfBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace testsupport
