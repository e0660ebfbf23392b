// The batch steps the window and the command line share: counting a list, choosing what an
// export takes, and putting the exported entries back where they came from.

#include "jobs/batchflow.h"

#include "model/lrmxreader.h"

#include "tests/support.h"

#include <QtTest>

using cadre::BatchEntry;

namespace {

// Source paths sit under /in/, and the record holds only the name under XingMing. withRecord false
// leaves the record unset, as for a file that could not be read.
BatchEntry entry(const QString &name, cadre::EntryStatus status, bool withRecord = true,
                 int extended = 0)
{
    BatchEntry e;
    e.relativePath = name + ".lrmx";
    e.sourcePath = "/in/" + e.relativePath;
    e.status = status;
    if (withRecord) {
        cadre::CadreRecord record;
        record.fields.insert("XingMing", name);
        record.extended = extended;
        e.record = record;
    }
    return e;
}

QList<int> ints(std::initializer_list<int> values)
{
    return QList<int>(values);
}

} // namespace

class TstBatchFlow : public QObject
{
    Q_OBJECT

private slots:
    void countsEveryStatus();
    void exportableIndexes_data();
    void exportableIndexes();
    void templateOnlyForVersion3Forms();
    void exportMergesByIndex();
    void exportCancelledBeforeStartKeepsTheRestOfTheList();
};

void TstBatchFlow::countsEveryStatus()
{
    const std::vector<BatchEntry> list = {
        entry("a", cadre::Pending),   entry("b", cadre::Succeeded), entry("c", cadre::NeedsReview),
        entry("d", cadre::Failed),    entry("e", cadre::Skipped),   entry("f", cadre::Cancelled),
        entry("g", cadre::Pending),
    };
    // Succeeded and NeedsReview both count as success, and Skipped and Cancelled both as skipped.
    const cadre::BatchCounts counts = cadre::countEntries(list);
    QCOMPARE(counts.success, 2);
    QCOMPARE(counts.failed, 1);
    QCOMPARE(counts.skipped, 2);
    QCOMPARE(counts.pending, 2);
    // Only indexes 1 (Succeeded) and 2 (NeedsReview) count. Pending and Failed entries do not, and
    // 99 and -1 are ignored rather than rejected.
    QCOMPARE(cadre::exportedCount(list, ints({0, 1, 2, 3, 99, -1})), 2);
}

void TstBatchFlow::exportableIndexes_data()
{
    QTest::addColumn<QList<int>>("candidates");
    QTest::addColumn<QList<int>>("expected");
    // 0 pending, 1 failed without record, 2 skipped, 3 exported before, 4 cancelled with record
    QTest::newRow("all") << ints({0, 1, 2, 3, 4}) << ints({0, 3, 4});
    // The result comes back sorted and without duplicates, whatever order the candidates had.
    QTest::newRow("unsorted, repeated") << ints({4, 0, 4, 0}) << ints({0, 4});
    QTest::newRow("outside the list") << ints({-1, 5, 3}) << ints({3});
    QTest::newRow("none") << QList<int>() << QList<int>();
}

void TstBatchFlow::exportableIndexes()
{
    QFETCH(QList<int>, candidates);
    QFETCH(QList<int>, expected);
    const std::vector<BatchEntry> list = {
        entry("a", cadre::Pending), entry("b", cadre::Failed, false), entry("c", cadre::Skipped),
        entry("d", cadre::Succeeded), entry("e", cadre::Cancelled)};
    QCOMPARE(cadre::exportableIndexes(list, candidates), expected);
    // Without candidates the whole list is considered.
    QCOMPARE(cadre::exportableIndexes(list), ints({0, 3, 4}));
}

void TstBatchFlow::templateOnlyForVersion3Forms()
{
    const std::vector<BatchEntry> list = {entry("a", cadre::Pending, true, 1),
                                          entry("b", cadre::Pending, true, 0),
                                          entry("c", cadre::Failed, false)};
    // Entry a (extended 1) alone needs no template, adding b (extended 0) does, and c without a
    // record does not.
    QCOMPARE(cadre::needsVersion3Template(list, ints({0})), false);
    QCOMPARE(cadre::needsVersion3Template(list, ints({0, 1})), true);
    QCOMPARE(cadre::needsVersion3Template(list, ints({2})), false);
}

void TstBatchFlow::exportMergesByIndex()
{
    QTemporaryDir out;
    std::vector<BatchEntry> list = {entry("甲", cadre::Pending), entry("乙", cadre::Failed, false),
                                    entry("丙", cadre::Pending), entry("丁", cadre::Pending)};
    list[1].message = "无法读取";
    cadre::BatchOptions options;
    options.outputDir = out.path();
    options.toWord = 0;
    QList<std::pair<int, int>> progress;
    const std::atomic<bool> cancel{false};
    // Indexes are given in reverse order, 2 then 0.
    const cadre::JobResult result = cadre::runBatchExport(
        list, ints({2, 0}), options, {}, cancel,
        [&](int done, int total, const QString &) { progress.append({done, total}); });

    // The indexes come back in the order they were given.
    QCOMPARE(result.indexes, ints({2, 0}));
    QCOMPARE(result.detail, out.path());
    // records holds the whole list, not only the exported entries.
    QCOMPARE(int(result.records.size()), 4);
    // Each exported entry is back at its own position, with its own person's file.
    for (int index : {0, 2}) {
        const BatchEntry &exported = result.records.at(size_t(index));
        QCOMPARE(exported.status, cadre::Succeeded);
        const cadre::CadreRecord written =
            cadre::readLrmx(testsupport::contentOf(exported.outputPath));
        // Matching each written name to its own index shows the reversed order did not swap the
        // outputs.
        QCOMPARE(written.field("XingMing"), list.at(size_t(index)).record->field("XingMing"));
    }
    // The unselected failed entry keeps its message.
    QCOMPARE(result.records.at(1).message, QStringLiteral("无法读取"));
    QCOMPARE(result.records.at(3).status, cadre::Pending);
    QCOMPARE(result.records.at(3).outputPath, QString());
    // The progress total counts only the selected entries, two, not the four in the list.
    QCOMPARE(progress.last(), std::make_pair(2, 2));
}

void TstBatchFlow::exportCancelledBeforeStartKeepsTheRestOfTheList()
{
    QTemporaryDir out;
    const std::vector<BatchEntry> list = {entry("甲", cadre::Pending), entry("乙", cadre::Pending)};
    cadre::BatchOptions options;
    options.outputDir = out.path();
    const std::atomic<bool> cancel{true};
    // With cancel already set, nothing is exported, and an empty progress function is accepted.
    const cadre::JobResult result =
        cadre::runBatchExport(list, ints({1}), options, {}, cancel, {});
    // The unselected entry stays Pending, and only the selected one turns Cancelled.
    QCOMPARE(result.records.at(0).status, cadre::Pending);
    QCOMPARE(result.records.at(1).status, cadre::Cancelled);
    QCOMPARE(cadre::exportedCount(result.records, result.indexes), 0);
}

QTEST_GUILESS_MAIN(TstBatchFlow)
#include "tst_batchflow.moc"
