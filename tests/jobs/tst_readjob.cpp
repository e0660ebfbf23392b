/*
 * Tests cadre::runReadJob, which scans an input folder, converts legacy .doc files through a
 * soffice program, parses each accepted file and returns one BatchEntry per file with a status and
 * message, reporting progress by phase through a callback. Each test builds its files in a fresh
 * QTemporaryDir made by init(), runs the job with a cancel flag and usually a Progress recorder,
 * and compares the entries through summary() lines. Tests that need a real LibreOffice skip when
 * soffice is not found on PATH. The fault and cancel tests instead use a scripted soffice from
 * standInOptions(), which also redirects TMPDIR; cleanup() puts TMPDIR back and kills any
 * processes the script recorded.
 */
#include "jobs/readjob.h"

#include "base/error.h"
#include "tests/base/leftovers.h"
#include "base/files.h"
#include "convert/docconverter.h"
#include "word/wordgenerator.h"
#include "word/wordreader.h"
#include "../convert/standins.h"

#include <QtConcurrent>
#include <QtTest>

using cadre::BatchEntry;
using cadre::ReadPhase;

namespace {

// Builds a minimal Person document with XingMing set to name and a fixed ChuShengNianYue. The
// extra text goes in raw before the closing tag, so it must itself be well-formed XML. Both
// placeholders are filled in one arg() call, so a name containing "%2" is not expanded a second
// time.
QByteArray lrmx(const QString &name, const QString &extra = {})
{
    return QString("<Person><XingMing>%1</XingMing><ChuShengNianYue>1975.03</ChuShengNianYue>%2</Person>")
        .arg(name, extra)
        .toUtf8();
}

void write(const QString &path, const QByteArray &bytes)
{
    // The parent folders are created first, so paths such as "sub/c.lrmx" work in an empty folder.
    // A failed QVERIFY returns only from this helper; the calling test goes on but is marked
    // failed. The result of write() is not checked.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Records each progress call in the order the job makes it, so tests can compare the whole
// sequence. The callback captures this, so the Progress must outlive the job run that uses it.
struct Progress
{
    QList<std::tuple<ReadPhase, int, int>> calls;
    cadre::ReadProgress callback()
    {
        return [this](ReadPhase phase, int done, int total) { calls.append({phase, done, total}); };
    }
};

QString summary(const BatchEntry &entry)
{
    // Gives the shape all expected strings use: path, status label and, only when there is one,
    // the message after a single space, e.g. "A.LRMX 待导出".
    return entry.relativePath + " " + cadre::statusLabel(entry.status) +
           (entry.message.isEmpty() ? QString() : " " + entry.message);
}

QStringList summaries(const cadre::JobResult &result)
{
    QStringList lines;
    for (const BatchEntry &entry : result.records)
        lines << summary(entry);
    return lines;
}

QString jobError(const cadre::BatchOptions &options)
{
    // The progress callback is empty. An empty returned string means the job returned normally
    // rather than throwing cadre::Error.
    const std::atomic<bool> cancel{false};
    try {
        cadre::runReadJob(options, cancel, {});
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

// A real .doc, written by LibreOffice from a small form of our own.
QString makeDoc(const QString &folder, const QString &name)
{
    // Returns an empty string when soffice is missing or when no .doc appears; callers treat that
    // as a reason to skip. The -env:UserInstallation option gives LibreOffice a profile folder
    // inside folder.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        return {};
    const QString html = folder + "/" + name + ".html";
    write(html, "<html><head><meta charset=\"utf-8\"></head><body><table border=\"1\">"
                "<tr><td>姓名</td><td>王小明</td><td>性别</td><td>男</td><td>出生年月</td><td>1975.03</td></tr>"
                "<tr><td>民族</td><td>汉</td><td>籍贯</td><td>辽宁</td><td>出生地</td><td>沈阳</td></tr>"
                "</table></body></html>");
    QProcess process;
    process.start(soffice, {"--headless", "-env:UserInstallation=file://" + folder + "/profile",
                            "--infilter=HTML (StarWriter)", "--convert-to", "doc:MS Word 97",
                            "--outdir", folder, html});
    // Waits at most 120000 ms. Success is judged only by whether the .doc exists, not by the exit
    // code.
    process.waitForFinished(120000);
    QFile::remove(html);
    return QFileInfo::exists(folder + "/" + name + ".doc") ? folder + "/" + name + ".doc" : QString();
}

// A generated form of our own for a person.
QByteArray formOf(const QString &name, const QString &birth)
{
    // Builds a record with fixed personal fields and one family member, then renders it as .docx
    // bytes with a fixed date. These bytes serve as a .docx input, as the source for makeDocs and
    // as the form the scripted soffice emits.
    cadre::CadreRecord record;
    record.fields.insert("XingMing", name);
    record.fields.insert("XingBie", "女");
    record.fields.insert("ChuShengNianYue", birth);
    record.fields.insert("MinZu", "汉族");
    record.fields.insert("JiGuan", "河北保定");
    record.fields.insert("XianRenZhiWu", "市统计局副局长");
    record.family << cadre::FamilyMember{{"ChengWei", "丈夫"}, {"XingMing", "赵刚"},
                                         {"ChuShengRiQi", "197001"}, {"ZhengZhiMianMao", "群众"},
                                         {"GongZuoDanWeiJiZhiWu", "市第一中学教师"}};
    return cadre::generateWordForm(record, {}, true, QDate(2024, 6, 1)).bytes;
}

// Legacy .doc copies of forms, saved by LibreOffice in one run with a profile of its own.
QStringList makeDocs(const QString &folder, const QList<QByteArray> &forms)
{
    // Writes each form as formN.docx and converts all of them in one soffice run into folder/out.
    // The list is returned only if every expected .doc exists; otherwise it is empty, so callers
    // skip.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        return {};
    QStringList sources;
    QStringList docs;
    for (int i = 0; i < forms.size(); ++i) {
        sources << folder + QStringLiteral("/form%1.docx").arg(i);
        docs << folder + QStringLiteral("/out/form%1.doc").arg(i);
        write(sources.last(), forms.at(i));
    }
    QProcess process;
    process.start(soffice, QStringList{"--headless",
                                       "-env:UserInstallation=" +
                                           QUrl::fromLocalFile(folder + "/profile").toString(),
                                       "--convert-to", "doc", "--outdir", folder + "/out"} +
                               sources);
    process.waitForFinished(120000);
    for (const QString &doc : docs) {
        if (!QFileInfo::exists(doc))
            return {};
    }
    return docs;
}

} // namespace

// Per-test fixture: init() gives each slot a new temporary folder, and cleanup() undoes the
// environment changes and process leftovers of the test that just ran.
class TstReadJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsLrmxFilesInSortedOrder();
    void cancelDuringParsingListsEveryFile();
    void runsOnABusyPool_data();
    void runsOnABusyPool();
    void fileVanishingAfterTheScanFailsOnlyItsEntry();
    void refusesMissingInputFolder();
    void convertsDocFilesWithLibreOffice();
    void removesStaleTemporaryFolders();
    void batchConversionMatchesPerFile();
    void docFaultsFailOnlyTheirEntries();
    void cancelMidBatchLeavesNothingBehind();

private:
    // A stand-in soffice converting its "ok" files into a generated form, and a private
    // temporary folder for the job, which must be empty again when the job has ended.
    cadre::BatchOptions standInOptions()
    {
        // standin/form.docx is the form the script hands back for inputs that convert; its
        // XingMing 李红 is what e.DOC carries in docFaultsFailOnlyTheirEntries. STANDIN_DIR tells
        // the script where this folder is.
        QDir().mkpath(m_dir->filePath("standin/bin"));
        QDir().mkpath(m_dir->filePath("tmp"));
        QDir().mkpath(m_dir->filePath("in"));
        write(m_dir->filePath("standin/form.docx"), formOf("李红", "198005"));
        qputenv("STANDIN_DIR", QFile::encodeName(m_dir->filePath("standin")));
        // Saves the previous TMPDIR so cleanup() can restore it; qgetenv gives an empty array when
        // the variable is unset, and cleanup() then unsets it. Call this at most once per test,
        // because a second call would save the redirected value.
        m_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_dir->filePath("tmp")));
        // Direction 0 is the one in which .doc and .docx files are read. The input folder is
        // narrowed to "in" so that the script, form and tmp folders are not scanned.
        cadre::BatchOptions options = this->options(0);
        options.inputDir = m_dir->filePath("in");
        options.officePath = standin::writeScript(m_dir->filePath("standin/bin/soffice"),
                                                  standin::batchSofficeScript());
        return options;
    }
    QStringList leftInTemporaryFolder() const
    {
        // Hidden entries are listed too, so a dot-file left behind by the job also counts as a
        // leftover.
        return QDir(m_dir->filePath("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Process ids the script recorded under standin/pids, used both to assert that they ended and
    // to kill them in cleanup().
    QList<pid_t> grandchildren() const { return standin::pidsIn(m_dir->filePath("standin/pids")); }

    cadre::BatchOptions options(int toWord) const
    {
        cadre::BatchOptions options;
        // The whole per-test folder is scanned. Direction 1 reads .lrmx files and 0 reads .doc and
        // .docx files, as the tests' expected entries show.
        options.inputDir = m_dir->path();
        options.toWord = toWord;
        return options;
    }

    // Replaced in each init(), which deletes the previous test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only by tests that redirect TMPDIR. std::nullopt means there is nothing to restore, and
    // an empty value means TMPDIR was unset before the test.
    std::optional<QByteArray> m_tmpdir;
};

void TstReadJob::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstReadJob::cleanup()
{
    // Restores TMPDIR before the next test, because later tests and the job read it to find the
    // system's temporary folder.
    if (m_tmpdir) {
        if (m_tmpdir->isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", *m_tmpdir);
        m_tmpdir.reset();
    }
    // Runs even when the test failed early, so a hung script process does not outlive its test.
    if (m_dir)
        standin::killLeftovers(grandchildren());
}

// Subfolders are scanned and the .lrmx extension is matched in any case. Entries come out sorted
// by relative path. The d.docx file, the files under the output folder "out" and those under the
// 转换结果_ folder get no entry at all.
void TstReadJob::readsLrmxFilesInSortedOrder()
{
    // An unrecognised date in an extra element leaves the entry pending and adds only a warning
    // message.
    write(m_dir->filePath("b.lrmx"), lrmx("李四", "<RuDangShiJian>八十年代</RuDangShiJian>"));
    write(m_dir->filePath("A.LRMX"), lrmx("张三"));
    // A wrong root element fails its own entry with a message. The entry keeps no record and is
    // not flagged as a conversion failure.
    write(m_dir->filePath("sub/c.lrmx"), "<Root/>");
    write(m_dir->filePath("d.docx"), "not read in this direction");
    write(m_dir->filePath("转换结果_2026_01_01/e.lrmx"), lrmx("旧结果"));
    write(m_dir->filePath("out/f.lrmx"), lrmx("输出"));
    cadre::BatchOptions options = this->options(1);
    options.outputDir = m_dir->filePath("out");
    const std::atomic<bool> cancel{false};
    Progress progress;

    const cadre::JobResult result = cadre::runReadJob(options, cancel, progress.callback());

    QCOMPARE(summaries(result), QStringList({"A.LRMX 待导出", "b.lrmx 待导出 RuDangShiJian 日期无法识别，保留原值",
                                             "sub/c.lrmx 失败 LRMX 根节点应为 Person"}));
    QCOMPARE(result.records.at(0).sourcePath, m_dir->filePath("A.LRMX"));
    QCOMPARE(result.records.at(0).record->field("XingMing"), QString("张三"));
    QVERIFY(!result.records.at(2).record);
    QVERIFY(!result.records.at(2).docConversionFailed);
    QVERIFY(result.error.isEmpty());
    // Scanning is reported once with zeros. Parsing is then reported before the first file and
    // after each of the three, so there are four Parsing calls whose total is the number of
    // accepted files.
    const QList<std::tuple<ReadPhase, int, int>> expected{
        {ReadPhase::Scanning, 0, 0}, {ReadPhase::Parsing, 0, 3}, {ReadPhase::Parsing, 1, 3},
        {ReadPhase::Parsing, 2, 3},  {ReadPhase::Parsing, 3, 3}};
    QCOMPARE(progress.calls, expected);
}

void TstReadJob::runsOnABusyPool_data()
{
    QTest::addColumn<int>("poolThreads");
    QTest::addColumn<int>("busyThreads");
    // Each row sets the pool size and how many of its threads spin until the job has ended.
    QTest::newRow("the job takes the only thread") << 1 << 0;
    QTest::newRow("the job beside one helper") << 2 << 0;
    // The helper cannot start until the job ends; the job parses every entry itself.
    QTest::newRow("the other thread busy") << 2 << 1;
}

// A window runs the job on a pool thread, where the job's helpers compete with it and with
// whatever else runs; every entry is parsed, in order, whatever the pool can spare.
void TstReadJob::runsOnABusyPool()
{
    // Twelve files are written, which is more than any pool size used here, so a job that waited
    // for helpers it cannot get would hang rather than pass.
    QFETCH(int, poolThreads);
    QFETCH(int, busyThreads);
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        // The index is padded to two digits (3 becomes "f03"), so the sorted order of the names
        // matches the order of i.
        const QString name = QStringLiteral("f%1.lrmx").arg(i, 2, 10, QLatin1Char('0'));
        write(m_dir->filePath(name), lrmx(QStringLiteral("人%1").arg(i)));
        expected << name + " 待导出";
    }
    // The global pool is used because that is where both QtConcurrent::run calls below place their
    // tasks. Its size is restored after the wait.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(poolThreads);
    std::atomic<bool> release{false};
    QVector<QFuture<void>> busy;
    for (int i = 0; i < busyThreads; ++i)
        busy << QtConcurrent::run([&] {
            while (!release)
                QThread::msleep(5);
        });
    const std::atomic<bool> cancel{false};
    // The job itself occupies a pool thread. With a pool of 2 and one busy task, no thread is left
    // for a helper.
    QFuture<cadre::JobResult> job =
        QtConcurrent::run([&] { return cadre::runReadJob(options(1), cancel, {}); });
    // The job needs a thread the busy tasks leave free.
    const bool finished = QTest::qWaitFor([&] { return job.isFinished(); }, 20000);
    // Released before any assertion, so a failing QVERIFY cannot return while the busy tasks are
    // still spinning. The pool is also restored before then, so later tests see their usual size.
    release = true;
    for (QFuture<void> &task : busy)
        task.waitForFinished();
    pool->setMaxThreadCount(threads);
    QVERIFY(finished);
    QCOMPARE(summaries(job.result()), expected);
}

void TstReadJob::cancelDuringParsingListsEveryFile()
{
    for (const char *name : {"a.lrmx", "b.lrmx", "c.lrmx"})
        write(m_dir->filePath(name), lrmx("张三"));
    std::atomic<bool> cancel{false};
    // Cancels after Parsing reports one file done, that is, after a.lrmx has been parsed. The
    // files not yet parsed still get entries, marked cancelled with a not-yet-parsed message.
    const cadre::JobResult result = cadre::runReadJob(options(1), cancel, [&](ReadPhase phase, int done, int) {
        if (phase == ReadPhase::Parsing && done == 1)
            cancel = true;
    });
    QCOMPARE(summaries(result), QStringList({"a.lrmx 待导出", "b.lrmx 已取消 用户取消，尚未解析",
                                             "c.lrmx 已取消 用户取消，尚未解析"}));
}

void TstReadJob::fileVanishingAfterTheScanFailsOnlyItsEntry()
{
    write(m_dir->filePath("a.lrmx"), lrmx("张三"));
    write(m_dir->filePath("b.lrmx"), lrmx("李四"));
    const std::atomic<bool> cancel{false};
    // Parsing 0 is reported after the scan and before any file is read, so a.lrmx is listed but
    // gone when the job opens it. Only its entry fails, with the system's text for ENOENT, and
    // b.lrmx is still read.
    const cadre::JobResult result = cadre::runReadJob(options(1), cancel, [&](ReadPhase phase, int done, int) {
        if (phase == ReadPhase::Parsing && done == 0)
            QFile::remove(m_dir->filePath("a.lrmx"));
    });
    QCOMPARE(summaries(result), QStringList({"a.lrmx 失败 无法读取文件：" + qt_error_string(ENOENT), "b.lrmx 待导出"}));
}

void TstReadJob::refusesMissingInputFolder()
{
    cadre::BatchOptions options = this->options(0);
    options.inputDir = m_dir->filePath("missing");
    // A missing input folder makes the whole job throw rather than return an empty list of
    // entries.
    QCOMPARE(jobError(options), QString("输入文件夹不存在或不可读取"));
}

void TstReadJob::convertsDocFilesWithLibreOffice()
{
    QTemporaryDir fixtures;
    const QString doc = makeDoc(fixtures.path(), "王小明");
    if (doc.isEmpty())
        QSKIP("LibreOffice is needed to make and convert .doc files");
    QVERIFY(QDir().mkpath(m_dir->filePath("forms")));
    // The copy is placed in a subfolder with an upper-case extension, to check both the recursive
    // scan and case-insensitive matching of .DOC.
    QVERIFY(QFile::copy(doc, m_dir->filePath("forms/王小明.DOC")));
    // A cut-off compound file LibreOffice cannot load (plain text it would import as a document).
    QFile original(doc);
    QVERIFY(original.open(QIODevice::ReadOnly));
    write(m_dir->filePath("forms/broken.doc"), original.read(3000));
    const std::atomic<bool> cancel{false};
    Progress progress;

    const cadre::JobResult result = cadre::runReadJob(options(0), cancel, progress.callback());

    QCOMPARE(int(result.records.size()), 2);
    // "forms/broken.doc" sorts before the name in Chinese characters, so the broken file is entry
    // 0.
    const BatchEntry &broken = result.records.at(0);
    QCOMPARE(broken.relativePath, QString("forms/broken.doc"));
    QCOMPARE(broken.status, cadre::Failed);
    QVERIFY(broken.docConversionFailed);
    const BatchEntry &converted = result.records.at(1);
    QCOMPARE(converted.status, cadre::Pending);
    QCOMPARE(converted.record->field("XingMing"), QString("王小明"));
    // The table cell in makeDoc holds 汉, while the record is expected to hold 汉族.
    QCOMPARE(converted.record->field("MinZu"), QString("汉族"));
    QVERIFY2(converted.message.endsWith("DOC 经 LibreOffice 转换，请核对字段与照片"), qPrintable(converted.message));
    // Progress for this phase counts only the two .doc files, from 0 to 2.
    QVERIFY(progress.calls.contains({ReadPhase::ConvertingDoc, 0, 2}));
    QVERIFY(progress.calls.contains({ReadPhase::ConvertingDoc, 2, 2}));
}

void TstReadJob::removesStaleTemporaryFolders()
{
    // The system's temporary folder, for this test only.
    const QString temp = m_dir->filePath("tmp");
    QVERIFY(QDir().mkpath(temp));
    m_tmpdir = qgetenv("TMPDIR"); // put back by cleanup()
    qputenv("TMPDIR", QFile::encodeName(temp));
    leftovertest::RunningProcess running;
    QVERIFY(running.started());
    // Three candidates are built: dead (the prefix, a process id that has ended and a suffix), and
    // kept, holding one with a running process id, one without an id and one with another prefix.
    // Only dead is expected to go, even though it holds a subfolder.
    const QString marker = QCoreApplication::applicationName() + "-";
    const QString dead = marker + leftovertest::endedProcessId() + "-AbC123";
    const QStringList kept{marker + running.id() + "-AbC123", marker + "notes", "other-1-AbC123"};
    for (const QString &name : QStringList{dead + "/3"} + kept) {
        QVERIFY(QDir().mkpath(temp + "/" + name));
        // Every folder is dated 60 s back.
        QVERIFY(leftovertest::setModified(temp + "/" + name, QDateTime::currentDateTime().addSecs(-60)));
    }
    // Creating dead/3 updated dead's own modification time, so that time is set back again after
    // the loop.
    QVERIFY(leftovertest::setModified(temp + "/" + dead, QDateTime::currentDateTime().addSecs(-60)));
    write(m_dir->filePath("in/a.lrmx"), lrmx("张三"));
    cadre::BatchOptions options = this->options(1);
    options.inputDir = m_dir->filePath("in");
    const std::atomic<bool> cancel{false};

    const cadre::JobResult result = cadre::runReadJob(options, cancel, {});

    QCOMPARE(summaries(result), QStringList{"a.lrmx 待导出"});
    // The job's own folder is gone too.
    QStringList expected = kept;
    expected.sort();
    // Both lists are sorted by name. Any folder the job made for its own run would show up here,
    // so this also checks that it was removed.
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);
}

// A file LibreOffice cannot load and one it takes for text sit between two forms converted in
// one run; every record is the one a conversion of its file on its own gives.
void TstReadJob::batchConversionMatchesPerFile()
{
    QTemporaryDir fixtures;
    const QStringList docs =
        makeDocs(fixtures.path(), {formOf("李红", "198005"), formOf("周敏", "197611")});
    if (docs.isEmpty())
        QSKIP("LibreOffice is needed to make and convert .doc files");
    QVERIFY(QFile::copy(docs.at(0), m_dir->filePath("a.doc")));
    QVERIFY(QFile::copy(docs.at(1), m_dir->filePath("d.doc")));
    // 20000 random bytes from seed 7, the same on each run. fillRange writes 20000 / 4 = 5000
    // quint32 words, exactly filling the array.
    QByteArray noise(20000, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    write(m_dir->filePath("b.doc"), noise);
    // The first 3000 bytes of a real .doc, which the job is expected to fail with the no-DOCX
    // conversion message.
    write(m_dir->filePath("c.doc"), cadre::readFileLimited(docs.at(0), cadre::maxFileBytes).left(3000));
    const std::atomic<bool> cancel{false};

    const cadre::JobResult result = cadre::runReadJob(options(0), cancel, {});

    const QStringList lines = summaries(result);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(2), QString("c.doc 失败 DOC 转换失败，未生成 DOCX 文件"));
    QVERIFY(result.records.at(2).docConversionFailed);
    // Taken for text, converted, and then not found to be a form.
    QVERIFY2(lines.at(1).startsWith("b.doc 失败 "), qPrintable(lines.at(1)));
    QVERIFY(!result.records.at(1).docConversionFailed);

    // Converts a.doc and d.doc one at a time with a 120000 ms limit. Their readings, with the same
    // LibreOffice warning appended and warnings joined by "；", must equal what the batch produced.
    const cadre::DocConverter alone =
        cadre::libreOfficeConverter(QStandardPaths::findExecutable("soffice"), 120000);
    for (int i : {0, 3}) {
        const BatchEntry &entry = result.records.at(i);
        // The target path appends "x" to the relative path, so "a.doc" becomes "alone/a.docx".
        const QString target = fixtures.filePath("alone/" + entry.relativePath + "x");
        alone.convert(entry.sourcePath, target, cancel);
        cadre::CadreRecord record =
            cadre::readWordForm(cadre::readFileLimited(target, cadre::maxFileBytes), QDate::currentDate());
        record.warnings << "DOC 经 LibreOffice 转换，请核对字段与照片";
        QCOMPARE(lines.at(i), entry.relativePath + " 待导出 " + record.warnings.join("；"));
        QCOMPARE(entry.record->fields, record.fields);
        QCOMPARE(entry.record->family, record.family);
        QCOMPARE(entry.record->warnings, record.warnings);
    }
    QCOMPARE(result.records.at(0).record->field("XingMing"), QString("李红"));
    QCOMPARE(result.records.at(3).record->field("XingMing"), QString("周敏"));
    // The family member from formOf comes through the conversion, so the family list has size 1.
    QCOMPARE(result.records.at(3).record->family.size(), 1);
}

void TstReadJob::docFaultsFailOnlyTheirEntries()
{
    cadre::BatchOptions options = standInOptions();
    // A short limit so the hanging input fails fast. The inputs' contents select how the script
    // behaves, which the expected messages show: hang times out, crash exits abnormally and
    // nothing produces no DOCX.
    options.docTimeoutMs = 500;
    write(m_dir->filePath("in/a.doc"), "ok");
    write(m_dir->filePath("in/b.doc"), "hang");
    write(m_dir->filePath("in/c.doc"), "crash");
    write(m_dir->filePath("in/d.doc"), "nothing");
    write(m_dir->filePath("in/e.DOC"), "ok");
    write(m_dir->filePath("in/f.docx"), formOf("周敏", "197611"));
    const std::atomic<bool> cancel{false};
    Progress progress;

    const cadre::JobResult result = cadre::runReadJob(options, cancel, progress.callback());

    const QStringList lines = summaries(result);
    // The messages show that each fault fails only its own entry; the .doc files after it and
    // f.docx are still read.
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines.at(0).startsWith("a.doc 待导出"), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).endsWith("DOC 经 LibreOffice 转换，请核对字段与照片"), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QString("b.doc 失败 DOC 转换超时，已停止当前文件"));
    QCOMPARE(lines.at(2), QString("c.doc 失败 文档转换程序异常退出"));
    QCOMPARE(lines.at(3), QString("d.doc 失败 DOC 转换失败，未生成 DOCX 文件"));
    QVERIFY2(lines.at(4).startsWith("e.DOC 待导出"), qPrintable(lines.at(4)));
    QCOMPARE(lines.at(5), QString("f.docx 待导出"));
    QCOMPARE(result.records.at(4).record->field("XingMing"), QString("李红"));
    for (int i : {1, 2, 3})
        QVERIFY(result.records.at(i).docConversionFailed);
    // Only the conversion phase is compared. Its total of 5 counts the .doc and .DOC files but not
    // f.docx, reported from 0 to 5.
    QList<std::tuple<ReadPhase, int, int>> converting;
    for (const auto &call : progress.calls) {
        if (std::get<0>(call) == ReadPhase::ConvertingDoc)
            converting << call;
    }
    const QList<std::tuple<ReadPhase, int, int>> expected{
        {ReadPhase::ConvertingDoc, 0, 5}, {ReadPhase::ConvertingDoc, 1, 5},
        {ReadPhase::ConvertingDoc, 2, 5}, {ReadPhase::ConvertingDoc, 3, 5},
        {ReadPhase::ConvertingDoc, 4, 5}, {ReadPhase::ConvertingDoc, 5, 5}};
    QCOMPARE(converting, expected);
    // Also checks that every recorded process has ended and that the redirected temporary folder
    // has been emptied, including after the timeout and the crash.
    QVERIFY(standin::allEnd(grandchildren()));
    QCOMPARE(leftInTemporaryFolder(), QStringList());
}

// The file being converted ends cancelled; a converted one stays prepared until parsing is
// cancelled too, and the files behind are never read.
void TstReadJob::cancelMidBatchLeavesNothingBehind()
{
    // The files a and c convert and b hangs. The callback cancels when one conversion is done,
    // that is, while b is hanging.
    const cadre::BatchOptions options = standInOptions();
    write(m_dir->filePath("in/a.doc"), "ok");
    write(m_dir->filePath("in/b.doc"), "hang");
    write(m_dir->filePath("in/c.doc"), "ok");
    write(m_dir->filePath("in/d.docx"), formOf("周敏", "197611"));
    std::atomic<bool> cancel{false};
    // sinceCancel starts inside the callback, so it measures from the moment of cancelling to the
    // job's return.
    QElapsedTimer sinceCancel;
    QElapsedTimer clock;
    clock.start();

    const cadre::JobResult result = cadre::runReadJob(options, cancel, [&](ReadPhase phase, int done, int) {
        if (phase == ReadPhase::ConvertingDoc && done == 1) {
            sinceCancel.start();
            cancel = true;
        }
    });

    // The converted file is taken as soon as it is complete, not when soffice moves on.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(sinceCancel.elapsed() < 1000, qPrintable(QString::number(sinceCancel.elapsed())));
    // a.doc was converted but never parsed, b.doc was stopped in conversion, and c.doc and d.docx
    // were never read. Stopping b.doc by cancelling does not count as a conversion failure.
    QCOMPARE(summaries(result), QStringList({"a.doc 已取消 用户取消，尚未解析", "b.doc 已取消 已取消 DOC 转换",
                                             "c.doc 已取消 用户取消，尚未读取", "d.docx 已取消 用户取消，尚未读取"}));
    QVERIFY(!result.records.at(1).docConversionFailed);
    // Exactly one process id was recorded for the whole batch, and it has ended.
    QCOMPARE(grandchildren().size(), 1);
    QVERIFY(standin::allEnd(grandchildren()));
    QCOMPARE(leftInTemporaryFolder(), QStringList());
}

// Provides a QCoreApplication without a GUI, which supplies applicationName() and the event loop
// that qWaitFor uses.
QTEST_GUILESS_MAIN(TstReadJob)
#include "tst_readjob.moc"
