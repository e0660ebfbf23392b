#include <QtTest>

class TstZipreader : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(TstZipreader)
#include "tst_zipreader.moc"
