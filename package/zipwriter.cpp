#include "package/zipwriter.h"

#include "base/error.h"

#include <QSet>
#include <QVector>
#include <QtEndian>

#include <libdeflate.h>

namespace cadre {

namespace {

// Field values from the ZIP application note (APPNOTE.TXT 4.3.7, 4.3.12, 4.3.16, 4.4).
constexpr quint32 localHeaderSignature = 0x04034b50;
constexpr quint32 centralHeaderSignature = 0x02014b50;
constexpr quint32 endRecordSignature = 0x06054b50;
constexpr qint64 localHeaderSize = 30;
constexpr qint64 centralHeaderSize = 46;
constexpr qint64 endRecordSize = 22;
constexpr qint64 maxNameBytes = 0xFFFF;

constexpr quint16 zipVersion = 20;        // 2.0 covers stored entries and folders
constexpr quint16 utf8NamesFlag = 0x0800; // bit 11: names are UTF-8
constexpr quint16 storedMethod = 0;
constexpr quint16 dosTime = 0;
constexpr quint16 dosDate = 0x0021; // 1 January 1980, the first MS-DOS date; no clock time

[[noreturn]] void fail(const QString &message)
{
    throw Error(message);
}

void append16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void append32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Rejects a part the reader would refuse, before anything is written. The reader takes a file
// of at most maxPackageBytes, and names and headers come on top of the parts, so the running
// size of the package is held to that limit, which also bounds the parts' total.
void checkPart(const QByteArray &name, const QByteArray &bytes, qint64 &packageSize)
{
    packageSize += localHeaderSize + centralHeaderSize + 2 * qint64(name.size()) + bytes.size();
    if (name.size() > maxNameBytes || bytes.size() > maxPartBytes || packageSize > maxPackageBytes)
        fail(QStringLiteral("输出内容过大"));
}

// The UTF-8 names of the parts in map order, every part checked; packageSize receives the
// length of the package to come.
QVector<QByteArray> planEntries(const PackageParts &parts, qint64 &packageSize)
{
    if (parts.size() > maxPackageParts)
        fail(QStringLiteral("输出包文件数量超限"));
    QVector<QByteArray> names;
    names.reserve(parts.size());
    QSet<QString> folded;
    packageSize = endRecordSize;
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        checkPartName(part.key());
        // What the reader would refuse: a folder holding data, two names it takes for one.
        if (part.key().endsWith(QLatin1Char('/')) && !part.value().isEmpty())
            fail(QStringLiteral("DOCX 含有不安全的内部路径"));
        if (folded.contains(foldedPartName(part.key())))
            fail(QStringLiteral("DOCX 内部文件名称重复"));
        folded.insert(foldedPartName(part.key()));
        names.append(part.key().toUtf8());
        checkPart(names.last(), part.value(), packageSize);
    }
    return names;
}

// The fields the local header (from offset 4) and the directory entry (from offset 6) share.
void appendCommonFields(QByteArray &out, const QByteArray &name, const QByteArray &bytes,
                        quint32 crc)
{
    append16(out, zipVersion);
    append16(out, utf8NamesFlag);
    append16(out, storedMethod);
    append16(out, dosTime);
    append16(out, dosDate);
    append32(out, crc);
    append32(out, quint32(bytes.size())); // compressed size
    append32(out, quint32(bytes.size())); // uncompressed size
    append16(out, quint16(name.size()));
    append16(out, 0); // extra field length
}

void appendEntry(QByteArray &out, QByteArray &directory, const QByteArray &name,
                 const QByteArray &bytes)
{
    const quint32 crc = libdeflate_crc32(0, bytes.constData(), size_t(bytes.size()));
    const quint32 offset = quint32(out.size());

    append32(out, localHeaderSignature);
    appendCommonFields(out, name, bytes, crc);
    out += name;
    out += bytes;

    append32(directory, centralHeaderSignature);
    append16(directory, zipVersion); // version made by
    appendCommonFields(directory, name, bytes, crc);
    append16(directory, 0); // comment length
    append16(directory, 0); // disk number
    append16(directory, 0); // internal attributes
    append32(directory, 0); // external attributes
    append32(directory, offset);
    directory += name;
}

void appendEndRecord(QByteArray &out, int entries, int directorySize, int directoryOffset)
{
    append32(out, endRecordSignature);
    append16(out, 0); // this disk
    append16(out, 0); // disk where the directory starts
    append16(out, quint16(entries));
    append16(out, quint16(entries));
    append32(out, quint32(directorySize));
    append32(out, quint32(directoryOffset));
    append16(out, 0); // comment length
}

} // namespace

QByteArray writePackage(const PackageParts &parts)
{
    qint64 packageSize = 0;
    const QVector<QByteArray> names = planEntries(parts, packageSize);
    QByteArray out;
    out.reserve(int(packageSize));
    QByteArray directory;
    int index = 0;
    for (auto part = parts.cbegin(); part != parts.cend(); ++part, ++index)
        appendEntry(out, directory, names.at(index), part.value());
    const int directoryOffset = out.size();
    out += directory;
    appendEndRecord(out, parts.size(), directory.size(), directoryOffset);
    return out;
}

} // namespace cadre
