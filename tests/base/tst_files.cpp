/*
 * Exercises the file helpers: reads capped at a byte limit, writes that go through a hidden
 * temporary and commit only to a path that does not yet exist, and removal of temporaries left by
 * ended processes. init gives each test a fresh folder and clears the before-commit hook. The
 * leftovers helper lists hidden temporaries, so each test can check that none outlive a write.
 * Tests that need a file-size limit or a killed writer fork a child, so the test runner keeps
 * running.
 */
#include "base/files.h"

#include "base/error.h"
#include "leftovers.h"
#include "tests/support.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::contentOf;
using testsupport::errorOf;

namespace {

// A failed check returns only from this helper; the calling test goes on, though QtTest has
// already recorded the failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Only files match, hidden and system ones included since the names start with a dot; a leftover
// folder with this prefix would not be listed.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({".corvela-*"}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TstFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsUpToTheLimit_data();
    void readsUpToTheLimit();
    void readRefusesWhatIsNoFile();
    void readsResourcesUnderTheSameLimit();
    void writesNewFileWithCreatedFolders();
    void refusesExistingTarget_data();
    void refusesExistingTarget();
    void refusesTargetCreatedWhileWriting();
    void failedWriteLeavesNothing();
    void fileSizeLimitFailsTheWriteOnly();
    void killedWriterLeavesATemporaryOfItsOwn();
    void removesOnlyStaleTemporaries();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A hook set by one test stays in place until it is cleared, so without this a later write
    // would run another test's hook.
    cadre::setBeforeCommitHookForTesting({});
}

void TstFiles::readsUpToTheLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("error");
    // Rows sit at, below and one above the limit, and the large pair checks the same edge on a
    // much longer file; an empty error means the read must succeed.
    QTest::newRow("empty") << 0 << 10 << "";
    QTest::newRow("below") << 9 << 10 << "";
    QTest::newRow("exactly the limit") << 10 << 10 << "";
    QTest::newRow("one byte over") << 11 << 10 << "文件超过允许大小";
    QTest::newRow("large file, exact") << 300000 << 300000 << "";
    QTest::newRow("large file, over") << 300001 << 300000 << "文件超过允许大小";
}

void TstFiles::readsUpToTheLimit()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(QString, error);
    const QString path = m_dir->filePath("form.docx");
    QByteArray bytes(size, 'x');
    // A varying pattern, so a read that drops or repeats a stretch cannot match; i * 7 wraps when
    // cast, e.g. i = 40 gives 280, stored as 24.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7);
    writeFile(path, bytes);
    QByteArray read;
    // The rows expect an empty result from errorOf when the read succeeds, and only then is the
    // content compared.
    QCOMPARE(errorOf([&] { read = cadre::readFileLimited(path, limit); }), error);
    if (error.isEmpty())
        QCOMPARE(read, bytes);
}

void TstFiles::readRefusesWhatIsNoFile()
{
    const QString missing = m_dir->filePath("missing.docx");
    QCOMPARE(errorOf([&] { cadre::readFileLimited(missing, 10); }),
             "无法读取文件：" + qt_error_string(ENOENT));
    QCOMPARE(errorOf([&] { cadre::readFileLimited(m_dir->path(), 10); }),
             "无法读取文件：" + qt_error_string(EISDIR));
    // A FIFO would block a plain open until a writer came; it must fail at once instead.
    const QString fifo = m_dir->filePath("pipe.docx");
    // The expected message for the FIFO is the not-a-regular-file one, not an errno text.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(errorOf([&] { cadre::readFileLimited(fifo, 10); }),
             QString("无法读取文件：不是普通文件"));
}

void TstFiles::readsResourcesUnderTheSameLimit()
{
    // A Qt resource path obeys the same limit: its exact size passes, one byte less fails, and a
    // resource that is not there gets the read prefix.
    const QString rules = ":/assets/font-rules.json";
    QFile resource(rules);
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    QCOMPARE(cadre::readFileLimited(rules, bytes.size()), bytes);
    QCOMPARE(errorOf([&] { cadre::readFileLimited(rules, bytes.size() - 1); }), QString("文件超过允许大小"));
    QVERIFY(errorOf([&] { cadre::readFileLimited(":/no/such/resource", 10); }).startsWith("无法读取文件："));
}

void TstFiles::writesNewFileWithCreatedFolders()
{
    const QString path = m_dir->filePath("a/b/c/form.lrmx");
    cadre::writeFileAtomically(path, "<Person/>");
    QCOMPARE(contentOf(path), QByteArray("<Person/>"));
    QVERIFY(leftovers(m_dir->filePath("a/b/c")).isEmpty());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY2((st.st_mode & S_IRUSR) && (st.st_mode & S_IWUSR), "the owner can read and write");
}

void TstFiles::refusesExistingTarget_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << "file";
    QTest::newRow("symbolic link to a file") << "link";
    QTest::newRow("dangling symbolic link") << "dangling";
}

// In every row something already sits at the target: a file, a link to another file, or a link to
// nothing; the write must refuse each, leave the link's target unchanged and remove its temporary.
void TstFiles::refusesExistingTarget()
{
    QFETCH(QString, kind);
    const QString path = m_dir->filePath("out.docx");
    const QString victim = m_dir->filePath("victim.txt");
    writeFile(victim, "OLD");
    if (kind == "file")
        writeFile(path, "OLD");
    else
        QVERIFY(QFile::link(kind == "link" ? victim : m_dir->filePath("gone"), path));

    QCOMPARE(errorOf([&] { cadre::writeFileAtomically(path, "NEW"); }),
             QString("输出文件已存在，已阻止覆盖"));
    QCOMPARE(contentOf(victim), QByteArray("OLD"));
    // For the dangling link the expected content is empty, as it points at nothing; the other rows
    // expect the old bytes.
    QCOMPARE(contentOf(path), QByteArray(kind == "dangling" ? "" : "OLD"));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TstFiles::refusesTargetCreatedWhileWriting()
{
    const QString path = m_dir->filePath("out.docx");
    // The hook runs after the temporary is written and before the commit, so creating the target
    // here stands for another writer getting there first; the commit must fail and keep that
    // writer's bytes.
    cadre::setBeforeCommitHookForTesting([&] { writeFile(path, "THEIRS"); });
    QCOMPARE(errorOf([&] { cadre::writeFileAtomically(path, "OURS"); }),
             QString("无法提交输出文件；目标可能已存在或没有写入权限"));
    QCOMPARE(contentOf(path), QByteArray("THEIRS"));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TstFiles::failedWriteLeavesNothing()
{
    // A path whose parent is a file: the folder cannot be made, whoever runs the test.
    const QString blocker = m_dir->filePath("blocker");
    writeFile(blocker, "x");
    QCOMPARE(errorOf([&] { cadre::writeFileAtomically(blocker + "/out.docx", "x"); }),
             QString("无法创建输出目录"));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TstFiles::fileSizeLimitFailsTheWriteOnly()
{
    // Under a file-size limit the write fails with a message; the program is not killed, and
    // neither a partial target nor the temporary file stays behind. Run in a child so the
    // limit does not touch the test runner.
    const QString path = m_dir->filePath("big.docx");
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process, so the child
    // exits normally with 0 only if the write turned that into the expected message.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        struct rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The message is checked inside the child; _exit below reports the result only through the
        // exit status, skipping the cleanup of the copied test state.
        const QString error =
            errorOf([&] { cadre::writeFileAtomically(path, QByteArray(1 << 20, 'x')); });
        ::_exit(error == QString("输出写入失败，请检查磁盘空间和权限") ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the writer was killed by the file-size limit");
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TstFiles::killedWriterLeavesATemporaryOfItsOwn()
{
    // Killed between writing and committing, the writer cleans nothing up; what it leaves
    // carries its process id.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so no cleanup runs and the _exit below is never reached.
        cadre::setBeforeCommitHookForTesting([] { ::raise(SIGKILL); });
        cadre::writeFileAtomically(m_dir->filePath("out.lrmx"), "partial");
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    const QStringList left = leftovers(m_dir->path());
    QCOMPARE(left.size(), 1);
    // Exactly one file remains, matching the prefix, the child's id, a dash and six letters or
    // digits.
    QVERIFY2(QRegularExpression(QString("^\\.corvela-%1-[A-Za-z0-9]{6}$").arg(child))
                 .match(left.first())
                 .hasMatch(),
             qPrintable(left.first()));

    // With a cutoff one second ahead, the leftover counts as older than the job, and its process
    // has ended, so it is removed.
    cadre::removeStaleTemporaries(m_dir->path(), ".corvela-",
                                  QDateTime::currentDateTime().addSecs(1));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("out.lrmx")));
}

void TstFiles::removesOnlyStaleTemporaries()
{
    // One process still running and the id of one that has ended supply the live and dead ids used
    // in the names below.
    leftovertest::RunningProcess running;
    QVERIFY(running.started());
    const QString dead = leftovertest::endedProcessId();
    const QString live = running.id();
    const QDateTime jobStart = QDateTime::currentDateTime();
    const QDir dir(m_dir->path());

    // Both removed entries have a dead id, exactly six letters or digits and an old time; the
    // second is a folder with content, so removal must take the whole tree.
    const QStringList removed{".corvela-" + dead + "-AbC123", "FormBridgeV2-" + dead + "-x9Y8z7"};
    writeFile(dir.filePath(removed.at(0)), "partial");
    QVERIFY(dir.mkpath(removed.at(1) + "/3"));
    writeFile(dir.filePath(removed.at(1) + "/3/source.doc"), "doc");
    // Each kept name fails at least one of those conditions: a live id, a late time, a wrong
    // prefix or suffix, a short tail, no id, or being a link.
    const QStringList kept{
        ".corvela-" + live + "-AbC123", // a job still writing there
        ".corvela-" + dead + "-NewOne", // written after the job started
        ".corvela-" + QString::number(::getpid()) + "-Mine00", // this process's own
        ".corvela-notes.txt",                                  // the user's, merely similar
        ".corvela-" + dead + "-short",
        ".corvela-" + dead + "-AbC123.docx",
        "corvela-" + dead + "-AbC123",
        ".corvela-XyZ789",              // no process id: nobody can tell whose
        ".corvela-" + dead + "-Link00", // a symbolic link is never ours
        "FormBridgeV2-" + live + "-x9Y8z7",
        "FormBridgeV2-" + dead + "-x9Y8z7.d",
    };
    for (const QString &name : kept) {
        if (name.endsWith("Link00"))
            QVERIFY(QFile::link(dir.filePath(".corvela-notes.txt"), dir.filePath(name)));
        else if (name.startsWith("FormBridgeV2"))
            QVERIFY(dir.mkdir(name));
        else
            writeFile(dir.filePath(name), "keep");
    }
    // Every entry is backdated an hour before the job start, so time alone keeps only the one
    // moved five seconds past it next.
    for (const QString &name : removed + kept)
        QVERIFY(leftovertest::setModified(dir.filePath(name), jobStart.addSecs(-3600)));
    QVERIFY(leftovertest::setModified(dir.filePath(".corvela-" + dead + "-NewOne"),
                                      jobStart.addSecs(5)));

    cadre::removeStaleTemporaries(dir.path(), ".corvela-", jobStart);
    cadre::removeStaleTemporaries(dir.path(), "FormBridgeV2-", jobStart);

    QStringList expected = kept;
    expected.sort();
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name),
             expected);
    QCOMPARE(contentOf(dir.filePath(".corvela-notes.txt")), QByteArray("keep"));
}

QTEST_GUILESS_MAIN(TstFiles)
#include "tst_files.moc"
