/*
 * Checks that cadre::encodeRgbPng gives PNG bytes that Qt decodes back to the source pixels. The
 * cases are one pixel, an odd size, a large canvas, a flat white image and a 24-bit source. A null
 * image must give an empty array. The images come from picture(), whose generator is seeded from
 * the size, so every run sees the same pixels.
 */
#include "word/pngencoder.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// A picture with what photos have: smooth gradients, edges and grain.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Seeding from the size makes each image reproducible: picture(5, 3) always draws from seed 5
    // * 7919 + 3 = 39598.
    QRandomGenerator random(quint32(width * 7919 + height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // bounded(9) gives 0 to 8, so the grain runs from -4 to 4 and is added to red and blue
            // and taken from green.
            const int grain = int(random.bounded(9)) - 4;
            // Every column past the middle adds 90 to green, a hard vertical edge; qBound keeps
            // each channel within 0 to 255.
            const int edge = x > width / 2 ? 90 : 0;
            image.setPixel(x, y, qRgb(qBound(0, x * 255 / width + grain, 255),
                                      qBound(0, y * 255 / height + edge - grain, 255),
                                      qBound(0, 128 + grain * 3, 255)));
        }
    }
    return image;
}

} // namespace

class TestPngEncoder : public QObject
{
    Q_OBJECT

private slots:
    void decodesToTheSamePixels_data();
    void decodesToTheSamePixels();
    void nullImageGivesNothing();
};

void TestPngEncoder::decodesToTheSamePixels_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("one pixel") << picture(1, 1);
    // Rows of 3 * 5 bytes: nothing is aligned.
    QTest::newRow("odd size") << picture(5, 3);
    QTest::newRow("photo canvas") << picture(600, 811);
    QImage white(600, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    QTest::newRow("white") << white;
    QTest::newRow("from 24-bit") << picture(31, 17).convertToFormat(QImage::Format_RGB888);
}

void TestPngEncoder::decodesToTheSamePixels()
{
    QFETCH(QImage, image);
    const QByteArray png = cadre::encodeRgbPng(image);
    QImage decoded;
    QVERIFY(decoded.loadFromData(png, "PNG"));
    QCOMPARE(decoded.size(), image.size());
    // Both sides are brought to RGB32 first, so the RGB888 source of the last row is compared by
    // its pixels and not by its format.
    QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
}

void TestPngEncoder::nullImageGivesNothing()
{
    QVERIFY(cadre::encodeRgbPng(QImage()).isEmpty());
}

QTEST_MAIN(TestPngEncoder)
#include "tst_pngencoder.moc"
