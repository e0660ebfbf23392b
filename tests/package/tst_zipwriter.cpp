#include <QtTest>

class TstZipwriter : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(TstZipwriter)
#include "tst_zipwriter.moc"
