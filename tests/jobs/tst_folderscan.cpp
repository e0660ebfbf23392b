/*
 * Runs cadre::scanFolder on trees built in a fresh temporary folder per test, checking which files
 * it reports for the wanted suffixes and which faults it raises. Results are compared as sorted
 * relative paths, with any per-file error appended after " ! ". An unreadable name or folder
 * therefore shows up as an entry rather than vanishing. Errors that stop the whole scan are caught
 * as cadre::Error and compared by message.
 */
#include "jobs/folderscan.h"

#include "base/error.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Parent folders are created as needed, and a failed open goes unchecked.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

QStringList relativePaths(const std::vector<cadre::ScannedFile> &files)
{
    QStringList paths;
    for (const cadre::ScannedFile &file : files)
        paths << file.relativePath + (file.error.isEmpty() ? QString() : " ! " + file.error);
    paths.sort();
    return paths;
}

QString scanError(const cadre::ScanOptions &options)
{
    const std::atomic<bool> cancel{false};
    try {
        cadre::scanFolder(options, cancel);
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TstFolderScan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void findsWantedFiles_data();
    void findsWantedFiles();
    void neverFollowsLinks();
    void keepsUndecodableNames();
    void reportsUnreadableFolders();
    void limitsTheNumberOfFiles();
    void stopsWhenCancelled();
    void refusesMissingInput();

private:
    cadre::ScanOptions options(const QStringList &suffixes) const
    {
        cadre::ScanOptions scan;
        scan.inputDir = m_dir->path();
        scan.suffixes = suffixes;
        return scan;
    }
    std::vector<cadre::ScannedFile> scan(const cadre::ScanOptions &options) const
    {
        const std::atomic<bool> cancel{false};
        return cadre::scanFolder(options, cancel);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstFolderScan::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstFolderScan::findsWantedFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("excluded");
    QTest::addColumn<QStringList>("found");
    // Beside plain matches, the tree holds wrong suffixes, a name that is only the suffix, a name
    // that is only the suffix, and nested and prefixed conversion folders. It also has names
    // beginning or merely containing ~$, and an out folder.
    const QStringList tree{"a.docx", "B.DOCX", "c.Doc", "d.lrmx", "e.txt", "docx", "sub/f.docx",
                           "sub/deeper/g.doc", "转换结果_2026/h.docx", "x/转换结果_1/i.docx",
                           "old转换结果_/j.docx", "t/doc格式转docx临时目录9/k.docx", "~$l.docx",
                           "m~$.docx", "out/n.docx"};
    // Suffixes match regardless of case. Folders beginning with 转换结果_ are skipped at any depth,
    // but old转换结果_ is kept. The doc格式转docx临时目录9 folder is skipped, and ~$ hides a file only at the
    // start of its name.
    QTest::newRow("word forms") << tree << ""
                                << QStringList{"B.DOCX", "a.docx", "c.Doc", "m~$.docx", "old转换结果_/j.docx",
                                               "out/n.docx", "sub/deeper/g.doc", "sub/f.docx"};
    // Excluding out drops out/n.docx and nothing else.
    QTest::newRow("output folder inside the input")
        << tree << "out"
        << QStringList{"B.DOCX", "a.docx", "c.Doc", "m~$.docx", "old转换结果_/j.docx",
                       "sub/deeper/g.doc", "sub/f.docx"};
    // An excluded folder equal to the input does not hide the input itself.
    QTest::newRow("output folder is the input")
        << QStringList{"a.docx", "sub/b.docx"} << "." << QStringList{"a.docx", "sub/b.docx"};
    QTest::newRow("output folder elsewhere")
        << QStringList{"a.docx"} << "/nonexistent/out" << QStringList{"a.docx"};
}

void TstFolderScan::findsWantedFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QString, excluded);
    QFETCH(QStringList, found);
    for (const QString &file : files)
        touch(m_dir->filePath(file));
    cadre::ScanOptions scan = options({"doc", "docx"});
    if (!excluded.isEmpty())
        scan.excludedDir = QDir(m_dir->path()).filePath(excluded);
    QCOMPARE(relativePaths(this->scan(scan)), found);
}

void TstFolderScan::neverFollowsLinks()
{
    QTemporaryDir outside;
    touch(outside.filePath("secret.docx"));
    touch(m_dir->filePath("real.docx"));
    QVERIFY(QFile::link(outside.filePath("secret.docx"), m_dir->filePath("link.docx")));
    QVERIFY(QFile::link(outside.path(), m_dir->filePath("linkdir")));
    QVERIFY(QFile::link(m_dir->path(), m_dir->filePath("loop")));
    QVERIFY(QFile::link("/nonexistent", m_dir->filePath("dangling.docx")));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath("pipe.docx")).constData(), 0600), 0);
    // Links to files, to folders and back to the root, a dangling link and a FIFO named .docx are
    // all passed over. Only the regular file is reported.
    QCOMPARE(relativePaths(scan(options({"docx"}))), QStringList{"real.docx"});
}

void TstFolderScan::keepsUndecodableNames()
{
    // The name is made from raw bytes through open(), bypassing QFile.
    const QByteArray name = QFile::encodeName(m_dir->path()) + "/bad\xff\xfe.docx";
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    const std::vector<cadre::ScannedFile> found = scan(options({"docx"}));
    ::unlink(name.constData()); // Qt cannot see the name, so it could not clean it up
    QCOMPARE(int(found.size()), 1);
    // The file is reported with an error instead of being dropped.
    QCOMPARE(found.front().error, QString("文件名含有无法识别的字符，无法读取；请重命名后重试"));
}

void TstFolderScan::reportsUnreadableFolders()
{
    // Folder permissions stop nobody when running as root, so the scan runs as an
    // unprivileged user in a child process.
    touch(m_dir->filePath("ok.docx"));
    touch(m_dir->filePath("locked/hidden.docx"));
    // The root stays enterable for the unprivileged child, while locked gets no permissions at
    // all.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_dir->filePath("locked")).constData(), 0), 0);
    const QStringList expected{"locked ! 无法读取文件夹：" + qt_error_string(EACCES), "ok.docx"};
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Exit code 2 marks a failed privilege drop, apart from a wrong result (1). _exit skips
        // destructors, so the child neither removes the temporary folder nor reports test results.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(relativePaths(scan(options({"docx"}))) == expected ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(m_dir->filePath("locked")).constData(), 0700);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TstFolderScan::limitsTheNumberOfFiles()
{
    cadre::ScanOptions scan = options({"docx"});
    scan.maxFiles = 20;
    // Exactly maxFiles files, spread over three folders, are still accepted.
    for (int i = 0; i < 20; ++i)
        touch(m_dir->filePath(QString("d%1/f%2.docx").arg(i % 3).arg(i)));
    QCOMPARE(scanError(scan), QString());
    touch(m_dir->filePath("one-more.docx"));
    // One file past the limit fails the whole scan.
    QCOMPARE(scanError(scan), QString("一次最多处理 10000 份文件，请分批选择目录"));
}

void TstFolderScan::stopsWhenCancelled()
{
    touch(m_dir->filePath("a.docx"));
    const std::atomic<bool> cancel{true};
    // A scan cancelled before it starts returns an empty list rather than throwing.
    QVERIFY(cadre::scanFolder(options({"docx"}), cancel).empty());
}

void TstFolderScan::refusesMissingInput()
{
    cadre::ScanOptions scan = options({"docx"});
    scan.inputDir = m_dir->filePath("missing");
    QCOMPARE(scanError(scan), QString("输入文件夹不存在或不可读取"));
    touch(m_dir->filePath("file"));
    scan.inputDir = m_dir->filePath("file");
    // A regular file given as the input gets the same message as a missing folder.
    QCOMPARE(scanError(scan), QString("输入文件夹不存在或不可读取"));
}

QTEST_GUILESS_MAIN(TstFolderScan)
#include "tst_folderscan.moc"
