/*
 * Checks cadre::writePackage in two ways: against an independent model of the bytes it must
 * produce, and against cadre::readPackage. Fixed rows and 64 seeded random packages are written
 * and compared byte for byte with expectedPackage, which rebuilds the archive from the ziptest
 * builders. Each is then read back and must give the same parts. The refusal rows compare only the
 * message of the cadre::Error that is thrown. Every write goes through errorOf, so a thrown error
 * shows up as a failed string comparison rather than an uncaught exception.
 */
#include "package/zipwriter.h"

#include "base/error.h"
#include "zipbuilder.h"

#include <QRandomGenerator>
#include <QtTest>

using cadre::PackageParts;
using namespace ziptest;

namespace {

constexpr int mib = 1024 * 1024;

// These are matched exactly against cadre::Error::message(), so any change of wording in the
// writer has to be made here as well.
const QString tooMany = QStringLiteral("输出包文件数量超限");
const QString tooLarge = QStringLiteral("输出内容过大");
const QString unsafeName = QStringLiteral("DOCX 含有不安全的内部路径");

// Returns the message of the cadre::Error thrown by writePackage, or an empty string on success.
// written is filled only on success, so a refused package leaves the caller's buffer untouched.
QString errorOf(const PackageParts &parts, QByteArray *written = nullptr)
{
    try {
        const QByteArray bytes = cadre::writePackage(parts);
        if (written)
            *written = bytes;
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

// On refusal it logs the reader's message and returns empty parts, so the caller's comparison
// fails with the cause in the log; only an empty package would still compare equal.
PackageParts readBack(const QByteArray &zip)
{
    try {
        return cadre::readPackage(zip);
    } catch (const cadre::Error &error) {
        qWarning() << "readPackage refused what writePackage wrote:" << error.message();
        return {};
    }
}

// The package as the writer must lay it out, assembled independently field by field: stored
// entries in map order with UTF-8 names (flag bit 11), version 2.0, time 0, date 1980-01-01.
QByteArray expectedPackage(const PackageParts &parts)
{
    QByteArray body;
    QByteArray directory;
    // Iterating the map gives the order the writer must follow. Each directory offset is the body
    // length before that part's local header is appended: for parts "a" and "b" holding "hi", "a"
    // sits at 0 and "b" at 30 + 1 + 2 = 33.
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        const QByteArray name = part.key().toUtf8();
        const quint32 size = quint32(part.value().size());
        // The data is stored, so the compressed and uncompressed sizes are both the part's length.
        const HeaderFields fields{0x0800, 0, crcOf(part.value()), size, size};
        directory += centralHeader(name, fields, quint32(body.size()), {}, {}, 20);
        body += localHeader(name, fields) + part.value();
    }
    // A 16-bit count is enough, because the writer refuses more than 4,096 parts.
    const quint16 count = quint16(parts.size());
    const EndFields end{0, 0, count, count, quint32(directory.size()), quint32(body.size()), {}};
    return body + directory + endRecord(end);
}

// Names built from segments that stress the encoding and the order: UTF-16 puts U+1F600
// (a surrogate pair) before U+FF01, while UTF-8 bytes would put it after.
QString randomName(QRandomGenerator &random)
{
    static const QStringList segments{"word",
                                      "_rels",
                                      ".rels",
                                      "[Content_Types].xml",
                                      "document.xml",
                                      "media",
                                      "image1.png",
                                      "附件",
                                      "照片.jpeg",
                                      "a b",
                                      "%20",
                                      "x..y",
                                      "Z",
                                      QString::fromUtf8("\uFF5A"),
                                      QString::fromUtf8("\U0001F600"),
                                      QString::fromUtf8("\uFF01"),
                                      "customXml",
                                      "item1.xml"};
    QStringList picked;
    // bounded(1, 5) yields 1 to 4 segments, so names nest up to three folders deep.
    const int count = random.bounded(1, 5);
    for (int i = 0; i < count; ++i)
        picked << segments.at(random.bounded(segments.size()));
    const QString name = picked.join('/');
    return name.isEmpty() || name.startsWith('/') ? "root" + name : name;
}

QByteArray randomBytes(QRandomGenerator &random)
{
    static const int sizes[] = {0, 1, 100, 70000};
    // bounded(n + 1) picks a length from 0 to n inclusive. Size 0 therefore always gives an empty
    // part, and size 70000 gives any length up to 70000.
    QByteArray bytes(random.bounded(sizes[random.bounded(4)] + 1), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

PackageParts randomParts(quint32 seed)
{
    QRandomGenerator random(seed);
    PackageParts parts;
    // A duplicate name from randomName overwrites the earlier part on insert, so a package can
    // hold fewer parts than count; a count of 0 gives an empty package.
    const int count = random.bounded(0, 40);
    for (int i = 0; i < count; ++i)
        parts.insert(randomName(random), randomBytes(random));
    return parts;
}

// The same parts, inserted in the opposite order.
PackageParts reinserted(const PackageParts &parts)
{
    PackageParts copy;
    const QStringList names = parts.keys();
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        copy.insert(*name, QByteArray(parts.value(*name).constData(), parts.value(*name).size()));
    return copy;
}

// Names p0, p1 and so on, each holding one byte. 4,096 of them must be accepted and 4,097 refused.
PackageParts manyParts(int count)
{
    PackageParts parts;
    for (int i = 0; i < count; ++i)
        parts.insert("p" + QString::number(i), "x");
    return parts;
}

} // namespace

class TstZipWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesFieldForField();
    void writesParts_data();
    void writesParts();
    void roundTrip_data();
    void roundTrip();
    void refuses_data();
    void refuses();
};

void TstZipWriter::writesFieldForField()
{
    // "a" holding "hi": local header, directory entry, end record (fromHex skips the spaces).
    const QByteArray expected = QByteArray::fromHex(
        "504b0304 1400 0008 0000 0000 2100 ac2a93d8 02000000 02000000 0100 0000 61 6869"
        "504b0102 1400 1400 0008 0000 0000 2100 ac2a93d8 02000000 02000000 0100 0000 0000 "
        "0000 0000 00000000 00000000 61"
        "504b0506 0000 0000 0100 0100 2f000000 21000000 0000");
    // Comparing the toHex(' ') forms makes a failure print both packages as spaced hex instead of
    // raw bytes.
    QCOMPARE(cadre::writePackage({{"a", "hi"}}).toHex(' '), expected.toHex(' '));
}

void TstZipWriter::writesParts_data()
{
    QTest::addColumn<PackageParts>("parts");
    QTest::newRow("empty") << PackageParts();
    QTest::newRow("document") << PackageParts{{"[Content_Types].xml", "<Types/>"},
                                              {"_rels/.rels", "<Relationships/>"},
                                              {"word/document.xml", "<w:document/>"}};
    QTest::newRow("chinese name") << PackageParts{{"customXml/干部任免审批表.xml", "<r/>"}};
    QTest::newRow("empty part and folder")
        << PackageParts{{"word/", ""}, {"word/media/a.png", "\x89PNG"}, {"word/empty.xml", ""}};
    QTest::newRow("4,096 parts") << manyParts(4096);
    // 32 MiB is the largest single part accepted; one byte more is refused in refuses_data.
    QTest::newRow("part of 32 MiB") << PackageParts{{"big.bin", QByteArray(32 * mib, 'x')}};
    QTest::newRow("name of 1,024 bytes") << PackageParts{{QString(1024, 'n'), "x"}};
    // 96 MiB of file: three entries of 78 header and name bytes each and the 22-byte end record.
    const QByteArray full(32 * mib, 'x');
    // Each entry costs a 30-byte local header and a 46-byte directory entry, plus its one-byte
    // name in each: 78 bytes. 3 × 78 + 22 = 256 bytes of structure, so the third part of 32 MiB −
    // 256 bytes makes the file exactly 96 MiB.
    QTest::newRow("largest package the reader takes")
        << PackageParts{{"a", full}, {"b", full}, {"c", QByteArray(32 * mib - 3 * 78 - 22, 'x')}};
}

void TstZipWriter::writesParts()
{
    QFETCH(PackageParts, parts);
    QByteArray written;
    // Success is checked first, so a refusal fails here with its message rather than as a byte
    // mismatch.
    QCOMPARE(errorOf(parts, &written), QString());
    QCOMPARE(written, expectedPackage(parts));
    QCOMPARE(readBack(written), parts);
}

void TstZipWriter::roundTrip_data()
{
    QTest::addColumn<quint32>("seed");
    // Seeded generators make each random package reproducible: a failing row names the seed that
    // rebuilds it.
    for (quint32 seed = 1; seed <= 64; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void TstZipWriter::roundTrip()
{
    QFETCH(quint32, seed);
    const PackageParts parts = randomParts(seed);
    QByteArray written;
    QCOMPARE(errorOf(parts, &written), QString());
    QCOMPARE(readBack(written), parts);
    QCOMPARE(written, expectedPackage(parts));
    // The same parts inserted in reverse order must give identical bytes, so the output depends
    // only on the map's contents.
    QCOMPARE(cadre::writePackage(reinserted(parts)), written);
}

void TstZipWriter::refuses_data()
{
    QTest::addColumn<PackageParts>("parts");
    QTest::addColumn<QString>("error");
    QTest::newRow("4,097 parts") << manyParts(4097) << tooMany;
    QTest::newRow("part of 32 MiB and a byte")
        << PackageParts{{"big.bin", QByteArray(32 * mib + 1, 'x')}} << tooLarge;
    QTest::newRow("name of 1,025 bytes") << PackageParts{{QString(1025, 'n'), "x"}} << unsafeName;
    // 341 copies of U+4E2D take 3 UTF-8 bytes each, 1,023 in all; the two letters bring the name
    // to 1,025 bytes in only 343 characters. The limit therefore counts encoded bytes, not
    // characters.
    QTest::newRow("name of 1,025 UTF-8 bytes in fewer characters")
        << PackageParts{{QString(341, QChar(0x4E2D)) + "xx", "x"}} << unsafeName;
    // With −21 instead of −22, the later row's file comes to 96 MiB plus one byte, while its parts
    // alone stay under 96 MiB.
    const QByteArray full(32 * mib, 'x');
    // Three full parts already total 96 MiB of data, so the one-byte fourth part tips the sum
    // over.
    QTest::newRow("parts over 96 MiB together")
        << PackageParts{{"a", full}, {"b", full}, {"c", full}, {"d", "x"}} << tooLarge;
    // The parts stay within 96 MiB, but with their headers the file would not.
    QTest::newRow("package file one byte over 96 MiB")
        << PackageParts{{"a", full}, {"b", full}, {"c", QByteArray(32 * mib - 3 * 78 - 21, 'x')}}
        << tooLarge;
    QTest::newRow("parent segment") << PackageParts{{"word/../../evil.xml", "x"}} << unsafeName;
    QTest::newRow("leading slash") << PackageParts{{"/evil.xml", "x"}} << unsafeName;
    QTest::newRow("backslash") << PackageParts{{"word\\evil.xml", "x"}} << unsafeName;
    QTest::newRow("colon") << PackageParts{{"C:evil.xml", "x"}} << unsafeName;
    QTest::newRow("NUL") << PackageParts{{QString("evil") + QChar(0) + ".xml", "x"}} << unsafeName;
    QTest::newRow("empty name") << PackageParts{{"", "x"}} << unsafeName;
    // What the reader refuses as read differently elsewhere is not written either.
    QTest::newRow("empty segment") << PackageParts{{"word//a.xml", "x"}} << unsafeName;
    QTest::newRow("line feed") << PackageParts{{"word/a\n.xml", "x"}} << unsafeName;
    QTest::newRow("folder holding data") << PackageParts{{"word/", "x"}} << unsafeName;
    QTest::newRow("names differing in case")
        << PackageParts{{"Word/a.xml", "x"}, {"word/a.xml", "y"}}
        << QStringLiteral("DOCX 内部文件名称重复");
    QTest::newRow("names differing in normalisation")
        << PackageParts{{QString::fromUtf8("caf\u00e9"), "x"},
                        {QString::fromUtf8("cafe\u0301"), "y"}}
        << QStringLiteral("DOCX 内部文件名称重复");
    // A file and a folder entry named like the file plus a slash also count as duplicates.
    QTest::newRow("file beside a folder of its name")
        << PackageParts{{"word", "x"}, {"word/", ""}} << QStringLiteral("DOCX 内部文件名称重复");
    // The refusal must come even when the parts before it are fine, and a "." segment is treated
    // like "..".
    QTest::newRow("unsafe name after safe ones")
        << PackageParts{{"a", "x"}, {"b", "y"}, {"c/./d", "z"}} << unsafeName;
}

void TstZipWriter::refuses()
{
    QFETCH(PackageParts, parts);
    QFETCH(QString, error);
    // Only the message is compared; nothing written is checked.
    QCOMPARE(errorOf(parts), error);
}

QTEST_GUILESS_MAIN(TstZipWriter)
#include "tst_zipwriter.moc"
