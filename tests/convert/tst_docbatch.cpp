/*
 * Checks cadre::convertDocFiles, which converts .doc sources in batches and reports each one
 * through a callback, using a scripted soffice steered by each file's first word. init points
 * STANDIN_DIR at a fresh temporary folder and writes that script into its bin folder. The script
 * logs each run's files to calls, its profile to profiles and its leftover processes to pids.
 * convertAll gathers each source's content or error in the order settled. The tests compare this
 * with converting each file alone, count the soffice runs, and check that the work folder is
 * removed and that no process outlives the test. Further tests cover cancellation, profile reuse
 * and a fallback converter.
 */
#include "convert/docbatch.h"
#include "convert/docconverter.h"

#include "base/error.h"
#include "standins.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using cadre::DocConverter;

// Messages expected from the LibreOffice converter, compared as whole strings.
const QString noOutput = QStringLiteral("DOC 转换失败，未生成 DOCX 文件");
const QString timedOut = QStringLiteral("DOC 转换超时，已停止当前文件");
const QString crashed = QStringLiteral("文档转换程序异常退出");
const QString flooded = QStringLiteral("文档转换程序返回数据过大");
const QString cancelled = QStringLiteral("已取消 DOC 转换");
// A source that was never settled.
const QString unsettled = QStringLiteral("-");

// Returns a placeholder instead of failing, so a missing result shows up in a comparison rather
// than as an error.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first; returns false when the file cannot be opened or fully written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every source's outcome: the converted file's content or the error, in the order settled.
struct Outcomes
{
    // texts holds one entry per source, by position; order lists the indices as the callback
    // reported them.
    QStringList texts;
    QList<int> order;
};

// Each slot starts as the unsettled marker, so a source the callback never reached stays visible.
// The callback reads the docx as soon as it is reported.
Outcomes convertAll(const DocConverter &converter, const QStringList &sources,
                    const QString &work, const std::atomic<bool> &cancel, int batchSize)
{
    Outcomes outcomes;
    for (int i = 0; i < sources.size(); ++i)
        outcomes.texts << unsettled;
    cadre::convertDocFiles(
        converter, sources, work, cancel,
        [&](int index, const QString &docx, const QString &error) {
            outcomes.order << index;
            // An empty error means success, so the slot takes the converted file's text.
            outcomes.texts[index] = error.isEmpty() ? QString::fromUtf8(contentOf(docx)) : error;
        },
        batchSize);
    return outcomes;
}

// True when the indices strictly increase, that is, sorted with no index repeated: 0 2 3 passes,
// while 0 2 2 fails.
bool ascending(const QList<int> &order)
{
    return std::is_sorted(order.begin(), order.end()) &&
           std::adjacent_find(order.begin(), order.end()) == order.end();
}

} // namespace

class TstDocBatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settlesEachFileAsOnItsOwn_data();
    void settlesEachFileAsOnItsOwn();
    void cancelMidBatchLeavesNothingBehind_data();
    void cancelMidBatchLeavesNothingBehind();
    void batchesReuseTheirProfiles_data();
    void batchesReuseTheirProfiles();
    void helperFailuresGoToLibreOfficeTogether();
    void helperWritesBesideItsSource();

private:
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    // Source files named by their position, each holding one steering line of the stand-in.
    QStringList sources(const QStringList &contents)
    {
        QStringList paths;
        for (int i = 0; i < contents.size(); ++i) {
            // Each source sits in the forms folder, named by its position.
            paths << path(QStringLiteral("forms/表%1.doc").arg(i));
            writeFile(paths.last(), contents.at(i).toUtf8());
        }
        return paths;
    }
    QStringList lines(const QString &relative) const
    {
        QString text = QString::fromUtf8(contentOf(path(relative)));
        // Drops the final newline so split gives no empty last entry; a missing file becomes a
        // single odd entry.
        text.chop(1);
        return text.split('\n');
    }
    QList<pid_t> grandchildren() const { return standin::pidsIn(path("pids")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_soffice;
};

void TstDocBatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The script reads STANDIN_DIR to know where to log, so each test's logs stay in its own
    // folder.
    qputenv("STANDIN_DIR", QFile::encodeName(m_dir->path()));
    QVERIFY(QDir().mkpath(path("bin")));
    // soffice is handed to the converter by full path, so the search path plays no part.
    m_soffice = standin::writeScript(path("bin/soffice"), standin::batchSofficeScript());
    QVERIFY(!m_soffice.isEmpty());
}

void TstDocBatch::cleanup()
{
    // Kills whatever the hang cases left running, even after a failed test.
    standin::killLeftovers(grandchildren());
}

void TstDocBatch::settlesEachFileAsOnItsOwn_data()
{
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QStringList>("calls");

    // calls has one line per soffice run, naming the sources it was given; when all convert, there
    // is a single run.
    QTest::newRow("all in one run") << QStringList{"ok a", "ok b", "ok c"} << 5000
                                    << QStringList{"converted a", "converted b", "converted c"}
                                    << QStringList{"0 1 2"};
    // A file that produces nothing is retried alone; the files after it were already converted in
    // the first run.
    QTest::newRow("nothing produced in the middle")
        << QStringList{"ok a", "nothing", "ok c"} << 5000
        << QStringList{"converted a", noOutput, "converted c"} << QStringList{"0 1 2", "1"};
    QTest::newRow("two produce nothing")
        << QStringList{"nothing", "ok b", "nothing"} << 5000
        << QStringList{noOutput, "converted b", noOutput} << QStringList{"0 1 2", "0", "2"};
    // A crash ends the run part way: the crashing file is retried alone, and the files after it
    // share a new run.
    QTest::newRow("crash in the middle")
        << QStringList{"ok a", "crash", "ok c", "ok d"} << 5000
        << QStringList{"converted a", crashed, "converted c", "converted d"}
        << QStringList{"0 1 2 3", "1", "2 3"};
    // A hang while loading is handled like a crash, with the per-file timeout ending the run.
    QTest::newRow("hangs while loading")
        << QStringList{"ok a", "hang", "ok c"} << 500
        << QStringList{"converted a", timedOut, "converted c"} << QStringList{"0 1 2", "1", "2"};
    // soffice said it had loaded the file: no second run is needed to find it.
    QTest::newRow("hangs while saving")
        << QStringList{"ok a", "hangsave", "ok c"} << 500
        << QStringList{"converted a", timedOut, "converted c"} << QStringList{"0 1 2", "2"};
    // Flooding output is handled like a crash once the output limit stops the run.
    QTest::newRow("floods its output")
        << QStringList{"ok a", "flood", "ok c"} << 5000
        << QStringList{"converted a", flooded, "converted c"} << QStringList{"0 1 2", "1", "2"};
    // Together longer than the limit, each well within it.
    QTest::newRow("the limit is for each file")
        << QStringList{"slow a", "slow b", "slow c", "slow d"} << 500
        << QStringList{"converted a", "converted b", "converted c", "converted d"}
        << QStringList{"0 1 2 3"};
    // Which of the two held soffice up is unknown, so each is tried on its own.
    QTest::newRow("nothing produced, then a hang")
        << QStringList{"ok a", "nothing", "hang", "ok d"} << 500
        << QStringList{"converted a", noOutput, timedOut, "converted d"}
        << QStringList{"0 1 2 3", "1", "2 3", "2", "3"};
}

// Every file ends as its conversion on its own ends; soffice runs once for the files that
// convert, and again for each file that does not.
void TstDocBatch::settlesEachFileAsOnItsOwn()
{
    QFETCH(QStringList, contents);
    QFETCH(int, timeoutMs);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, calls);

    const QStringList files = sources(contents);
    // The timeout applies to each file, and the library's default batch size is used.
    const DocConverter converter = cadre::libreOfficeConverter(m_soffice, timeoutMs);
    const std::atomic<bool> cancel{false};
    const Outcomes batch = convertAll(converter, files, path("work"), cancel, cadre::docBatchSize);
    QCOMPARE(batch.texts, outcomes);
    QVERIFY(ascending(batch.order));
    QCOMPARE(lines("calls"), calls);
    // The work folder is removed once all batches are done.
    QVERIFY(!QFileInfo::exists(path("work")));
    QVERIFY(standin::allEnd(grandchildren()));

    QStringList alone;
    // Converting each file on its own with the same converter must give the same text or error as
    // the batch did.
    for (int i = 0; i < files.size(); ++i) {
        const QString target = path(QStringLiteral("alone/%1.docx").arg(i));
        try {
            converter.convert(files.at(i), target, cancel);
            alone << QString::fromUtf8(contentOf(target));
        } catch (const cadre::Error &error) {
            alone << error.message();
        }
    }
    QCOMPARE(batch.texts, alone);
    QVERIFY(standin::allEnd(grandchildren()));
}

void TstDocBatch::cancelMidBatchLeavesNothingBehind_data()
{
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<int>("batchSize");
    QTest::addColumn<QStringList>("outcomes");
    QTest::newRow("one batch") << QStringList{"ok a", "hang", "ok c"} << 20
                               << QStringList{"converted a", cancelled, unsettled};
    // The second batch, converted beside the first, keeps what it finished.
    QTest::newRow("two batches at once")
        << QStringList{"ok a", "hang", "ok c", "hang"} << 2
        << QStringList{"converted a", cancelled, "converted c", unsettled};
}

void TstDocBatch::cancelMidBatchLeavesNothingBehind()
{
    QFETCH(QStringList, contents);
    QFETCH(int, batchSize);
    QFETCH(QStringList, outcomes);
    // With batches smaller than the source list, the expected result needs the second batch
    // running beside the first, which needs two cores.
    if (batchSize < contents.size() && QThread::idealThreadCount() < 2)
        QSKIP("Batches are converted one after the other on a single core");

    const QStringList files = sources(contents);
    std::atomic<bool> cancel{false};
    QElapsedTimer sinceCancel;
    // The cancel lands while a file hangs; the timer starts just before the flag, so stopMs
    // measures only how long stopping takes.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sinceCancel.start();
        cancel = true;
    });
    // A 30 s limit, so only the cancel can end the hang.
    const Outcomes converted = convertAll(cadre::libreOfficeConverter(m_soffice, 30000), files,
                                          path("work"), cancel, batchSize);
    const qint64 stopMs = sinceCancel.elapsed();
    canceller.join();
    // The hanging file reports the cancel, while the file after it in the same batch is never
    // settled and keeps the marker.
    QCOMPARE(converted.texts, outcomes);
    QVERIFY(ascending(converted.order));
    // Everything, including the hung runs' grandchildren, must be stopped within one second of the
    // flag.
    QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs) + " ms"));
    // Each hanging file leaves exactly one listed grandchild, and every one of them must end.
    QCOMPARE(grandchildren().size(), contents.count("hang"));
    QVERIFY(standin::allEnd(grandchildren()));
    QVERIFY(!QFileInfo::exists(path("work")));
}

void TstDocBatch::batchesReuseTheirProfiles_data()
{
    QTest::addColumn<int>("parallelRuns");
    QTest::newRow("one run at a time") << 1;
    QTest::newRow("two at once") << 2;
}

// Batches follow each other with one profile for each run that goes at once, which goes with
// the work folder; a source that cannot be read fails in its place.
void TstDocBatch::batchesReuseTheirProfiles()
{
    QFETCH(int, parallelRuns);
    // Five sources go in batches of 2, and the third is removed so it cannot be read.
    QStringList files = sources({"ok a", "ok b", "ok c", "ok d", "ok e"});
    QVERIFY(QFile::remove(files.at(2)));
    DocConverter converter = cadre::libreOfficeConverter(m_soffice, 5000);
    converter.parallelRuns = parallelRuns;
    const std::atomic<bool> cancel{false};
    const Outcomes outcomes = convertAll(converter, files, path("work"), cancel, 2);
    // The missing source fails with a read error carrying the system's message for a missing file,
    // and it never reaches soffice.
    QCOMPARE(outcomes.texts,
             (QStringList{"converted a", "converted b", "无法读取文件：" + qt_error_string(ENOENT),
                          "converted d", "converted e"}));
    QCOMPARE(outcomes.order, (QList<int>{0, 1, 2, 3, 4}));
    QStringList calls = lines("calls");
    // Sorted because parallel runs may log in any order. The batches are 0 1, then 2 3, then 4;
    // with 2 unreadable, the second run gets only 3, giving three runs.
    calls.sort();
    QCOMPARE(calls, (QStringList{"0 1", "3", "4"}));
    const QStringList profiles = lines("profiles");
    // One profile line per run, three in all.
    QCOMPARE(profiles.size(), 3);
    QStringList distinct = profiles;
    distinct.removeDuplicates();
    // The number of distinct profiles equals the runs allowed at once, capped by the core count,
    // so later batches reuse earlier profiles.
    QCOMPARE(distinct.size(), std::min(parallelRuns, QThread::idealThreadCount()));
    for (const QString &profile : distinct)
        QVERIFY(QUrl(profile).toLocalFile().startsWith(path("work") + "/"));
    QVERIFY(!QFileInfo::exists(path("work")));
}

void TstDocBatch::helperFailuresGoToLibreOfficeTogether()
{
    // A converter built in place: it throws for sources containing wps-fails and otherwise writes
    // a fixed text.
    const DocConverter wps{
        QStringLiteral("WPS Linux"),
        [](const QString &source, const QString &target, const std::atomic<bool> &) {
            if (contentOf(source).contains("wps-fails"))
                throw cadre::Error(QStringLiteral("WPS 未返回文档接口"));
            writeFile(target, "by wps");
        },
        {}};
    // withDocFallback tries the first converter and passes the files it fails on to the second.
    const DocConverter combined =
        cadre::withDocFallback(wps, cadre::libreOfficeConverter(m_soffice, 5000));
    const QStringList files =
        sources({"ok a", "ok b wps-fails", "nothing wps-fails", "ok d", "ok e wps-fails"});
    const std::atomic<bool> cancel{false};
    const Outcomes outcomes = convertAll(combined, files, path("work"), cancel, 20);
    // When both converters fail, the message joins each converter's name with its error.
    QCOMPARE(outcomes.texts,
             (QStringList{"by wps", "converted b wps-fails",
                          "WPS Linux 转换失败：WPS 未返回文档接口；LibreOffice 转换失败：" + noOutput,
                          "by wps", "converted e wps-fails"}));
    QVERIFY(ascending(outcomes.order));
    // The three failures go to LibreOffice in one run, and then file 2 is run alone because it
    // produced nothing.
    QCOMPARE(lines("calls"), (QStringList{"1 2 4", "2"}));
}

// The helper program lets the office write only beside the source; a batch keeps its sources and
// results in different folders, so the result is written beside the source and then moved.
void TstDocBatch::helperWritesBesideItsSource()
{
    // The script rejects a target outside the source's folder or one that already exists, printing
    // an error JSON and exiting with 1.
    const QString helper = standin::writeScript(
        path("bin/helper"),
        standin::ownSession() +
            "[ \"$1\" = --convert ] || exit 2\n"
            "if [ \"$(dirname \"$3\")\" != \"$(dirname \"$4\")\" ] || [ -e \"$4\" ]; then\n"
            "  echo '{\"error\":\"无效的临时文档路径，拒绝转换或覆盖文件\"}'; exit 1\n"
            "fi\n"
            "printf 'by helper' > \"$4\"\n"
            "echo '{\"ok\":true}'\n");
    const DocConverter combined = cadre::withDocFallback(
        cadre::helperConverter(helper, path("office6/librpcwpsapi.so"), QStringLiteral("WPS Linux"),
                               5000),
        cadre::libreOfficeConverter(m_soffice, 5000));
    const QStringList files = sources({"ok a", "ok b"});
    const std::atomic<bool> cancel{false};
    const Outcomes outcomes = convertAll(combined, files, path("work"), cancel, 20);
    // Both files come out as the helper wrote them, so each result was moved from beside its
    // source into place.
    QCOMPARE(outcomes.texts, (QStringList{"by helper", "by helper"}));
    // Nothing of the helper's is left beside the sources, and LibreOffice was never needed.
    QVERIFY(!QFileInfo::exists(path("calls")));
}

QTEST_GUILESS_MAIN(TstDocBatch)
#include "tst_docbatch.moc"
