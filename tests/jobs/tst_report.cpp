/*
 * Tests the processing report: buildProcessingReport turns batch entries into indented JSON with
 * counts and a per-file list, and writeProcessingReport writes that JSON to a new file under the
 * data folder's reports folder and returns its path. An empty data folder makes
 * writeProcessingReport throw cadre::Error.
 */
#include "jobs/report.h"

#include "base/error.h"

#include <QtTest>

namespace {

cadre::BatchEntry entry(const QString &source, cadre::EntryStatus status, const QString &output = {},
                        const QString &message = {})
{
    // Fills only the fields the report reads, leaving relativePath and the record empty.
    cadre::BatchEntry e;
    e.sourcePath = source;
    e.status = status;
    e.outputPath = output;
    e.message = message;
    return e;
}

} // namespace

class TstReport : public QObject
{
    Q_OBJECT

private slots:
    void countsAndListsEveryEntry();
    void writesUnderTheDataFolderWithoutReplacing();
};

void TstReport::countsAndListsEveryEntry()
{
    // One entry for each status. The expected counts show that Succeeded and NeedsReview count as
    // success (2), Failed as failed (1), and Pending and Cancelled as other (2).
    const std::vector<cadre::BatchEntry> entries{
        entry("/in/a.docx", cadre::Succeeded, "/out/a.lrmx"),
        entry("/in/b.docx", cadre::Failed, {}, "XML 格式错误：x"),
        entry("/in/c.docx", cadre::Pending, {}, "出生年月为空，请核对"),
        entry("/in/d.docx", cadre::NeedsReview, "/out/d.lrmx", "n"),
        entry("/in/e.docx", cadre::Cancelled),
    };
    const QByteArray bytes = cadre::buildProcessingReport(entries);
    // Checks the raw text: the top-level keys are written in indented form with a four-space
    // indent.
    QVERIFY(bytes.contains("\n    \"failed\": 1"));
    const QJsonObject report = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(report.value("total").toInt(), 5);
    QCOMPARE(report.value("success").toInt(), 2);
    QCOMPARE(report.value("failed").toInt(), 1);
    QCOMPARE(report.value("other").toInt(), 2);
    const QJsonArray files = report.value("files").toArray();
    QCOMPARE(files.size(), 5);
    // An entry with no output path gets an empty "output" string, and its status is given as its
    // label.
    QCOMPARE(files.at(2).toObject(), QJsonObject({{"source", "/in/c.docx"}, {"output", ""},
                                                  {"status", "待导出"}, {"message", "出生年月为空，请核对"}}));
    QCOMPARE(files.at(3).toObject().value("status").toString(), QString("成功·请核对"));
}

void TstReport::writesUnderTheDataFolderWithoutReplacing()
{
    QTemporaryDir dir;
    const std::vector<cadre::BatchEntry> entries{entry("/in/a.docx", cadre::Succeeded, "/out/a.lrmx")};
    const QString first = cadre::writeProcessingReport(entries, dir.path());
    QVERIFY(first.startsWith(dir.filePath("reports/处理报告_")));
    QVERIFY(first.endsWith(".json"));
    QFile file(first);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), cadre::buildProcessingReport(entries));
    QTest::qWait(2); // the name carries milliseconds; a second report of the same one is refused
    // A second write must get a new name, so an earlier report is never overwritten.
    QVERIFY(cadre::writeProcessingReport(entries, dir.path()) != first);

    try {
        cadre::writeProcessingReport(entries, QString());
        QFAIL("an empty data folder was accepted");
    } catch (const cadre::Error &error) {
        QCOMPARE(error.message(), QString("无法确定本机数据目录"));
    }
}

QTEST_GUILESS_MAIN(TstReport)
#include "tst_report.moc"
