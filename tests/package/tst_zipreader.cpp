/*
 * Drives cadre::readPackage with hand-built ZIP archives. Each outcome row pairs the bytes with
 * either the exact message the reader must throw or the exact map of part names to contents it
 * must return. The Zip and Entry builders from zipbuilder.h let a row overwrite single header
 * fields, so each row plants one fault. Local helpers add extra-field records, data descriptors, a
 * ZIP64 trailer and overlapping layouts. The outcome tables share addOutcomeColumns, addRead,
 * addRefused and checkOutcome, so each of those slots consists only of its table. Separate slots
 * cover every truncation of one archive, checkPartName, requirePart and, when soffice is
 * installed, a document it converts.
 */
#include "package/zipreader.h"

#include "base/error.h"
#include "zipbuilder.h"

#include <QtTest>

using cadre::PackageParts;
using namespace ziptest;

namespace {

// Part content shared by most rows. The non-ASCII text means a decoding slip shows up when
// contents are compared.
const QByteArray document = "<w:document><w:body><w:p><w:r><w:t>张三 1975.03</w:t></w:r></w:p>"
                            "<w:p><w:r><w:t>张三 1975.03</w:t></w:r></w:p></w:body></w:document>";
const QByteArray types =
    "<Types><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// One MiB. The limits rows use 32 * mib per part and 96 * mib per file and in total.
constexpr int mib = 1024 * 1024;

// Messages the user sees, one per fault.
const QString notAPackage = QStringLiteral("不是有效的 DOCX 文件，或文件过大");
const QString noEndRecord = QStringLiteral("未找到 DOCX 压缩包目录；不支持加密文档");
const QString multiDisk = QStringLiteral("不支持分卷 DOCX");
const QString badCountOrDirectory = QStringLiteral("DOCX 内部文件数量或目录长度异常");
const QString incomplete = QStringLiteral("DOCX 压缩包不完整");
const QString badDirectory = QStringLiteral("DOCX 压缩目录损坏");
const QString unsafeName = QStringLiteral("DOCX 含有不安全的内部路径");
const QString unsupported = QStringLiteral("不支持加密或特殊压缩的 DOCX");
const QString tooLarge = QStringLiteral("DOCX 解压内容超出限制");
const QString duplicate = QStringLiteral("DOCX 内部文件名称重复");
const QString badLocalHeader = QStringLiteral("DOCX 内部文件头损坏");
const QString crossesBoundary = QStringLiteral("DOCX 文件数据越过目录边界");
const QString storedSizes = QStringLiteral("DOCX 内部长度不一致");
const QString inflateFailed = QStringLiteral("DOCX 解压失败或长度校验失败");
const QString badCrc = QStringLiteral("DOCX 内容校验失败");
const QString directoryLength = QStringLiteral("DOCX 压缩目录长度不一致");
const QString outsideData = QStringLiteral("DOCX 压缩包含有目录之外的数据");

// Copies the parts out only on success. On refusal, *parts keeps what the caller put there, and
// the returned string is empty only when the archive was read.
QString errorOf(const QByteArray &zip, PackageParts *parts = nullptr)
{
    try {
        const PackageParts read = cadre::readPackage(zip);
        if (parts)
            *parts = read;
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

void addRead(const char *row, const QByteArray &zip, const PackageParts &parts)
{
    // A read row expects an empty message and exactly these parts.
    QTest::newRow(row) << zip << QString() << parts;
}

void addRefused(const char *row, const QByteArray &zip, const QString &message)
{
    // A refused row carries an empty PackageParts, which checkOutcome never compares.
    QTest::newRow(row) << zip << message << PackageParts();
}

void addOutcomeColumns()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QString>("error");
    QTest::addColumn<PackageParts>("parts");
}

// The body every outcome table shares: the exact message, or exactly the expected parts.
void checkOutcome()
{
    // QFETCH reads the current row's columns, so this works from any slot whose table was set up
    // by addOutcomeColumns.
    QFETCH(QByteArray, zip);
    QFETCH(QString, error);
    QFETCH(PackageParts, parts);
    PackageParts read;
    // Parts are compared only when no error is expected, so a refused row never depends on what
    // read holds.
    QCOMPARE(errorOf(zip, &read), error);
    if (error.isEmpty())
        QCOMPARE(read, parts);
}

QByteArray withField16(QByteArray bytes, int offset, quint16 value)
{
    // bytes is a copy taken by value, so the caller's archive stays unchanged.
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

// Replaces only the first match, and only with bytes of the same length, so no offset in the
// archive moves. For example, altering the first "PK\x03\x04" breaks the first local header alone.
QByteArray replacedOnce(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    const int at = bytes.indexOf(from);
    Q_ASSERT(at >= 0 && from.size() == to.size());
    return bytes.replace(at, from.size(), to);
}

QByteArray bytesOf(const char *literal, int size)
{
    // The explicit size keeps embedded NULs that QByteArray(const char *) would stop at.
    return QByteArray(literal, size);
}

// All of the bytes as UTF-8; QString::fromUtf8(QByteArray) would stop at a NUL.
QString decoded(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

void append64(QByteArray &out, quint64 value)
{
    // The low 32 bits are written first, then the high bits, giving a little-endian 64-bit value.
    append32(out, quint32(value));
    append32(out, quint32(value >> 32));
}

// One record of an extra field: id, length, data (APPNOTE 4.5.1).
QByteArray extraRecord(quint16 id, const QByteArray &data)
{
    QByteArray out;
    append16(out, id);
    append16(out, quint16(data.size()));
    return out + data;
}

// The ZIP64 record of a local header: both sizes, uncompressed first (APPNOTE 4.5.3).
QByteArray zip64Extra(quint64 size, quint64 compressedSize)
{
    QByteArray data;
    append64(data, size);
    append64(data, compressedSize);
    return extraRecord(0x0001, data);
}

// An Info-ZIP Unicode path record naming path for a header that names headerName.
QByteArray unicodePathExtra(const QByteArray &path, const QByteArray &headerName)
{
    // A version byte of 1, then the CRC-32 of headerName, then the path. The CRC ties the record
    // to the header's own name.
    QByteArray data(1, '\x01');
    append32(data, crcOf(headerName));
    return extraRecord(0x7075, data + path);
}

// A data descriptor of data as deflated, with 4- or 8-byte sizes.
QByteArray descriptorOf(const QByteArray &data, bool signature, int width = 4, quint32 crcFlip = 0)
{
    // Writes the CRC, then the compressed size (the length of rawDeflate(data)), then the
    // uncompressed size. crcFlip is XORed into the CRC to plant a mismatch. With a signature the
    // descriptor is 16 bytes at width 4 and 24 bytes at width 8.
    QByteArray bytes = signature ? QByteArray("PK\x07\x08") : QByteArray();
    append32(bytes, crcOf(data) ^ crcFlip);
    const quint64 sizes[] = {quint64(rawDeflate(data).size()), quint64(data.size())};
    for (const quint64 size : sizes) {
        if (width == 4)
            append32(bytes, quint32(size));
        else
            append64(bytes, size);
    }
    return bytes;
}

// An entry written the way streaming writers write it: flag bit 3, zeros in the local header,
// then the descriptor.
Entry streamed(const QByteArray &name, const QByteArray &data, const QByteArray &descriptor)
{
    // The local fields are flags, method 8 (deflate), then CRC and both sizes, all zero, so only
    // the descriptor and directory carry the real values.
    return deflated(name, data).flags(0x0008).localFields({0x0008, 8, 0, 0, 0}).after(descriptor);
}

// The archive with a ZIP64 end record and locator before its end record, as some writers add
// to every package; tweak changes the ZIP64 record's bytes.
QByteArray withZip64Trailer(const QByteArray &zip, int tweakAt = -1)
{
    // The end record is taken as the last 22 bytes, so zip must have no comment.
    const int endAt = zip.size() - 22;
    const QByteArray end = zip.mid(endAt);
    QByteArray record;
    // The ZIP64 end record: its size of 44, two version fields, two disk numbers of 0, then the
    // entry counts, directory size and directory offset, widened to 64 bits from the classic end
    // record.
    append32(record, 0x06064b50);
    append64(record, 44);
    append16(record, 45);
    append16(record, 45);
    append32(record, 0);
    append32(record, 0);
    append64(record, qFromLittleEndian<quint16>(end.constData() + 8));
    append64(record, qFromLittleEndian<quint16>(end.constData() + 10));
    append64(record, qFromLittleEndian<quint32>(end.constData() + 12));
    append64(record, qFromLittleEndian<quint32>(end.constData() + 16));
    // Flips the low bit of one byte. At 32 it turns the total entry count from 2 into 3. At 0 it
    // spoils the signature, so the record no longer reads as one.
    if (tweakAt >= 0)
        record[tweakAt] = char(record.at(tweakAt) ^ 1);
    QByteArray locator;
    append32(locator, 0x07064b50);
    append32(locator, 0);
    // The ZIP64 record is inserted where the end record began, so its offset is endAt. The classic
    // end record's directory offset stays valid because nothing before it moves.
    append64(locator, quint64(endAt));
    append32(locator, 1);
    return zip.left(endAt) + record + locator + end;
}

Zip plainZip()
{
    // One stored and one deflated part, so both methods are read in every row built from it.
    return Zip({stored("[Content_Types].xml", types), deflated("word/document.xml", document)});
}

const PackageParts plainParts{{"[Content_Types].xml", types}, {"word/document.xml", document}};

// The directory size of an archive without a comment, read from its end record.
quint32 directorySizeOf(const QByteArray &zip)
{
    // The directory size field sits at offset 12 of the 22-byte end record, which is 10 bytes from
    // the end when there is no comment.
    return qFromLittleEndian<quint32>(zip.constData() + zip.size() - 10);
}

// A lone directory entry whose 16-bit field at offset is replaced, as the whole directory.
QByteArray directoryEntryWith(int offset, quint16 value)
{
    // Offsets 28, 30 and 32 of a directory header are the name, extra and comment lengths. The
    // archive is this single header used as a directory at offset 0, followed by an end record,
    // with no local header.
    const QByteArray entry = withField16(centralHeader("a", {}, 0), offset, value);
    return Zip().prefix(entry).entries(1).directoryOffset(0).directorySize(quint32(entry.size()));
}

// Fifield's quoted overlap: each entry's deflate stream opens with a stored block holding the
// next entry's local header, then runs on into that entry's data, so every header looks right
// and each entry unpacks all the following ones again.
QByteArray quotedOverlap(int files)
{
    QByteArray plain(1 << 16, 'B');
    QByteArray stream = rawDeflate(plain);
    QVector<QByteArray> headers(files);
    QVector<HeaderFields> fields(files);
    // Built back to front, because each entry's header must exist before the entry before it can
    // quote it.
    for (int i = files - 1; i >= 0; --i) {
        if (i < files - 1) {
            const QByteArray &quoted = headers.at(i + 1);
            // A stored block header: a zero byte (not final, type stored), then LEN and its one's
            // complement NLEN.
            QByteArray block(1, '\0'); // not final, stored
            append16(block, quint16(quoted.size()));
            append16(block, quint16(~quoted.size()));
            stream = block + quoted + stream;
            plain = quoted + plain;
        }
        // Each header's CRC and sizes cover the whole remaining stream and plain text, so entry 0
        // declares the largest sizes and inflates everything after it.
        fields[i] = {0, 8, crcOf(plain), quint32(stream.size()), quint32(plain.size())};
        headers[i] = localHeader("f" + QByteArray::number(i), fields.at(i));
    }
    // Only header 0 is written outside the stream. The later headers exist only inside the stored
    // blocks.
    const QByteArray blob = headers.at(0) + stream;
    QByteArray directory;
    int offset = 0;
    for (int i = 0; i < files; ++i) {
        // Searching from the previous offset finds each quoted header where it lies inside the
        // stream, and that position becomes its directory offset.
        offset = blob.indexOf(headers.at(i), offset);
        directory += centralHeader("f" + QByteArray::number(i), fields.at(i), quint32(offset));
    }
    EndFields end{
        0, 0, quint16(files), quint16(files), quint32(directory.size()), quint32(blob.size()), {}};
    return blob + directory + endRecord(end);
}

// An entry whose stored data is a complete local header and data of another entry, "x".
Entry carrier()
{
    const QByteArray hidden = "hidden";
    // The carried header declares method 0, CRC of "hidden" and both sizes 6, so it matches the
    // six bytes after it.
    return stored("outer", localHeader("x", {0, 0, crcOf(hidden), 6, 6}) + hidden);
}

// Offset of the carried header: after the carrier's 30-byte header and its name "outer".
constexpr quint32 carriedOffset = 30 + 5;

// An entry of size zero bytes, deflated: the stuff of zip bombs. Stream and CRC are made once
// per size, since several rows share them.
Entry zeros(const QByteArray &name, int size)
{
    struct Made
    {
        QByteArray stream;
        quint32 crc;
    };
    // Static, so the cache lasts for the whole test run, keyed by size.
    static QMap<int, Made> made;
    if (!made.contains(size)) {
        const QByteArray plain(size, '\0');
        made.insert(size, {rawDeflate(plain, Z_BEST_SPEED), crcOf(plain)});
    }
    const Made &entry = made[size];
    // Declared with empty data and then given the prebuilt stream, declared size and CRC, so the
    // row never holds the plain zeros itself.
    return deflated(name, {}).compressed(entry.stream).size(quint32(size)).crc(entry.crc);
}

Zip manyEntries(int count)
{
    QVector<Entry> entries;
    // Empty stored parts named p0, p1 and so on, so only the entry count matters.
    for (int i = 0; i < count; ++i)
        entries.append(stored("p" + QByteArray::number(i), {}));
    return Zip(entries);
}

// Part names the reader must refuse, as stored in an archive.
QVector<QPair<const char *, QByteArray>> unsafeNames()
{
    // Parent and dot segments, absolute paths, backslashes, drive and stream colons and an
    // embedded NUL. entryNames and checkPartName both must refuse each one.
    return {
        {"empty", ""},
        {"parent segment first", "../evil.xml"},
        {"parent segment inside", "word/../../evil.xml"},
        {"parent segment last", "word/.."},
        {"parent only", ".."},
        {"dot segment first", "./word/document.xml"},
        {"dot segment inside", "word/./document.xml"},
        {"dot only", "."},
        {"leading slash", "/etc/passwd"},
        {"backslash", "word\\document.xml"},
        {"leading backslash", "\\evil.xml"},
        {"drive colon", "C:evil.xml"},
        {"drive path", "c:/evil.xml"},
        {"stream colon", "word/document.xml:hidden"},
        {"embedded NUL", bytesOf("word/document.xml\0.exe", 22)},
    };
}

// Names that stay inside the package but that other tools show or store differently.
QVector<QPair<const char *, QByteArray>> unreadableNames()
{
    // 65,535 and 1,025 bytes exceed the name length that the 1,024-byte row in safeNames stays
    // within.
    return {
        {"empty segment", "word//document.xml"},
        {"empty first segment", "//word/document.xml"},
        {"two trailing slashes", "word//"},
        {"line feed", "word/docu\nment.xml"},
        {"escape character", "word/\x1b[2Jdocument.xml"},
        {"delete character", "word/\x7f.xml"},
        {"65,535 bytes", QByteArray(0xFFFF, 'a')},
        {"1,025 bytes", QByteArray(1025, 'a')},
    };
}

// Odd names that stay inside the package.
QVector<QPair<const char *, QByteArray>> safeNames()
{
    // A trailing slash marks a folder. entryNames gives such names empty data, because a folder
    // carrying data is refused.
    return {
        {"plain", "word/document.xml"},
        {"brackets", "[Content_Types].xml"},
        {"dot file", "_rels/.rels"},
        {"folder", "word/"},
        {"dots inside names", "a..b/...c/x."},
        {"chinese", "附件/照片.png"},
        {"1,024 bytes", QByteArray(1024, 'a')},
    };
}

} // namespace

class TstZipReader : public QObject
{
    Q_OBJECT

private slots:
    void endRecord_data();
    void endRecord() { checkOutcome(); }
    void centralDirectory_data();
    void centralDirectory() { checkOutcome(); }
    void localHeaders_data();
    void localHeaders() { checkOutcome(); }
    void overlappingEntries_data();
    void overlappingEntries() { checkOutcome(); }
    void entryData_data();
    void entryData() { checkOutcome(); }
    void methodsAndEncryption_data();
    void methodsAndEncryption() { checkOutcome(); }
    void limits_data();
    void limits() { checkOutcome(); }
    void entryNames_data();
    void entryNames() { checkOutcome(); }
    void readersAgree_data();
    void readersAgree() { checkOutcome(); }
    void everyTruncationIsRefused();
    void checkPartName_data();
    void checkPartName();
    void requirePart();
    void readsLibreOfficeDocument();
};

void TstZipReader::endRecord_data()
{
    addOutcomeColumns();
    // The comment rows read as well, up to 0xFFFF bytes, the largest value the comment length
    // field can hold.
    addRead("no comment", plainZip(), plainParts);
    addRead("comment", plainZip().comment("saved by hand"), plainParts);
    addRead("longest comment", plainZip().comment(QByteArray(0xFFFF, 'c')), plainParts);
    // An archive with no entries reads as an empty map, not as an error.
    addRead("empty archive", Zip(), {});
    // Readers that stop at the last signature see an empty archive here.
    addRefused("end record signature in the comment",
               plainZip().comment(bytesOf("PK\x05\x06\0\0\0\xff\xff", 9) + QByteArray(100, '\0')),
               badDirectory);
    // Bytes before the first local header that no entry covers are refused as data outside the
    // directory.
    addRefused("junk before the first entry", plainZip().prefix("MZ" + QByteArray(100, '\0')),
               outsideData);
    addRefused("empty file", {}, notAPackage);
    // 21 bytes is one short of the smallest end record, which is refused before any search.
    addRefused("21 bytes", Zip().bytes().left(21), notAPackage);
    // 70,000 zeros give the end-record message, while 96 MiB + 1 zeros give the not-a-package
    // message, so size is checked before the search.
    addRefused("file over 96 MiB", QByteArray(96 * mib + 1, '\0'), notAPackage);
    // Four trailing bytes mean the end record's comment length no longer reaches the end of the
    // file exactly.
    addRefused("garbage after the end record", plainZip().suffix("    "), noEndRecord);
    addRefused("comment length past the end", plainZip().comment("short").commentLength(50),
               noEndRecord);
    addRefused("comment length short of the end",
               plainZip().comment("a longer comment").commentLength(2), noEndRecord);
    // 71,680 bytes of end-record signatures, so candidates sit everywhere and none is accepted.
    addRefused("signatures only", QByteArray("PK\x05\x06").repeated(17920), noEndRecord);
    addRefused("zeros only", QByteArray(70000, '\0'), noEndRecord);
    // The last record reaching the end belongs to the second archive, whose offsets point into
    // the first.
    addRefused("two archives concatenated",
               plainZip().bytes() + Zip({deflated("word/document.xml", "<evil/>")}).bytes(),
               badDirectory);
    addRefused("archive inside the comment",
               plainZip().comment(Zip({deflated("word/document.xml", "<evil/>")})), badDirectory);
    // The stub shifts every header by 102 bytes while the recorded offsets stay as written, so
    // they point short of the headers.
    addRefused("offsets not counting a prepended stub",
               "MZ" + QByteArray(100, '\0') + plainZip().bytes(), badDirectory);
}

void TstZipReader::centralDirectory_data()
{
    addOutcomeColumns();
    // Taken from the plain archive, so the ±1 rows differ from the true size by exactly one byte.
    const quint32 directorySize = directorySizeOf(plainZip());
    addRefused("disk number", plainZip().disk(1), multiDisk);
    addRefused("directory on another disk", plainZip().directoryDisk(1), multiDisk);
    addRefused("entries on this disk differ", plainZip().entriesOnDisk(1), multiDisk);
    // 4,097 is one over the 4,096 entry limit. The count alone causes refusal even though the
    // directory holds two entries.
    addRefused("4,097 entries counted", plainZip().entries(4097).entriesOnDisk(4097),
               badCountOrDirectory);
    addRefused("65,535 entries counted (ZIP64 marker)",
               plainZip().entries(0xFFFF).entriesOnDisk(0xFFFF), badCountOrDirectory);
    // One byte more would make the directory overlap the end record.
    addRefused("directory reaching into the end record",
               plainZip().directorySize(directorySize + 1), badCountOrDirectory);
    addRefused("directory offset 0xFFFFFFFF (ZIP64 marker)", plainZip().directoryOffset(0xFFFFFFFF),
               badCountOrDirectory);
    addRefused("directory size 0xFFFFFFFF (ZIP64 marker)", plainZip().directorySize(0xFFFFFFFF),
               badCountOrDirectory);
    addRefused("directory one byte shorter than its entries",
               plainZip().directorySize(directorySize - 1), directoryLength);
    // With a count of 3 and two real headers, the third header's place holds the end record, whose
    // signature is not a directory entry's.
    addRefused("count above the directory's entries", plainZip().entries(3), badDirectory);
    // A count of 1 leaves bytes of the directory unread, which is reported as a length mismatch.
    addRefused("count below the directory's entries", plainZip().entries(1), directoryLength);
    addRefused("entries counted as none", plainZip().entries(0), directoryLength);
    addRefused("bad directory signature", replacedOnce(plainZip(), "PK\x01\x02", "PK\x01\x03"),
               badDirectory);
    // Four bytes of directory hold only the signature of a header that needs 46.
    addRefused("directory entry cut by the end of the file",
               Zip().prefix("PK\x01\x02").entries(1).directoryOffset(0).directorySize(4),
               incomplete);
    addRefused("name past the end of the file", directoryEntryWith(28, 0xFFFF), incomplete);
    addRefused("extra field past the end of the file", directoryEntryWith(30, 0xFFFF), incomplete);
    addRefused("comment past the end of the file", directoryEntryWith(32, 0xFFFF), incomplete);
    // Both sizes hold the ZIP64 marker and there is no record for them, so the row is refused as
    // too large.
    addRefused("sizes 0xFFFFFFFF (ZIP64 marker)",
               Zip({deflated("a", document).compressedSize(0xFFFFFFFF).size(0xFFFFFFFF)}),
               tooLarge);
    // A compressed size of 0xFFFFFFFF cannot fit in the file, so the row is refused as incomplete
    // rather than too large.
    addRefused("compressed size 0xFFFFFFFF",
               Zip({deflated("a", document)
                        .compressedSize(0xFFFFFFFF)
                        .localExtra(zip64Extra(quint64(document.size()), 0xFFFFFFFF))}),
               incomplete);
    addRefused("local header offset 0xFFFFFFFF (ZIP64 marker)",
               Zip({deflated("a", document).offset(0xFFFFFFFF)}), incomplete);
    // 0xFFFFFFE0 is not the marker, yet it still points past the end of the file.
    addRefused("local header offset 0xFFFFFFE0", Zip({deflated("a", document).offset(0xFFFFFFE0)}),
               incomplete);
    // A ZIP64 record is read only for fields holding the 0xFFFFFFFF marker, as other readers
    // do; comments are skipped whatever they hold.
    addRead(
        "extra field and comment in the directory",
        Zip({stored("[Content_Types].xml", types)
                 .centralExtra(extraRecord(0x0001, QByteArray(16, '\x7f')))
                 .centralComment("c"),
             deflated("word/document.xml", document).centralExtra(extraRecord(0x5455, "12345"))}),
        plainParts);
}

void TstZipReader::localHeaders_data()
{
    addOutcomeColumns();
    const PackageParts documentOnly{{"word/document.xml", document}};
    // A 12-byte descriptor, or 16 bytes with the signature, with the document's CRC and both sizes
    // at width 4.
    auto descriptor = [](bool signature) {
        QByteArray bytes = signature ? QByteArray("PK\x07\x08") : QByteArray();
        append32(bytes, crcOf(document));
        append32(bytes, quint32(rawDeflate(document).size()));
        append32(bytes, quint32(document.size()));
        return bytes;
    };
    // Writers that stream (LibreOffice among them) set flag bit 3 and leave the local CRC and
    // sizes zero; the directory's values are the ones that count.
    addRead("data descriptor with signature",
            Zip({deflated("word/document.xml", document)
                     .flags(0x0808)
                     .localFields({0x0808, 8, 0, 0, 0})
                     .after(descriptor(true))}),
            documentOnly);
    addRead("data descriptor without signature",
            Zip({deflated("word/document.xml", document)
                     .flags(0x0008)
                     .localFields({0x0008, 8, 0, 0, 0})
                     .after(descriptor(false))}),
            documentOnly);
    // The directory has no extra field, so the data's start must come from the local header's own
    // extra length. That length is 4,000 bytes: a 4-byte record head plus 3,996 bytes of data.
    addRead("local extra field only",
            Zip({deflated("word/document.xml", document)
                     .localExtra(extraRecord(0xcafe, QByteArray(3996, 'x')))}),
            documentOnly);
    addRefused("bad local signature", replacedOnce(plainZip(), "PK\x03\x04", "PK\x03\x05"),
               badLocalHeader);
    // An offset of 1 lands inside the header, one byte past its signature.
    addRefused("local header offset one byte off", Zip({deflated("a", document).offset(1)}),
               badLocalHeader);
    // A local header for "a" plus its 5 bytes of data "hello" ends where the directory begins.
    const quint32 directoryOffset = quint32(localHeader("a", {}).size() + 5);
    addRefused("local header offset at the directory",
               Zip({stored("a", "hello").offset(directoryOffset)}), badLocalHeader);
    // The comment puts a local signature in the last 4 bytes. The next row points the entry there,
    // so that header is cut by the end of the file.
    const Zip cut = Zip({deflated("a", document)}).comment("PK\x03\x04");
    addRefused("local header cut by the end of the file",
               Zip({deflated("a", document).offset(quint32(cut.bytes().size() - 4))})
                   .comment("PK\x03\x04"),
               incomplete);
    // 25 bytes are declared where 5 are stored, so the data runs into the directory.
    addRefused("data running into the directory",
               Zip({stored("a", "hello").compressedSize(25).size(25)}), crossesBoundary);
    addRefused("local extra length moving the data into the directory",
               Zip({stored("a", document).localExtraLength(40)}), badLocalHeader);
    addRefused("local extra length moving the data into the next entry",
               Zip({stored("a", document).localExtraLength(10), stored("b", types)}),
               badLocalHeader);
}

void TstZipReader::overlappingEntries_data()
{
    addOutcomeColumns();
    // The local header names only one of them.
    addRefused(
        "two names for one local header",
        Zip({deflated("a", document), deflated("b", document).withoutLocalHeader().offset(0)}),
        badLocalHeader);
    // 64 more directory entries all point at offset 0, and each names a part that the one local
    // header there does not carry.
    QVector<Entry> fullOverlap{deflated("a", document)};
    for (int i = 0; i < 64; ++i)
        fullOverlap.append(
            deflated("f" + QByteArray::number(i), document).withoutLocalHeader().offset(0));
    addRefused("64 names for one local header", Zip(fullOverlap), badLocalHeader);
    // The same name twice is reported as a duplicate, even though the second entry has no local
    // header of its own.
    addRefused(
        "one name twice for one local header",
        Zip({deflated("a", document), deflated("a", document).withoutLocalHeader().offset(0)}),
        duplicate);
    addRefused("quoted overlap", quotedOverlap(3), crossesBoundary);
    // x points into the stored data of outer. In the next row the directory lists them in the
    // other order.
    addRefused("entry inside the data of an entry read before it",
               Zip({carrier(), stored("x", "hidden").withoutLocalHeader().offset(carriedOffset)}),
               crossesBoundary);
    addRefused("entry around the data of an entry read before it",
               Zip({stored("x", "hidden").withoutLocalHeader().offset(carriedOffset), carrier()}),
               crossesBoundary);
    // Without the directory entry pointing into it, a carried archive is just bytes.
    addRead("archive stored inside an entry", Zip({carrier()}),
            {{"outer", localHeader("x", {0, 0, crcOf("hidden"), 6, 6}) + "hidden"}});
}

void TstZipReader::entryData_data()
{
    addOutcomeColumns();
    const quint32 size = quint32(document.size());
    const QByteArray stream = rawDeflate(document);
    // Empty parts read fine with either method.
    addRead("empty entries", Zip({deflated("a", ""), stored("b", "")}), {{"a", ""}, {"b", ""}});
    // A stored entry's compressed and uncompressed sizes must be equal.
    addRefused("stored sizes differ", Zip({stored("a", document).size(size + 5)}), storedSizes);
    // The declared size must equal what the stream inflates to, whether it is larger, as in the
    // next two rows, or smaller.
    addRefused("deflate stream ends early", Zip({deflated("a", document).size(size + 100)}),
               inflateFailed);
    addRefused("deflate stream ends one byte early", Zip({deflated("a", document).size(size + 1)}),
               inflateFailed);
    // The CRC matches the shortened text, so only requiring the stream to end exactly at the
    // declared size catches this.
    addRefused("deflate stream runs on",
               Zip({deflated("a", document).size(size - 3).crc(crcOf(document.left(size - 3)))}),
               inflateFailed);
    // Two texts with one CRC-32: a reader that stops at the declared size returns the first,
    // one that inflates to the end the second.
    const QByteArray benign = "# benign\n";
    const QByteArray malicious = "print('malicious')\n# 12323013111123311000\n";
    // Declares the benign text's size and CRC over a stream of both texts.
    addRefused(
        "declared size cut where the CRC collides",
        Zip({deflated("a", benign + malicious).size(quint32(benign.size())).crc(crcOf(benign))}),
        inflateFailed);
    // The deflate stream must end exactly at the compressed size, with nothing after it.
    addRefused("data after the end of the stream",
               Zip({deflated("a", document).compressed(stream + "GARBAGE")}), inflateFailed);
    addRefused("two streams back to back",
               Zip({deflated("a", document).compressed(stream + rawDeflate("more"))}),
               inflateFailed);
    addRefused("stream cut short", Zip({deflated("a", document).compressed(stream.chopped(4))}),
               inflateFailed);
    // Zero compressed bytes are not a deflate stream, even for empty content. Compare the empty
    // entries row, which reads.
    addRefused("no compressed bytes", Zip({deflated("a", "").compressed("")}), inflateFailed);
    // 0x07 sets the final bit with block type 3, which deflate reserves.
    addRefused("invalid block type",
               Zip({deflated("a", "x").compressed("\x07" + QByteArray(10, '\0'))}), inflateFailed);
    addRefused("distance too far back",
               Zip({deflated("a", "x").compressed(bytesOf("\x63\0\x42\0\0", 5))}), inflateFailed);
    // These rows inflate correctly and fail only on the CRC compared afterwards.
    addRefused("CRC off by one bit", Zip({deflated("a", document).crc(crcOf(document) ^ 1)}),
               badCrc);
    addRefused("CRC zero on content", Zip({deflated("a", document).crc(0)}), badCrc);
    addRefused("stored CRC mismatch", Zip({stored("a", document).crc(crcOf(types))}), badCrc);
}

void TstZipReader::methodsAndEncryption_data()
{
    addOutcomeColumns();
    // Flag bit 0 marks encryption, and 0x0041 adds bit 6.
    addRefused("encrypted", Zip({deflated("a", document).flags(0x0001)}), unsupported);
    addRefused("encrypted, stored", Zip({stored("a", document).flags(0x0041)}), unsupported);
    const QVector<QPair<const char *, quint16>> methods{
        {"shrunk", 1}, {"imploded", 6}, {"deflate64", 9}, {"bzip2", 12},
        {"lzma", 14},  {"zstd", 93},    {"aes", 99},      {"0xFFFF", 0xFFFF},
    };
    // The raw document is stored under each method number, so only the method field is wrong.
    for (const auto &method : methods)
        addRefused(method.first, Zip({Entry("a", document, method.second).compressed(document)}),
                   unsupported);
    // Flags other than bit 0 and bit 3 (a data descriptor follows) say nothing about what the
    // reader needs.
    addRead("other flags", Zip({deflated("a", document).flags(0xF7F6)}), {{"a", document}});
}

void TstZipReader::limits_data()
{
    addOutcomeColumns();
    PackageParts empties;
    // Exactly at the 4,096 entry limit, which is accepted.
    for (int i = 0; i < 4096; ++i)
        empties.insert("p" + QString::number(i), {});
    addRead("4,096 entries", manyEntries(4096), empties);
    addRefused("4,097 entries", manyEntries(4097), badCountOrDirectory);
    // A count of 4,096 passes the count check, but the 4,097 headers actually present overrun the
    // directory length.
    addRefused("4,097 directory entries counted as 4,096",
               manyEntries(4097).entries(4096).entriesOnDisk(4096), directoryLength);

    const QByteArray full(32 * mib, '\0');
    // 32 MiB is the per-part limit, which is accepted at exactly that size.
    addRead("part of exactly 32 MiB", Zip({zeros("word/media/big.bin", 32 * mib)}),
            {{"word/media/big.bin", full}});
    addRefused("part declared one byte over 32 MiB", Zip({zeros("a", 32 * mib + 1)}), tooLarge);
    // Declares 1,000 bytes with the CRC of 1,000 zeros over a stream longer than that, so it fails
    // as an inflate error.
    addRefused("small declared size, stream inflating past 32 MiB",
               Zip({zeros("a", 32 * mib + 1).size(1000).crc(crcOf(QByteArray(1000, '\0')))}),
               inflateFailed);
    // Three full parts make exactly 96 MiB in total, which is accepted. One more stored byte is
    // refused.
    addRead("parts of exactly 96 MiB together",
            Zip({zeros("a", 32 * mib), zeros("b", 32 * mib), zeros("c", 32 * mib)}),
            {{"a", full}, {"b", full}, {"c", full}});
    addRefused(
        "parts one byte over 96 MiB together",
        Zip({zeros("a", 32 * mib), zeros("b", 32 * mib), zeros("c", 32 * mib), stored("d", "x")}),
        tooLarge);
}

void TstZipReader::entryNames_data()
{
    addOutcomeColumns();
    // Both lists are refused, whether a name leaves the package or only reads differently
    // elsewhere.
    for (const auto &name : unsafeNames() + unreadableNames())
        addRefused(name.first, Zip({deflated(name.second, document)}), unsafeName);
    // A NUL in a name must not cut it short into a harmless-looking one.
    addRefused("NUL before a parent segment",
               Zip({deflated(bytesOf("a\0/../../evil", 13), document)}), unsafeName);
    for (const auto &name : safeNames()) {
        // Names ending in a slash get empty data, because a folder carrying data is refused.
        const QByteArray data = name.second.endsWith('/') ? QByteArray() : document;
        // decoded keeps every byte, so the expected key matches the name exactly.
        addRead(name.first, Zip({deflated(name.second, data)}), {{decoded(name.second), data}});
    }
    // 0x0800 is the UTF-8 name flag. The name reads the same with or without it.
    addRead("chinese with the UTF-8 flag", Zip({deflated("附件/照片.png", document).flags(0x0800)}),
            {{QStringLiteral("附件/照片.png"), document}});
    // Duplicate names are refused even when the methods and contents differ.
    addRefused("same name twice", Zip({deflated("a", document), stored("a", types)}), duplicate);
}

// What the office suites write, and everything another reader could see differently.
void TstZipReader::readersAgree_data()
{
    addOutcomeColumns();
    const PackageParts documentOnly{{"word/document.xml", document}};
    const QByteArray name = "word/document.xml";
    const quint32 crc = crcOf(document);
    const quint32 compressed = quint32(rawDeflate(document).size());
    const quint32 size = quint32(document.size());

    // A ZIP64 trailer that only repeats the classic end record is read.
    addRead("ZIP64 end record and locator", withZip64Trailer(plainZip()), plainParts);
    // Both local sizes hold the marker and their values come from the ZIP64 local record, in the
    // uncompressed-first order that zip64Extra writes.
    addRead("ZIP64 sizes in the local header",
            Zip({deflated(name, document)
                     .localFields({0, 8, crc, 0xFFFFFFFF, 0xFFFFFFFF})
                     .localExtra(zip64Extra(size, compressed))}),
            documentOnly);
    addRead("data descriptor with ZIP64 sizes",
            Zip({streamed(name, document, descriptorOf(document, true, 8))}), documentOnly);
    // Its first 12 bytes read as a 4-byte descriptor would match too.
    addRead("empty entry streamed with ZIP64 sizes",
            Zip({deflated("word/empty.xml", "")
                     .flags(0x0008)
                     .localFields({0x0008, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF})
                     .localExtra(zip64Extra(0, 0))
                     .after(descriptorOf("", true, 8))}),
            {{"word/empty.xml", ""}});
    // Bit 3 set with real local values followed by a matching descriptor is also accepted.
    addRead("data descriptor after true local values",
            Zip({deflated(name, document).flags(0x0008).after(descriptorOf(document, true))}),
            documentOnly);
    // A Unicode path record is accepted when it names the header's own part.
    addRead("Unicode path naming the same part",
            Zip({deflated(name, document).centralExtra(unicodePathExtra(name, name))}),
            documentOnly);
    addRead("empty deflated folder", Zip({deflated("word/", "")}), {{"word/", ""}});

    // The flipped byte makes the ZIP64 record count 3 entries where the end record counts 2.
    addRefused("ZIP64 record disagreeing with the end record", withZip64Trailer(plainZip(), 32),
               badDirectory);
    // The spoiled signature leaves 76 bytes that are no longer a ZIP64 trailer, lying between the
    // directory and the end record.
    addRefused("junk between directory and end record", withZip64Trailer(plainZip(), 0),
               outsideData);

    // Each local field must agree with the directory entry: name, method, sizes, CRC and flag
    // bits.
    addRefused("local name differs", Zip({deflated(name, document).localName("word/evil.xml")}),
               badLocalHeader);
    addRefused("local name longer", Zip({deflated(name, document).localName(name + "x")}),
               badLocalHeader);
    // stored in the directory but method 8 in the local header.
    addRefused("local method differs",
               Zip({stored(name, document).localFields({0, 8, crc, size, size})}), badLocalHeader);
    addRefused("local compressed size differs",
               Zip({deflated(name, document).localFields({0, 8, crc, 3, size})}), badLocalHeader);
    addRefused("local size differs",
               Zip({deflated(name, document).localFields({0, 8, crc, compressed, size + 1})}),
               badLocalHeader);
    addRefused("local CRC differs",
               Zip({deflated(name, document).localFields({0, 8, crc ^ 1, compressed, size})}),
               badLocalHeader);
    addRefused("encryption flag only in the local header",
               Zip({deflated(name, document).localFields({0x0001, 8, crc, compressed, size})}),
               badLocalHeader);
    addRefused("UTF-8 flag only in the local header",
               Zip({deflated(name, document).localFields({0x0800, 8, crc, compressed, size})}),
               badLocalHeader);
    // Bit 3 is set locally but not in the directory, so the descriptor counts as disagreement.
    addRefused("descriptor flag only in the local header",
               Zip({deflated(name, document)
                        .localFields({0x0008, 8, crc, compressed, size})
                        .after(descriptorOf(document, true))}),
               badLocalHeader);
    // A marker in the local sizes with no ZIP64 record to resolve it.
    addRefused("ZIP64 local sizes without their record",
               Zip({deflated(name, document).localFields({0, 8, crc, 0xFFFFFFFF, 0xFFFFFFFF})}),
               badLocalHeader);

    // Unclaimed bytes between entries are refused like junk before the first entry.
    addRefused("100 bytes between two entries",
               Zip({stored("[Content_Types].xml", types).after(QByteArray(100, 'j')),
                    deflated(name, document)}),
               outsideData);
    // Without bit 3 a descriptor is just unclaimed bytes after the data.
    addRefused("descriptor without its flag",
               Zip({deflated(name, document).after(descriptorOf(document, true))}), outsideData);
    addRefused("descriptor CRC differs",
               Zip({streamed(name, document, descriptorOf(document, true, 4, 1))}), badLocalHeader);
    // The descriptor carries the CRC and sizes of a text one byte longer.
    addRefused("descriptor sizes differ",
               Zip({streamed(name, document,
                             descriptorOf(document + "x", true).left(4) +
                                 descriptorOf(document + "x", true).mid(4))}),
               badLocalHeader);
    // Bit 3 promises a descriptor that is absent, whether the directory or a next entry follows.
    addRefused("descriptor announced but missing", Zip({streamed(name, document, {})}),
               badLocalHeader);
    addRefused("descriptor missing before the next entry",
               Zip({streamed(name, document, {}), stored("[Content_Types].xml", types)}),
               badLocalHeader);

    // A name ending in a slash marks a folder, and a folder with content is refused.
    addRefused("folder carrying data", Zip({stored("word/", "content")}), unsafeName);
    // word/document.xml and word/document.xml/ collide, as do names differing only in case in the
    // next row.
    addRefused("folder beside a file of its name",
               Zip({deflated(name, document), stored(name + "/", "")}), duplicate);
    addRefused("names differing in case only",
               Zip({deflated(name, document), stored("Word/Document.xml", types)}), duplicate);
    // Precomposed é and e followed by a combining accent are the same name after normalisation.
    addRefused("names differing in Unicode normalisation",
               Zip({stored("word/media/caf\xc3\xa9.png", types),
                    stored("word/media/cafe\xcc\x81.png", document)}),
               duplicate);
    // Invalid UTF-8 is refused whether or not the UTF-8 flag is set.
    addRefused("name flagged UTF-8 that is not",
               Zip({deflated("word/\xff\xfe.xml", document).flags(0x0800)}), unsafeName);
    addRefused("name not flagged and not UTF-8", Zip({deflated("word/\xb5\xb5.xml", document)}),
               unsafeName);
    // An overlong two-byte encoding of "/" that a lax decoder would read as a separator.
    addRefused("overlong slash",
               Zip({deflated("word\xc0\xaf"
                             "document.xml",
                             document)}),
               unsafeName);
    // An encoded UTF-16 surrogate and the non-character U+FFFE are invalid in names.
    addRefused("encoded surrogate", Zip({deflated("word/\xed\xa0\x80.xml", document)}), unsafeName);
    addRefused("non-character", Zip({deflated("word/\xef\xbf\xbe.xml", document)}), unsafeName);
    // A decoder that swallows a leading byte order mark would give the next row's name.
    addRead("byte order mark kept", Zip({deflated("\xef\xbb\xbfword/document.xml", document)}),
            {{QStringLiteral("\ufeffword/document.xml"), document}});
    // A Unicode path record naming a different part is refused, in the directory or in the local
    // header.
    addRefused(
        "Unicode path naming another part",
        Zip({deflated(name, document).centralExtra(unicodePathExtra("word/evil.xml", name))}),
        unsafeName);
    addRefused("Unicode path in the local header naming another part",
               Zip({deflated(name, document).localExtra(unicodePathExtra("word/evil.xml", name))}),
               unsafeName);

    addRefused("three stray bytes in the directory's extra field",
               Zip({deflated(name, document).centralExtra("   ")}), badDirectory);
    // The record head says 16 bytes of data but only 1 follows within the field.
    addRefused("extra record running past its field",
               Zip({deflated(name, document)
                        .centralExtra(extraRecord(0x0001, "").left(2) + bytesOf("\x10\0\0", 3))}),
               badDirectory);
    // Only one ZIP64 record is allowed per directory extra field.
    addRefused(
        "two ZIP64 records in the directory",
        Zip({deflated(name, document)
                 .centralExtra(zip64Extra(size, compressed) + zip64Extra(size, compressed))}),
        badDirectory);
    // A local extra field must also parse as whole records.
    addRefused("stray bytes in the local extra field",
               Zip({deflated(name, document).localExtra("   ")}), badLocalHeader);
}

void TstZipReader::everyTruncationIsRefused()
{
    // The comment makes the archive longer than its bare end record, so more prefixes are tried.
    const QByteArray zip = plainZip().comment("comment");
    // Every prefix shorter than 22 bytes cannot hold an end record. Every longer one lacks a
    // complete end record.
    for (int size = 0; size < zip.size(); ++size)
        QCOMPARE(errorOf(zip.left(size)), size < 22 ? notAPackage : noEndRecord);
}

void TstZipReader::checkPartName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    // The same lists that entryNames uses, decoded to QString. Unreadable names must be refused
    // here too.
    for (const auto &name : unsafeNames())
        QTest::newRow(name.first) << decoded(name.second) << false;
    for (const auto &name : unreadableNames())
        QTest::newRow(name.first) << decoded(name.second) << false;
    for (const auto &name : safeNames())
        QTest::newRow(name.first) << decoded(name.second) << true;
}

void TstZipReader::checkPartName()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QString error;
    try {
        cadre::checkPartName(name);
    } catch (const cadre::Error &e) {
        error = e.message();
    }
    // Any refusal must carry the unsafe-name message.
    QCOMPARE(error, safe ? QString() : unsafeName);
}

void TstZipReader::requirePart()
{
    // The part comes back byte for byte.
    QCOMPARE(cadre::requirePart(plainParts, "word/document.xml"), document);
    QString error;
    try {
        cadre::requirePart(plainParts, "word/styles.xml");
    } catch (const cadre::Error &e) {
        error = e.message();
    }
    // The message names the missing part.
    QCOMPARE(error, QStringLiteral("DOCX 缺少必要内容：word/styles.xml"));
}

void TstZipReader::readsLibreOfficeDocument()
{
    // Runs only where soffice is on the PATH, converting a small HTML table to DOCX.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile html(dir.filePath("form.html"));
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write("<html><body><h1>干部任免审批表</h1><table border=\"1\">"
               "<tr><td>姓名</td><td>张三</td><td>出生年月</td><td>1975.03</td></tr>"
               "</table><p>简历</p></body></html>");
    html.close();

    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    // A private profile: a LibreOffice already running would otherwise take the job over.
    const QString profile = QUrl::fromLocalFile(dir.filePath("profile")).toString();
    // Converts the HTML through the Writer HTML filter into the Word 2007 XML format, writing
    // form.docx in the temporary directory.
    office.start(soffice, {QString("-env:UserInstallation=") + profile, "--headless", "--norestore",
                           "--infilter=HTML (StarWriter)", "--convert-to", "docx:MS Word 2007 XML",
                           "--outdir", dir.path(), html.fileName()});
    // Allows two minutes for a cold start of the converter.
    QVERIFY(office.waitForFinished(120000));
    QFile docx(dir.filePath("form.docx"));
    // If no file was produced, the converter's merged output becomes the skip reason.
    if (!docx.open(QIODevice::ReadOnly))
        QSKIP(qPrintable(QString::fromLocal8Bit(office.readAll())));

    PackageParts parts;
    // The package must read without error and contain the content types, the root relationships
    // and the document with the table text.
    QCOMPARE(errorOf(docx.readAll(), &parts), QString());
    QVERIFY(parts.contains("[Content_Types].xml"));
    QVERIFY(parts.contains("_rels/.rels"));
    QVERIFY(QString::fromUtf8(cadre::requirePart(parts, "word/document.xml")).contains("张三"));
}

QTEST_GUILESS_MAIN(TstZipReader)
#include "tst_zipreader.moc"
