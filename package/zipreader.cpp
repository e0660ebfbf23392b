#include "package/zipreader.h"

#include "base/error.h"

#include <QVector>
#include <QtEndian>

#include <iterator>
#include <map>
#include <memory>

#include <libdeflate.h>

namespace cadre {

namespace {

// Record signatures and fixed sizes from the ZIP application note (APPNOTE.TXT 4.3.7 local file
// header, 4.3.12 central directory header, 4.3.16 end of central directory record).
constexpr quint32 localHeaderSignature = 0x04034b50;
constexpr quint32 centralHeaderSignature = 0x02014b50;
constexpr quint32 endRecordSignature = 0x06054b50;
constexpr quint64 localHeaderSize = 30;
constexpr quint64 centralHeaderSize = 46;
constexpr qint64 endRecordSize = 22;
constexpr qint64 maxCommentSize = 0xFFFF;

constexpr quint16 encryptedFlag = 0x0001;
constexpr quint16 storedMethod = 0;
constexpr quint16 deflatedMethod = 8;

[[noreturn]] void fail(const QString &message)
{
    throw Error(message);
}

// The package file, read only through bounds checks done in 64 bits: header fields are
// attacker-controlled 32-bit values whose sums would wrap in narrower arithmetic.
class Input
{
public:
    explicit Input(const QByteArray &bytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_size(quint64(bytes.size()))
    {}

    quint64 size() const { return m_size; }

    // Throws when any of the length bytes at offset lies outside the file.
    void require(quint64 offset, quint64 length) const
    {
        if (offset > m_size || length > m_size - offset)
            fail(QStringLiteral("DOCX 压缩包不完整"));
    }

    const uchar *at(quint64 offset, quint64 length) const
    {
        require(offset, length);
        return m_data + offset;
    }

    quint16 u16(quint64 offset) const { return qFromLittleEndian<quint16>(at(offset, 2)); }
    quint32 u32(quint64 offset) const { return qFromLittleEndian<quint32>(at(offset, 4)); }

private:
    const uchar *m_data;
    quint64 m_size;
};

struct EndRecord
{
    quint64 position = 0;
    quint16 disk = 0;
    quint16 directoryDisk = 0;
    quint16 entriesOnDisk = 0;
    quint16 entries = 0;
    quint32 directorySize = 0;
    quint32 directoryOffset = 0;

    quint64 directoryEnd() const { return quint64(directoryOffset) + directorySize; }
};

struct CentralEntry
{
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint32 localOffset = 0;
    quint64 next = 0; // where the following directory entry starts
};

void checkFileSize(const QByteArray &bytes)
{
    if (bytes.size() < endRecordSize || bytes.size() > maxPackageBytes)
        fail(QStringLiteral("不是有效的 DOCX 文件，或文件过大"));
}

// Only the end record's distance from the end of the file tells where it starts, since a
// comment of up to 65,535 bytes may follow it (APPNOTE 4.3.16). A candidate whose comment does
// not reach exactly the end of the file is not the end record, whatever its signature says.
quint64 findEndRecord(const Input &input)
{
    const qint64 last = qint64(input.size()) - endRecordSize;
    const qint64 first = qMax<qint64>(0, last - maxCommentSize);
    for (qint64 pos = last; pos >= first; --pos) {
        if (input.u32(pos) == endRecordSignature &&
            quint64(pos) + endRecordSize + input.u16(pos + 20) == input.size())
            return quint64(pos);
    }
    fail(QStringLiteral("未找到 DOCX 压缩包目录；不支持加密文档"));
}

EndRecord readEndRecord(const Input &input, quint64 pos)
{
    EndRecord end;
    end.position = pos;
    end.disk = input.u16(pos + 4);
    end.directoryDisk = input.u16(pos + 6);
    end.entriesOnDisk = input.u16(pos + 8);
    end.entries = input.u16(pos + 10);
    end.directorySize = input.u32(pos + 12);
    end.directoryOffset = input.u32(pos + 16);
    return end;
}

void checkEndRecord(const EndRecord &end)
{
    if (end.disk != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.entries)
        fail(QStringLiteral("不支持分卷 DOCX"));
    if (end.entries > maxPackageParts || end.directoryEnd() > end.position)
        fail(QStringLiteral("DOCX 内部文件数量或目录长度异常"));
}

// The directory entry at pos, its name decoded as UTF-8 whatever flag bit 11 says: writers
// that leave the bit clear still store UTF-8 or plain ASCII names in OOXML packages.
CentralEntry readCentralEntry(const Input &input, quint64 pos)
{
    if (input.u32(pos) != centralHeaderSignature)
        fail(QStringLiteral("DOCX 压缩目录损坏"));
    const uchar *fixed = input.at(pos, centralHeaderSize);
    CentralEntry entry;
    entry.flags = qFromLittleEndian<quint16>(fixed + 8);
    entry.method = qFromLittleEndian<quint16>(fixed + 10);
    entry.crc = qFromLittleEndian<quint32>(fixed + 16);
    entry.compressedSize = qFromLittleEndian<quint32>(fixed + 20);
    entry.size = qFromLittleEndian<quint32>(fixed + 24);
    entry.localOffset = qFromLittleEndian<quint32>(fixed + 42);
    const quint16 nameLength = qFromLittleEndian<quint16>(fixed + 28);
    const quint64 variableLength = quint64(nameLength) + qFromLittleEndian<quint16>(fixed + 30) +
                                   qFromLittleEndian<quint16>(fixed + 32);
    const uchar *name = input.at(pos + centralHeaderSize, variableLength);
    // The explicit length keeps an embedded NUL, which the part-name rule must see.
    entry.name = QString::fromUtf8(reinterpret_cast<const char *>(name), nameLength);
    checkPartName(entry.name);
    entry.next = pos + centralHeaderSize + variableLength;
    return entry;
}

// Everything that can be refused before the entry's data is touched or any memory is spent.
void checkEntry(const CentralEntry &entry, const PackageParts &parts, qint64 &total)
{
    if ((entry.flags & encryptedFlag) != 0 ||
        (entry.method != storedMethod && entry.method != deflatedMethod))
        fail(QStringLiteral("不支持加密或特殊压缩的 DOCX"));
    total += entry.size;
    if (entry.size > maxPartBytes || total > maxPackageBytes)
        fail(QStringLiteral("DOCX 解压内容超出限制"));
    if (parts.contains(entry.name))
        fail(QStringLiteral("DOCX 内部文件名称重复"));
}

// Where an entry's compressed bytes lie in the file: [start, end).
struct DataSpan
{
    quint64 start = 0;
    quint64 end = 0;
};

// The data starts after the local header's own name and extra field, whose lengths may differ
// from the directory's (APPNOTE 4.3.7); the local sizes, CRC and flags are not read, since
// writers using a data descriptor (flag bit 3) leave them zero.
DataSpan locateData(const Input &input, const CentralEntry &entry, quint64 directoryOffset)
{
    const quint64 header = entry.localOffset;
    if (input.u32(header) != localHeaderSignature)
        fail(QStringLiteral("DOCX 内部文件头损坏"));
    const quint64 start =
        header + localHeaderSize + input.u16(header + 26) + input.u16(header + 28);
    input.require(start, entry.compressedSize);
    const quint64 end = start + entry.compressedSize;
    if (end > directoryOffset)
        fail(QStringLiteral("DOCX 文件数据越过目录边界"));
    return {start, end};
}

// The stretches of the file that entries already read occupy (local header through data).
// A new entry must not reach into any of them: two directory entries pointing at one local
// header, or a deflate stream that quotes the next entry's header (the overlapping-file zip
// bomb), would unpack the same compressed bytes again and again.
class OccupiedSpans
{
public:
    void claim(quint64 begin, quint64 end)
    {
        const auto next = m_ends.lower_bound(begin);
        const bool overlapsNext = next != m_ends.end() && next->first < end;
        const bool overlapsPrevious = next != m_ends.begin() && std::prev(next)->second > begin;
        if (overlapsNext || overlapsPrevious)
            fail(QStringLiteral("DOCX 文件数据越过目录边界"));
        m_ends.emplace_hint(next, begin, end);
    }

private:
    std::map<quint64, quint64> m_ends; // begin -> end
};

struct FreeDecompressor
{
    void operator()(libdeflate_decompressor *decompressor) const
    {
        libdeflate_free_decompressor(decompressor);
    }
};

// Raw deflate (no zlib or gzip wrapper) inflated in one call into the declared size plus one
// spare byte, so that a stream running on fills the spare byte instead of stopping unnoticed.
// Success needs the end of the stream, every compressed byte consumed and exactly the declared
// size produced: a declared size cut short, or data after the stream, would let another reader
// see different contents behind the same CRC. The directory gives every entry's size, so the
// whole-buffer decompressor of libdeflate does it, about twice as fast as zlib's streaming
// inflater; each thread keeps its own.
QByteArray inflateEntry(const uchar *data, const CentralEntry &entry)
{
    thread_local const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor)
        fail(QStringLiteral("无法初始化 DOCX 解压器"));
    QByteArray out(int(entry.size) + 1, Qt::Uninitialized);
    size_t consumed = 0;
    size_t produced = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress_ex(decompressor.get(), data, entry.compressedSize,
                                         out.data(), size_t(out.size()), &consumed, &produced);
    if (result != LIBDEFLATE_SUCCESS || consumed != entry.compressedSize || produced != entry.size)
        fail(QStringLiteral("DOCX 解压失败或长度校验失败"));
    out.resize(int(entry.size));
    return out;
}

QByteArray unpack(const uchar *data, const CentralEntry &entry)
{
    if (entry.method == deflatedMethod)
        return inflateEntry(data, entry);
    if (entry.compressedSize != entry.size)
        fail(QStringLiteral("DOCX 内部长度不一致"));
    return QByteArray(reinterpret_cast<const char *>(data), int(entry.size));
}

// The CRC-32 of APPNOTE 4.4.7, as zlib's crc32() from 0. Zero is checked like any value.
void checkCrc(const QByteArray &bytes, quint32 expected)
{
    if (libdeflate_crc32(0, bytes.constData(), size_t(bytes.size())) != expected)
        fail(QStringLiteral("DOCX 内容校验失败"));
}

// One pass over the central directory, each entry checked, unpacked and verified before the
// next is looked at.
PackageParts readEntries(const Input &input, const EndRecord &end)
{
    PackageParts parts;
    OccupiedSpans occupied;
    qint64 total = 0;
    quint64 pos = end.directoryOffset;
    for (int i = 0; i < end.entries; ++i) {
        const CentralEntry entry = readCentralEntry(input, pos);
        pos = entry.next;
        checkEntry(entry, parts, total);
        const DataSpan data = locateData(input, entry, end.directoryOffset);
        occupied.claim(entry.localOffset, data.end);
        const QByteArray bytes = unpack(input.at(data.start, entry.compressedSize), entry);
        checkCrc(bytes, entry.crc);
        parts.insert(entry.name, bytes);
    }
    if (pos != end.directoryEnd())
        fail(QStringLiteral("DOCX 压缩目录长度不一致"));
    return parts;
}

bool hasDotSegment(const QString &name)
{
    const QVector<QStringRef> segments = name.splitRef(QLatin1Char('/'));
    for (const QStringRef &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return true;
    }
    return false;
}

} // namespace

PackageParts readPackage(const QByteArray &bytes)
{
    checkFileSize(bytes);
    const Input input(bytes);
    const EndRecord end = readEndRecord(input, findEndRecord(input));
    checkEndRecord(end);
    return readEntries(input, end);
}

QByteArray requirePart(const PackageParts &parts, const QString &name)
{
    const auto found = parts.constFind(name);
    if (found == parts.constEnd())
        fail(QStringLiteral("DOCX 缺少必要内容：") + name);
    return found.value();
}

void checkPartName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)) || hasDotSegment(name))
        fail(QStringLiteral("DOCX 含有不安全的内部路径"));
}

} // namespace cadre
