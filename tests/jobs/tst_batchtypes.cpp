/*
 * Checks that statusLabel maps each status to its Chinese label and returns an empty string for
 * integers outside the table, whether too large or negative.
 */
#include "jobs/batchtypes.h"

#include <QtTest>

class TstBatchTypes : public QObject
{
    Q_OBJECT

private slots:
    void statusLabel_data();
    void statusLabel();
};

void TstBatchTypes::statusLabel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("label");
    QTest::newRow("pending") << int(cadre::Pending) << "待导出";
    QTest::newRow("succeeded") << int(cadre::Succeeded) << "成功";
    QTest::newRow("needs review") << int(cadre::NeedsReview) << "成功·请核对";
    QTest::newRow("failed") << int(cadre::Failed) << "失败";
    QTest::newRow("skipped") << int(cadre::Skipped) << "已跳过";
    QTest::newRow("cancelled") << int(cadre::Cancelled) << "已取消";
    QTest::newRow("past the table") << 6 << "";
    QTest::newRow("negative") << -1 << "";
}

void TstBatchTypes::statusLabel()
{
    QFETCH(int, status);
    QFETCH(QString, label);
    // The status column is an int so rows can hold values that no enumerator names.
    QCOMPARE(cadre::statusLabel(status), label);
}

QTEST_GUILESS_MAIN(TstBatchTypes)
#include "tst_batchtypes.moc"
