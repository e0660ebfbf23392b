#include "base/deflate.h"

#include "randombytes.h"

#include <QRandomGenerator>
#include <QtTest>

#include <zlib.h>

#include <functional>

namespace {

// What zlib's own inflater makes of a stream, failing on any error or on bytes left over.
QByteArray inflated(const QByteArray &stream, int expectedSize)
{
    QByteArray out(expectedSize + 1, '\0');
    uLongf outSize = uLongf(out.size());
    uLong inSize = uLong(stream.size());
    const int status = uncompress2(reinterpret_cast<Bytef *>(out.data()), &outSize,
                                   reinterpret_cast<const Bytef *>(stream.constData()), &inSize);
    if (status != Z_OK || inSize != uLong(stream.size()))
        return QByteArray("inflate failed: ") + QByteArray::number(status);
    out.truncate(int(outSize));
    return out;
}

QByteArray zlibLevel1(const QByteArray &data)
{
    QByteArray out(int(compressBound(uLong(data.size()))), '\0');
    uLongf size = uLongf(out.size());
    compress2(reinterpret_cast<Bytef *>(out.data()), &size,
              reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 1);
    out.truncate(int(size));
    return out;
}

QByteArray compressed(const QByteArray &data)
{
    return cadre::zlibCompressFast(reinterpret_cast<const uchar *>(data.constData()), size_t(data.size()));
}

// Byte k with probability 2^-(k+1): a few symbols are frequent and many are very rare, which
// Huffman's construction would give codes longer than deflate's 15 bits.
QByteArray geometricBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &c : bytes) {
        const quint32 r = random.generate() | 0x80000000u;
        c = char(__builtin_ctz(r));
    }
    return bytes;
}

// Scanlines of a smooth image with noise, "Up"-filtered as the PNG encoder does.
QByteArray filteredImageRows(int width, int height)
{
    QRandomGenerator random(11);
    QByteArray rows;
    QByteArray above(width * 3, '\0');
    for (int y = 0; y < height; ++y) {
        QByteArray line(width * 3, '\0');
        for (int x = 0; x < width * 3; ++x)
            line[x] = char((x / 3 + y) / 4 + (x % 3) * 40 + int(random.bounded(3)));
        rows.append(char(2));
        for (int x = 0; x < line.size(); ++x)
            rows.append(char(line.at(x) - above.at(x)));
        above = line;
    }
    return rows;
}

} // namespace

class TestDeflate : public QObject
{
    Q_OBJECT

private slots:
    void roundTrips_data();
    void roundTrips();
    void roundTripsRandomMixtures();
    void staysCloseToZlibOnImageRows();
};

void TestDeflate::roundTrips_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray block = randomBytes(32768, 1);
    const QByteArray longer = randomBytes(32769, 2);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("three bytes, shorter than a hash") << QByteArray("abc");
    QTest::newRow("a megabyte of zeros") << QByteArray(1 << 20, '\0');
    QTest::newRow("a match of exactly 258") << QByteArray("0123") + QByteArray(259, 'z') + "9";
    QTest::newRow("random, one block of literals exactly")
        << randomBytes(65536, 3); // the last block holds only its end
    QTest::newRow("random, several blocks") << randomBytes(300000, 4);
    QTest::newRow("repeat at the farthest distance") << block + block + block;
    QTest::newRow("repeat just beyond the window") << longer + longer;
    QTest::newRow("rare symbols need length-limited codes") << geometricBytes(1 << 20);
    QTest::newRow("two symbols only") << QByteArray(1000, 'a').replace(500, 1, "b");
    QTest::newRow("image rows") << filteredImageRows(600, 200);
}

void TestDeflate::roundTrips()
{
    QFETCH(QByteArray, data);
    const QByteArray stream = compressed(data);
    QCOMPARE(inflated(stream, data.size()), data);
}

// Texts pieced together from random literals and copies of earlier text at random distances
// and lengths, so that every length and distance code turns up.
void TestDeflate::roundTripsRandomMixtures()
{
    QRandomGenerator random(5);
    for (int round = 0; round < 60; ++round) {
        QByteArray data;
        const int target = int(random.bounded(1, 400000));
        while (data.size() < target) {
            if (data.size() < 8 || random.bounded(3) == 0) {
                data += randomBytes(int(random.bounded(1, 40)), random.generate());
            } else {
                const int distance = int(random.bounded(1, std::min(data.size(), 40000) + 1));
                const int length = int(random.bounded(1, 600));
                for (int i = 0; i < length; ++i)
                    data.append(data.at(data.size() - distance));
            }
        }
        const QByteArray stream = compressed(data);
        QVERIFY2(inflated(stream, data.size()) == data, qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

// A match finder that missed most matches would still round-trip; on the kind of data it is
// made for, the output must stay near what zlib's fastest level gives.
void TestDeflate::staysCloseToZlibOnImageRows()
{
    const QByteArray rows = filteredImageRows(600, 811);
    const double ratio = double(compressed(rows).size()) / zlibLevel1(rows).size();
    QVERIFY2(ratio < 1.1, qPrintable(QString::number(ratio)));
}

QTEST_APPLESS_MAIN(TestDeflate)
#include "tst_deflate.moc"
