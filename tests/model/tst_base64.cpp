/*
 * Checks that cadre::decodeBase64 accepts and rejects exactly what Qt's strict base64 decoding
 * does and yields the same bytes, with a rejection shown as std::nullopt on both sides. It uses
 * fixed edge cases, 200000 random short strings and one large round trip.
 */
#include "model/base64.h"

#include <QRandomGenerator>
#include <QtTest>

#include <optional>

namespace {

// What Qt makes of the same text: the decoder must agree with it on every input.
std::optional<QByteArray> qtDecoding(const QByteArray &encoded)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // FromBase64Result converts to true only when decoding succeeded; on failure the decoded bytes
    // are dropped.
    return result ? std::optional<QByteArray>(result.decoded) : std::nullopt;
}

std::optional<QByteArray> ourDecoding(const QByteArray &encoded)
{
    QByteArray decoded;
    // The decoded buffer is used only when decodeBase64 returns true.
    return cadre::decodeBase64(encoded, &decoded) ? std::optional<QByteArray>(decoded)
                                                  : std::nullopt;
}

} // namespace

class TestBase64 : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithQt_data();
    void agreesWithQt();
    void agreesWithQtOnRandomTexts();
};

void TestBase64::agreesWithQt_data()
{
    QTest::addColumn<QByteArray>("encoded");
    // Rows fix no expected result, only agreement: padding in odd places, a partial last group,
    // stray characters, line breaks and spaces, all checked against Qt's answer.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one group") << QByteArray("TWFu");
    QTest::newRow("one padding") << QByteArray("TWE=");
    QTest::newRow("two padding") << QByteArray("TQ==");
    QTest::newRow("three padding") << QByteArray("T===");
    QTest::newRow("padding only") << QByteArray("====");
    QTest::newRow("padding inside") << QByteArray("TQ==TWFu");
    QTest::newRow("unpadded tail") << QByteArray("TWFuTQ");
    QTest::newRow("lone character") << QByteArray("TWFuT");
    QTest::newRow("unused bits set") << QByteArray("TR==");
    QTest::newRow("url alphabet") << QByteArray("ab-_");
    QTest::newRow("line break") << QByteArray("TWFu\nTWFu");
    QTest::newRow("high byte") << QByteArray("TWF\xc3");
    // The length 4 keeps the embedded NUL, which the literal alone would stop at.
    QTest::newRow("nul") << QByteArray("TW\0u", 4);
    QTest::newRow("space before") << QByteArray(" TWFuTWF");
    QTest::newRow("space after") << QByteArray("TWFuTWF ");
}

void TestBase64::agreesWithQt()
{
    QFETCH(QByteArray, encoded);
    QCOMPARE(ourDecoding(encoded), qtDecoding(encoded));
}

void TestBase64::agreesWithQtOnRandomTexts()
{
    // A fixed seed makes every run test the same strings.
    QRandomGenerator random(20261213);
    // '=' and the non-base64 '*' are part of the letters, so many of the strings, of length 0 to
    // 12, are invalid or padded in odd places.
    const QByteArray letters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=*");
    for (int round = 0; round < 200000; ++round) {
        QByteArray encoded(int(random.bounded(13)), Qt::Uninitialized);
        for (char &c : encoded)
            c = letters.at(int(random.bounded(letters.size())));
        QCOMPARE(ourDecoding(encoded), qtDecoding(encoded));
    }
    // 150 KiB of random bytes encoded by Qt must decode back unchanged.
    QByteArray photo(150 * 1024, Qt::Uninitialized);
    for (char &byte : photo)
        byte = char(random.bounded(256));
    QCOMPARE(ourDecoding(photo.toBase64()), std::optional<QByteArray>(photo));
}

QTEST_APPLESS_MAIN(TestBase64)
#include "tst_base64.moc"
