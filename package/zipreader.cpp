#include "package/zipreader.h"

#include "base/error.h"

#include <QSet>
#include <QTextCodec>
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
constexpr quint32 zip64EndRecordSignature = 0x06064b50; // APPNOTE 4.3.14
constexpr quint32 zip64LocatorSignature = 0x07064b50;   // APPNOTE 4.3.15
constexpr quint32 descriptorSignature = 0x08074b50;     // APPNOTE 4.3.9
constexpr quint64 localHeaderSize = 30;
constexpr quint64 centralHeaderSize = 46;
constexpr qint64 endRecordSize = 22;
constexpr qint64 maxCommentSize = 0xFFFF;
constexpr quint64 zip64EndRecordSize = 56;
constexpr quint64 zip64LocatorSize = 20;

constexpr quint16 encryptedFlag = 0x0001;
constexpr quint16 descriptorFlag = 0x0008;
constexpr quint16 strongEncryptionFlag = 0x0040;
constexpr quint16 utf8NameFlag = 0x0800;
// The flags that change how an entry is read; a local header must repeat them.
constexpr quint16 readingFlags =
    encryptedFlag | descriptorFlag | strongEncryptionFlag | utf8NameFlag;
constexpr quint16 storedMethod = 0;
constexpr quint16 deflatedMethod = 8;

constexpr quint16 zip64ExtraId = 0x0001;       // APPNOTE 4.5.3
constexpr quint16 unicodePathExtraId = 0x7075; // APPNOTE 4.6.9
constexpr quint32 zip64Marker = 0xFFFFFFFF;

const QString outsideData = QStringLiteral("DOCX 压缩包含有目录之外的数据");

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
    quint64 u64(quint64 offset) const { return qFromLittleEndian<quint64>(at(offset, 8)); }
    QByteArray bytes(quint64 offset, quint64 length) const
    {
        return QByteArray::fromRawData(reinterpret_cast<const char *>(at(offset, length)),
                                       int(length));
    }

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
    QByteArray nameBytes; // as stored, for the comparison with the local header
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

// A second end record signature after the one chosen sits in its comment: readers that search
// differently, or that stop at the first candidate, would see another archive (or none).
void checkEndRecordUnique(const QByteArray &bytes, quint64 position)
{
    if (bytes.indexOf(QByteArrayLiteral("PK\x05\x06"), int(position) + 1) >= 0)
        fail(QStringLiteral("DOCX 压缩目录损坏"));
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

// The extra field as a list of (id, data) records (APPNOTE 4.5.1). A record running past the
// field, a stray tail shorter than a record header, or a second record of an id that changes
// what is read (ZIP64 sizes, Unicode path) is malformed: readers walking it differently would
// read different sizes or names. Returns false for such a field.
bool readExtraField(const QByteArray &field, QMap<quint16, QByteArray> &records)
{
    int pos = 0;
    while (pos < field.size()) {
        if (field.size() - pos < 4)
            return false;
        const quint16 id = qFromLittleEndian<quint16>(field.constData() + pos);
        const quint16 length = qFromLittleEndian<quint16>(field.constData() + pos + 2);
        if (length > field.size() - pos - 4)
            return false;
        if ((id == zip64ExtraId || id == unicodePathExtraId) && records.contains(id))
            return false;
        records.insert(id, field.mid(pos + 4, length));
        pos += 4 + length;
    }
    return true;
}

// Info-ZIP readers show the name of a Unicode path record instead of the header's; one that
// names something else would make them unpack a different part than the one checked here.
void checkUnicodePath(const QMap<quint16, QByteArray> &extra, const QByteArray &name)
{
    const auto found = extra.constFind(unicodePathExtraId);
    if (found != extra.constEnd() && found.value().mid(5) != name)
        fail(QStringLiteral("DOCX 含有不安全的内部路径"));
}

// Strict UTF-8: overlong forms (an overlong "/" among them), encoded surrogates and
// non-characters make other readers substitute or refuse, so the name would differ there.
QString decodeName(const QByteArray &bytes)
{
    // IgnoreHeader keeps a leading byte order mark in the name instead of dropping it.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull | QTextCodec::IgnoreHeader);
    const QString name =
        QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    bool valid = state.invalidChars == 0 && state.remainingChars == 0;
    const QVector<uint> codes = name.toUcs4();
    for (const uint code : codes)
        valid = valid && !QChar::isNonCharacter(code);
    if (!valid)
        fail(QStringLiteral("DOCX 含有不安全的内部路径"));
    return name;
}

// The directory entry at pos. Its name is decoded as UTF-8 whatever flag bit 11 says: writers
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
    const quint16 extraLength = qFromLittleEndian<quint16>(fixed + 30);
    const quint64 variableLength =
        quint64(nameLength) + extraLength + qFromLittleEndian<quint16>(fixed + 32);
    input.require(pos + centralHeaderSize, variableLength);
    entry.nameBytes = input.bytes(pos + centralHeaderSize, nameLength);
    // The explicit length keeps an embedded NUL, which the part-name rule must see.
    entry.name = decodeName(entry.nameBytes);
    checkPartName(entry.name);
    QMap<quint16, QByteArray> extra;
    if (!readExtraField(input.bytes(pos + centralHeaderSize + nameLength, extraLength), extra))
        fail(QStringLiteral("DOCX 压缩目录损坏"));
    checkUnicodePath(extra, entry.nameBytes);
    entry.next = pos + centralHeaderSize + variableLength;
    return entry;
}

// Everything that can be refused before the entry's data is touched or any memory is spent.
void checkEntry(const CentralEntry &entry, QSet<QString> &names, qint64 &total)
{
    if ((entry.flags & encryptedFlag) != 0 ||
        (entry.method != storedMethod && entry.method != deflatedMethod))
        fail(QStringLiteral("不支持加密或特殊压缩的 DOCX"));
    total += entry.size;
    if (entry.size > maxPartBytes || total > maxPackageBytes)
        fail(QStringLiteral("DOCX 解压内容超出限制"));
    // A folder entry is a name only; one that holds data is a file to some readers.
    if (entry.name.endsWith(QLatin1Char('/')) && (entry.size != 0 || entry.compressedSize > 2))
        fail(QStringLiteral("DOCX 含有不安全的内部路径"));
    const QString folded = foldedPartName(entry.name);
    if (names.contains(folded))
        fail(QStringLiteral("DOCX 内部文件名称重复"));
    names.insert(folded);
}

// Where an entry's compressed bytes lie in the file, [start, end), and where its record ends
// (after the data descriptor, if any).
struct DataSpan
{
    quint64 start = 0;
    quint64 end = 0;
    quint64 recordEnd = 0;
};

[[noreturn]] void badLocalHeader()
{
    fail(QStringLiteral("DOCX 内部文件头损坏"));
}

struct LocalValues
{
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    bool zip64 = false;
};

// The local CRC and sizes; sizes of 0xFFFFFFFF stand for the ZIP64 record's values, which the
// local header must then carry in full (APPNOTE 4.5.3).
LocalValues localValues(const Input &input, quint64 header, const QMap<quint16, QByteArray> &extra)
{
    LocalValues values{input.u32(header + 14), input.u32(header + 18), input.u32(header + 22),
                       false};
    if (values.compressedSize == zip64Marker || values.size == zip64Marker) {
        const QByteArray zip64 = extra.value(zip64ExtraId);
        if (zip64.size() < 16)
            badLocalHeader();
        values.size = qFromLittleEndian<quint64>(zip64.constData());
        values.compressedSize = qFromLittleEndian<quint64>(zip64.constData() + 8);
        values.zip64 = true;
    }
    return values;
}

// The local header must tell the same story as the directory (APPNOTE 4.3.7): readers that
// scan local headers (LibreOffice repairing, streaming unzippers) would otherwise unpack
// another name, method or length than the one checked here. With flag bit 3 the CRC and
// sizes follow the data, and the header holds zeros or the true values.
void compareLocalHeader(const Input &input, const CentralEntry &entry, const LocalValues &local,
                        const QByteArray &localName)
{
    const quint16 flags = input.u16(entry.localOffset + 6);
    const quint16 method = input.u16(entry.localOffset + 8);
    if (localName != entry.nameBytes || (flags & readingFlags) != (entry.flags & readingFlags) ||
        method != entry.method)
        badLocalHeader();
    const bool deferred = (entry.flags & descriptorFlag) != 0;
    auto agrees = [deferred](quint64 local, quint64 central) {
        return local == central || (deferred && local == 0);
    };
    if (!agrees(local.crc, entry.crc) || !agrees(local.compressedSize, entry.compressedSize) ||
        !agrees(local.size, entry.size))
        badLocalHeader();
}

// The length of the data descriptor at pos that repeats the directory's CRC and sizes, with or
// without its optional signature, sizes of 4 or (ZIP64) 8 bytes; 0 when there is none. An entry
// whose local header is ZIP64 has 8-byte sizes (APPNOTE 4.3.9.2), tried first, since the first
// 4-byte reading of them can match an empty entry.
quint64 descriptorLength(const Input &input, quint64 pos, const CentralEntry &entry, bool zip64)
{
    for (const quint64 signature : {4, 0}) {
        if (signature && (pos + 4 > input.size() || input.u32(pos) != descriptorSignature))
            continue;
        const quint64 fields = pos + signature;
        for (const quint64 width : {zip64 ? 8 : 4, zip64 ? 4 : 8}) {
            const quint64 length = signature + 4 + 2 * width;
            if (fields > input.size() || length - signature > input.size() - fields)
                continue;
            auto sizeAt = [&](quint64 at) {
                return width == 4 ? input.u32(at) : input.u64(at);
            };
            if (input.u32(fields) == entry.crc && sizeAt(fields + 4) == entry.compressedSize &&
                sizeAt(fields + 4 + width) == entry.size)
                return length;
        }
    }
    return 0;
}

// The data starts after the local header's own name and extra field (APPNOTE 4.3.7).
DataSpan locateData(const Input &input, const CentralEntry &entry, quint64 directoryOffset)
{
    const quint64 header = entry.localOffset;
    if (input.u32(header) != localHeaderSignature)
        badLocalHeader();
    input.require(header, localHeaderSize);
    const quint16 nameLength = input.u16(header + 26);
    const quint16 extraLength = input.u16(header + 28);
    input.require(header + localHeaderSize, quint64(nameLength) + extraLength);
    const QByteArray localName = input.bytes(header + localHeaderSize, nameLength);
    QMap<quint16, QByteArray> extra;
    if (!readExtraField(input.bytes(header + localHeaderSize + nameLength, extraLength), extra))
        badLocalHeader();
    const LocalValues local = localValues(input, header, extra);
    compareLocalHeader(input, entry, local, localName);
    checkUnicodePath(extra, localName);

    const quint64 start = header + localHeaderSize + nameLength + extraLength;
    input.require(start, entry.compressedSize);
    const quint64 end = start + entry.compressedSize;
    if (end > directoryOffset)
        fail(QStringLiteral("DOCX 文件数据越过目录边界"));
    quint64 recordEnd = end;
    if ((entry.flags & descriptorFlag) != 0) {
        const quint64 length = descriptorLength(input, end, entry, local.zip64);
        if (length == 0)
            badLocalHeader();
        recordEnd = end + length;
        if (recordEnd > directoryOffset)
            fail(QStringLiteral("DOCX 文件数据越过目录边界"));
    }
    return {start, end, recordEnd};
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

    // Whether the claimed stretches cover [0, end) without a gap: bytes that no entry owns
    // (a stub in front, junk between entries) are where other readers find other files.
    bool cover(quint64 end) const
    {
        quint64 reached = 0;
        for (const auto &span : m_ends) {
            if (span.first != reached)
                return false;
            reached = span.second;
        }
        return reached == end;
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
    QSet<QString> names;
    OccupiedSpans occupied;
    qint64 total = 0;
    quint64 pos = end.directoryOffset;
    for (int i = 0; i < end.entries; ++i) {
        const CentralEntry entry = readCentralEntry(input, pos);
        pos = entry.next;
        checkEntry(entry, names, total);
        const DataSpan data = locateData(input, entry, end.directoryOffset);
        occupied.claim(entry.localOffset, data.recordEnd);
        const QByteArray bytes = unpack(input.at(data.start, entry.compressedSize), entry);
        checkCrc(bytes, entry.crc);
        parts.insert(entry.name, bytes);
    }
    if (pos != end.directoryEnd())
        fail(QStringLiteral("DOCX 压缩目录长度不一致"));
    if (!occupied.cover(end.directoryOffset))
        fail(outsideData);
    return parts;
}

// Between the directory and the end record only a ZIP64 end record and its locator may stand
// (APPNOTE 4.3.14, 4.3.15); writers add them even to small packages. Their values must be the
// end record's, since ZIP64 readers take them instead.
void checkDirectoryEnd(const Input &input, const EndRecord &end)
{
    const quint64 record = end.directoryEnd();
    if (record == end.position)
        return;
    if (end.position - record < zip64EndRecordSize + zip64LocatorSize ||
        input.u32(record) != zip64EndRecordSignature)
        fail(outsideData);
    const quint64 locator = end.position - zip64LocatorSize;
    const bool consistent =
        record + 12 + input.u64(record + 4) == locator && input.u32(record + 16) == 0 &&
        input.u32(record + 20) == 0 && input.u64(record + 24) == end.entriesOnDisk &&
        input.u64(record + 32) == end.entries && input.u64(record + 40) == end.directorySize &&
        input.u64(record + 48) == end.directoryOffset &&
        input.u32(locator) == zip64LocatorSignature && input.u32(locator + 4) == 0 &&
        input.u64(locator + 8) == record && input.u32(locator + 16) <= 1;
    if (!consistent)
        fail(QStringLiteral("DOCX 压缩目录损坏"));
}

bool hasEmptySegment(const QString &name)
{
    const QStringRef path =
        name.endsWith(QLatin1Char('/')) ? name.leftRef(name.size() - 1) : QStringRef(&name);
    const QVector<QStringRef> segments = path.split(QLatin1Char('/'));
    for (const QStringRef &segment : segments) {
        if (segment.isEmpty())
            return true;
    }
    return false;
}

bool hasControlCharacter(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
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
    checkEndRecordUnique(bytes, end.position);
    checkEndRecord(end);
    const PackageParts parts = readEntries(input, end);
    checkDirectoryEnd(input, end);
    return parts;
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
        name.contains(QLatin1Char(':')) || hasControlCharacter(name) || hasDotSegment(name) ||
        hasEmptySegment(name) || name.toUtf8().size() > maxPartNameBytes)
        fail(QStringLiteral("DOCX 含有不安全的内部路径"));
}

QString foldedPartName(const QString &name)
{
    QString folded = name.normalized(QString::NormalizationForm_C).toCaseFolded();
    if (folded.endsWith(QLatin1Char('/')))
        folded.chop(1);
    return folded;
}

} // namespace cadre
