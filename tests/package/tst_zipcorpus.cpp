// Every seed of the package fuzz target's corpus, hostile ones above all, replayed through the
// reader with the outcome its maker wrote down: a crash, a different message or a package read
// that should be refused fails here in the normal test run, not only in the fuzz build.
#include "package/zipreader.h"

#include "base/error.h"

#include <QtTest>

namespace {

const QString corpusDir = QStringLiteral(ZIP_CORPUS_DIR);

// Seed file name -> expected message, empty when the seed is read.
QMap<QString, QString> expectedOutcomes()
{
    QFile file(corpusDir + QStringLiteral(".expected"));
    QMap<QString, QString> outcomes;
    if (!file.open(QIODevice::ReadOnly))
        return outcomes;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const int tab = line.indexOf('\t');
        if (tab > 0)
            outcomes.insert(QString::fromUtf8(line.left(tab)),
                            QString::fromUtf8(line.mid(tab + 1)));
    }
    return outcomes;
}

} // namespace

class TstZipCorpus : public QObject
{
    Q_OBJECT

private slots:
    void everySeedIsListed();
    void replaysSeed_data();
    void replaysSeed();
};

void TstZipCorpus::everySeedIsListed()
{
    const QStringList seeds = QDir(corpusDir).entryList(QDir::Files, QDir::Name);
    QVERIFY(seeds.size() > 50);
    QCOMPARE(seeds, expectedOutcomes().keys());
}

void TstZipCorpus::replaysSeed_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("expected");
    const QMap<QString, QString> outcomes = expectedOutcomes();
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void TstZipCorpus::replaysSeed()
{
    QFETCH(QString, seed);
    QFETCH(QString, expected);
    QFile file(corpusDir + QLatin1Char('/') + seed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    try {
        cadre::readPackage(file.readAll());
    } catch (const cadre::Error &e) {
        error = e.message();
    }
    QCOMPARE(error, expected);
    QCOMPARE(seed.startsWith(QLatin1String("ok-")), expected.isEmpty());
}

QTEST_GUILESS_MAIN(TstZipCorpus)
#include "tst_zipcorpus.moc"
