/*
 * Runs cadre::runExportJob over BatchEntry lists built in memory. Each outcome is checked through
 * a one-line-per-entry summary of output path, status label and message. init gives each test a
 * fresh temporary folder whose out subfolder is the target, and cleanup clears the before-commit
 * hook so it cannot reach the next test. The full-disk and read-only cases rerun this same test
 * binary on its exportInChild slot, under a file-size limit or an unprivileged user. They then
 * read back the summary that child writes to a file.
 */
#include "jobs/exportjob.h"

#include "base/error.h"
#include "base/files.h"
#include "model/lrmxreader.h"
#include "tests/base/leftovers.h"

#include "tests/support.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>


using cadre::BatchEntry;

using testsupport::contentOf;

namespace {

// The record holds only the name and the given warnings, and the warnings joined with a full-width
// semicolon become the message.
BatchEntry entryFor(const QString &relativePath, const QString &name, const QStringList &warnings = {})
{
    BatchEntry entry;
    entry.sourcePath = "/in/" + relativePath;
    entry.relativePath = relativePath;
    cadre::CadreRecord record;
    record.fields.insert("XingMing", name);
    record.warnings = warnings;
    entry.record = record;
    entry.message = warnings.join("；");
    return entry;
}

QString outputs(const cadre::JobResult &result, const QString &root)
{
    QStringList lines;
    for (const BatchEntry &entry : result.records) {
        // Paths are made relative to root, with "-" for an entry that got no output, so the
        // expected strings do not depend on where the temporary folder lies.
        const QString output = entry.outputPath.isEmpty() ? "-" : QDir(root).relativeFilePath(entry.outputPath);
        lines << output + " " + cadre::statusLabel(entry.status) + (entry.message.isEmpty() ? QString() : " " + entry.message);
    }
    return lines.join("\n");
}

QString jobError(const cadre::BatchOptions &options)
{
    const std::atomic<bool> cancel{false};
    try {
        // An empty list is enough to reach the checks on the options. The Error message is
        // returned, or an empty string if nothing was thrown.
        cadre::runExportJob({}, options, {}, cancel, {});
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TstExportJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void plansUniquePathsMirroringTheSource();
    void neverOverwritesEarlierExports();
    void skipsAndRefusesEntries();
    void cancelledEntriesAreNotWritten();
    void targetAppearingBeforeCommitFailsOnlyItsEntry();
    void fullDiskFailsOnlyTheEntriesThatDoNotFit();
    void exportInChild();
    void readOnlyOutputFolderFailsEntries();
    void refusesMissingOutputFolder();
    void removesStaleTemporariesWhereItWrites();

private:
    cadre::JobResult exportLrmx(const std::vector<BatchEntry> &entries, QStringList *progress = nullptr)
    {
        const std::atomic<bool> cancel{false};
        // Each progress call is recorded as "done/total path" when a list is given.
        return cadre::runExportJob(entries, options(), {}, cancel, [progress](int done, int total, const QString &path) {
            if (progress)
                *progress << QString("%1/%2 %3").arg(done).arg(total).arg(path);
        });
    }
    cadre::BatchOptions options() const
    {
        cadre::BatchOptions options;
        options.outputDir = m_out;
        return options;
    }

    // Recreated by init for every test, so each test starts with an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_out;
};

void TstExportJob::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The out folder is not created here, so the export job must create it.
    m_out = m_dir->filePath("out");
}

void TstExportJob::cleanup()
{
    // The hook is cleared after every test, whether it passed or not.
    cadre::setBeforeCommitHookForTesting({});
}

void TstExportJob::plansUniquePathsMirroringTheSource()
{
    QStringList progress;
    const cadre::JobResult result = exportLrmx(
        {entryFor("a/x.docx", "甲"), entryFor("a/x.doc", "乙"), entryFor("X.docx", "丙"),
         entryFor("x.docx", "丁", {"出生年月为空，请核对"}), entryFor("b.c.docx", "戊")},
        &progress);
    // a/x.doc has the same stem as a/x.docx, so it gets " (2)". x.docx collides with X.lrmx
    // without regard to case. For b.c.docx only the last suffix is replaced. The warning turns the
    // entry into NeedsReview and keeps the text as its message.
    QCOMPARE(outputs(result, m_out), QString("a/x.lrmx 成功\na/x (2).lrmx 成功\nX.lrmx 成功\n"
                                             "x (2).lrmx 成功·请核对 出生年月为空，请核对\nb.c.lrmx 成功"));
    QCOMPARE(result.detail, m_out);
    QCOMPARE(cadre::readLrmx(contentOf(m_out + "/a/x (2).lrmx")).field("XingMing"), QString("乙"));
    // Progress names each source's relative path in list order, against a total of five.
    QCOMPARE(progress, QStringList({"1/5 a/x.docx", "2/5 a/x.doc", "3/5 X.docx", "4/5 x.docx", "5/5 b.c.docx"}));
}

void TstExportJob::neverOverwritesEarlierExports()
{
    const std::vector<BatchEntry> entries{entryFor("a.docx", "甲"), entryFor("sub/b.docx", "乙")};
    exportLrmx(entries);
    const QByteArray first = contentOf(m_out + "/a.lrmx");
    std::vector<BatchEntry> changed = entries;
    changed[0].record->fields["XingMing"] = "改";
    const cadre::JobResult second = exportLrmx(changed);
    // A second run over the same entries numbers its outputs instead of replacing them, in
    // subfolders too.
    QCOMPARE(outputs(second, m_out), QString("a (2).lrmx 成功\nsub/b (2).lrmx 成功"));
    QCOMPARE(contentOf(m_out + "/a.lrmx"), first);
    QCOMPARE(cadre::readLrmx(contentOf(m_out + "/a (2).lrmx")).field("XingMing"), QString("改"));
}

void TstExportJob::skipsAndRefusesEntries()
{
    BatchEntry failed = entryFor("f.docx", "甲");
    failed.status = cadre::Failed;
    failed.message = "XML 格式错误：x";
    BatchEntry unread = entryFor("u.docx", "乙");
    unread.record.reset();
    BatchEntry cancelledEarlier = entryFor("c.docx", "丙");
    cancelledEarlier.status = cadre::Cancelled;
    QStringList progress;
    const cadre::JobResult result =
        exportLrmx({failed, unread, entryFor("../escape.docx", "丁"), entryFor("/abs.docx", "戊"), cancelledEarlier},
                   &progress);
    // A failed entry keeps its status and message, and an entry without a record stays pending. A
    // path that climbs out with .. or is absolute fails. An entry cancelled earlier is exported
    // again.
    QCOMPARE(outputs(result, m_out), QString("- 失败 XML 格式错误：x\n- 待导出\n- 失败 输入相对路径无效\n"
                                             "- 失败 输入相对路径无效\nc.lrmx 成功"));
    // Entries that are skipped outright report no progress, yet the numbering still counts the
    // full list of five.
    QCOMPARE(progress, QStringList({"3/5 ../escape.docx", "4/5 /abs.docx", "5/5 c.docx"}));
    // Nothing was written above the output folder.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("escape.lrmx")));
}

void TstExportJob::cancelledEntriesAreNotWritten()
{
    std::atomic<bool> cancel{false};
    const cadre::JobResult result = cadre::runExportJob(
        {entryFor("a.docx", "甲"), entryFor("b.docx", "乙"), entryFor("c.docx", "丙")}, options(), {}, cancel,
        [&](int done, int, const QString &) { cancel = done == 1; });
    QCOMPARE(outputs(result, m_out), QString("a.lrmx 成功\n- 已取消 用户取消，尚未导出\n- 已取消 用户取消，尚未导出"));
    QCOMPARE(QDir(m_out).entryList(QDir::Files), QStringList{"a.lrmx"});
}

void TstExportJob::targetAppearingBeforeCommitFailsOnlyItsEntry()
{
    int commits = 0;
    // The hook runs just before each commit. On the first one it puts another file where a.lrmx is
    // about to go.
    cadre::setBeforeCommitHookForTesting([&] {
        if (++commits == 1) {
            QFile other(m_out + "/a.lrmx");
            other.open(QIODevice::WriteOnly);
            other.write("another program's file");
        }
    });
    const cadre::JobResult result = exportLrmx({entryFor("a.docx", "甲"), entryFor("b.docx", "乙")});
    QCOMPARE(outputs(result, m_out),
             QString("- 失败 无法提交输出文件；目标可能已存在或没有写入权限\nb.lrmx 成功"));
    // The commit leaves the file that appeared in the way untouched.
    QCOMPARE(contentOf(m_out + "/a.lrmx"), QByteArray("another program's file"));
}

void TstExportJob::fullDiskFailsOnlyTheEntriesThatDoNotFit()
{
    // A file-size limit stands in for a full disk. The export runs in a second copy of this
    // program under that limit, so the limit never touches the test runner.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("EXPORT_CHILD_OUT", m_out);
    child.setProcessEnvironment(environment);
    // bash passes the binary path as $0, so exec restarts this program on the exportInChild slot
    // under a limit of 16 blocks per file.
    child.start("bash", {"-c", "ulimit -f 16 && exec \"$0\" exportInChild", QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    // The summary lies beside out rather than in it, so it does not show up in the listing below.
    QFile results(m_out + ".result");
    QVERIFY(results.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(results.readAll()), QString("- 失败 输出写入失败，请检查磁盘空间和权限\nsmall.lrmx 成功"));
    // Hidden files are listed too, so no leftover temporary from the failed big write may remain.
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden), QStringList{"small.lrmx"});
}

void TstExportJob::exportInChild()
{
    const QString out = qEnvironmentVariable("EXPORT_CHILD_OUT");
    // In a normal run this slot does nothing, and it acts only when a parent sets
    // EXPORT_CHILD_OUT.
    if (out.isEmpty())
        QSKIP("runs only as the child of the full-disk and read-only tests");
    m_out = out;
    BatchEntry big = entryFor("big.docx", "甲");
    // 20000 characters make at least 20000 bytes in any encoding, past the child's 16-block limit,
    // while the small record fits.
    big.record->fields["JianLi"] = QString(20000, QChar(0x4E00));
    const cadre::JobResult result = exportLrmx({big, entryFor("small.docx", "乙")});
    QFile results(qEnvironmentVariable("EXPORT_RESULT", out + ".result"));
    QVERIFY(results.open(QIODevice::WriteOnly));
    results.write(outputs(result, out).toUtf8());
}

void TstExportJob::readOnlyOutputFolderFailsEntries()
{
    // Folder permissions stop nobody when running as root: the export then runs as an
    // unprivileged user in a second copy of this program.
    QVERIFY(QDir().mkpath(m_out));
    // The parent folder is opened to everyone so an unprivileged child can reach out, which is
    // readable but not writable.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_out).constData(), 0555), 0);
    QStringList command{QCoreApplication::applicationFilePath(), "exportInChild"};
    // Only under root does the command gain a setpriv prefix that switches to uid and gid 65534
    // and drops supplementary groups.
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            QSKIP("setpriv is needed to drop root's rights");
        command = QStringList{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"} + command;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("EXPORT_CHILD_OUT", m_out);
    environment.insert("EXPORT_RESULT", m_dir->filePath("result"));
    child.setProcessEnvironment(environment);
    // takeFirst splits the list into program and arguments.
    child.start(command.takeFirst(), command);
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(contentOf(m_dir->filePath("result")),
             QString("- 失败 输出写入失败，请检查磁盘空间和权限\n- 失败 输出写入失败，请检查磁盘空间和权限").toUtf8());
    QVERIFY(QDir(m_out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TstExportJob::refusesMissingOutputFolder()
{
    cadre::BatchOptions options = this->options();
    // A path of only blanks counts as no folder chosen.
    options.outputDir = "  ";
    QCOMPARE(jobError(options), QString("请选择输出文件夹"));
    QFile file(m_dir->filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A regular file in the path makes the folder impossible to create.
    options.outputDir = m_dir->filePath("file/out");
    QCOMPARE(jobError(options), QString("无法创建输出文件夹"));
}

void TstExportJob::removesStaleTemporariesWhereItWrites()
{
    leftovertest::RunningProcess running;
    QVERIFY(running.started());
    // Both names follow the pattern .corvela-PID-suffix, one for an ended process and one for a
    // process still running.
    const QString dead = ".corvela-" + leftovertest::endedProcessId() + "-AbC123";
    const QString live = ".corvela-" + running.id() + "-AbC123";
    // Dead leftovers go in sub, which the export writes to, and in untouched, which it does not.
    // The live job's temporary and a user file sharing only the prefix go in the root.
    const QStringList made{"sub/" + dead, live, "untouched/" + dead, ".corvela-notes.txt"};
    for (const QString &name : made) {
        QDir().mkpath(QFileInfo(m_out + "/" + name).path());
        QFile file(m_out + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Every file is backdated by a minute.
        QVERIFY(leftovertest::setModified(file.fileName(), QDateTime::currentDateTime().addSecs(-60)));
    }

    // This export writes into the out root and into out/sub only.
    exportLrmx({entryFor("a.docx", "甲"), entryFor("sub/b.docx", "乙")});

    // The folders it wrote to lose the dead run's leftover; another folder, another job's
    // temporary and the user's file stay.
    QVERIFY(!QFileInfo::exists(m_out + "/sub/" + dead));
    for (const QString &name : QStringList{live, "untouched/" + dead, ".corvela-notes.txt"})
        QVERIFY2(QFileInfo::exists(m_out + "/" + name), qPrintable(name));
}

QTEST_GUILESS_MAIN(TstExportJob)
#include "tst_exportjob.moc"
