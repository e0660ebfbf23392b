/*
 * Checks the digest function against known test vectors and against the portable implementation on
 * random inputs whose sizes sit around the 64-byte block boundaries.
 */
#include "base/sha256.h"

#include <QRandomGenerator>
#include <QtTest>

class TestSha256 : public QObject
{
    Q_OBJECT

private slots:
    void knownDigests_data();
    void knownDigests();
    void agreesWithPortableAroundBlockEdges_data();
    void agreesWithPortableAroundBlockEdges();
};

void TestSha256::knownDigests_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first block, so padding takes a second one.
    QTest::newRow("two padded blocks")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes run through many blocks before the final padding.
    QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                 << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void TestSha256::knownDigests()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, hex);
    QCOMPARE(cadre::sha256(input).toHex(), hex);
}

void TestSha256::agreesWithPortableAroundBlockEdges_data()
{
    QTest::addColumn<int>("size");
    // 55 bytes leave room for the 0x80 byte and the 8-byte length in one block (55 + 1 + 8 = 64),
    // while 57 do not; 119 and 120 are the same edge for two blocks, and 63 to 65 and 127 to 129
    // straddle block ends.
    for (int size : {1, 55, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4095, 561079})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestSha256::agreesWithPortableAroundBlockEdges()
{
    QFETCH(int, size);
    QByteArray bytes(size, Qt::Uninitialized);
    // Seeded with the size, so each row's input is the same from run to run.
    QRandomGenerator random{quint32(size)};
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    QCOMPARE(cadre::sha256(bytes).toHex(), cadre::sha256Portable(bytes).toHex());
}

QTEST_APPLESS_MAIN(TestSha256)
#include "tst_sha256.moc"
