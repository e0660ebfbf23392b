/*
 * Checks the accelerated CRC-32 and Adler-32 routines, crc32Of and adler32Of, against
 * crc32Portable and adler32Portable as the reference. Each test feeds both versions the same bytes
 * and compares the results. The cases cover whole buffers of chosen sizes and contents, every
 * short length at sixteen starting offsets with non-default starting values, and checksums carried
 * from one piece of a buffer into the next. Both kinds of routine take a pointer, a length and an
 * optional running value, and the tests call them in exactly that form.
 */
#include "base/checksum.h"

#include "randombytes.h"

#include <QtTest>

// The fast paths must give zlib's values for every length, alignment and starting value; a
// wrong fold constant or a lane overflow shows up as a mismatch somewhere in these.
class TestChecksum : public QObject
{
    Q_OBJECT

private slots:
    void agreeWithZlib_data();
    void agreeWithZlib();
    void agreeOnEveryShortLengthAndAlignment();
    void continueAcrossPieces();
};

void TestChecksum::agreeWithZlib_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    // 63 and 64 bytes sit on either side of the 64-byte block the data-row names give for the
    // folding path, so both the tail-only case and a single full block are run.
    QTest::newRow("63 bytes, below the folding") << randomBytes(63, 1);
    QTest::newRow("64 bytes, one block") << randomBytes(64, 2);
    QTest::newRow("a photo's worth") << randomBytes(550000, 3);
    // Largest byte values make Adler-32's sums grow fastest between reductions.
    QTest::newRow("all 0xff") << QByteArray(200000, char(0xff));
    // All-zero input keeps both Adler-32 sums at their starting value, so this row tests long runs
    // that never need a reduction.
    QTest::newRow("all zero") << QByteArray(100000, '\0');
}

void TestChecksum::agreeWithZlib()
{
    QFETCH(QByteArray, data);
    // Both checksums are compared with default starting values; the explicit starting values are
    // tested in the next two tests.
    QCOMPARE(cadre::crc32Of(data.constData(), size_t(data.size())),
             cadre::crc32Portable(data.constData(), size_t(data.size())));
    QCOMPARE(cadre::adler32Of(data.constData(), size_t(data.size())),
             cadre::adler32Portable(data.constData(), size_t(data.size())));
}

void TestChecksum::agreeOnEveryShortLengthAndAlignment()
{
    const QByteArray data = randomBytes(600, 4);
    // Offsets 0 to 15 start the data at every position within 16 bytes, and lengths go from 0 up
    // to 580 minus the offset, so every short tail length is tried at every alignment.
    for (int offset = 0; offset < 16; ++offset) {
        for (int length = 0; length + offset <= 580; ++length) {
            const char *p = data.constData() + offset;
            const auto crc = cadre::crc32Of(p, size_t(length), 0x12345678);
            const auto adler = cadre::adler32Of(p, size_t(length), 0x00ff00f0);
            // A single QFAIL that names the offset and length stops at the first mismatch instead
            // of reporting thousands of comparisons.
            if (crc != cadre::crc32Portable(p, size_t(length), 0x12345678) ||
                adler != cadre::adler32Portable(p, size_t(length), 0x00ff00f0))
                QFAIL(qPrintable(QStringLiteral("offset %1, length %2").arg(offset).arg(length)));
        }
    }
}

void TestChecksum::continueAcrossPieces()
{
    const QByteArray data = randomBytes(100000, 5);
    // Each split checksums the first split bytes, then passes that value as the starting value for
    // the rest; split 1 and 99999 leave a one-byte piece at either end.
    for (int split : {1, 17, 64, 4095, 65536, 99999}) {
        const auto *p = data.constData();
        const quint32 crc = cadre::crc32Of(p + split, size_t(data.size() - split), cadre::crc32Of(p, size_t(split)));
        const quint32 adler =
            cadre::adler32Of(p + split, size_t(data.size() - split), cadre::adler32Of(p, size_t(split)));
        // The chained result must equal the portable checksum of the whole buffer computed in one
        // call.
        QCOMPARE(crc, cadre::crc32Portable(p, size_t(data.size())));
        QCOMPARE(adler, cadre::adler32Portable(p, size_t(data.size())));
    }
}

// QTEST_APPLESS_MAIN builds no QCoreApplication, which these tests do not need because they use no
// events or processes.
QTEST_APPLESS_MAIN(TestChecksum)
#include "tst_checksum.moc"
