// corvela-doc-converter end to end, against a double of the WPS automation library. Each test
// builds an office folder in a temporary directory (the double as librpcwpsapi.so, the stand-in
// of WPS's Qt it depends on, the stand-in "wps" beside it, the DOCX the double "saves") and puts
// that folder on the helper's search path, which makes it the helper's first candidate folder.
// The double logs every call it receives, RPC client calls with the slot they arrived at.

#include "package/zipreader.h"
#include "package/zipwriter.h"

#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each case runs the built helper as a child process against a fresh office folder and checks
// three things: the exact bytes it prints on standard output, its exit code, and the call log the
// double writes in that folder. init lays out the folder and installs the plain library,
// setControl writes the control file that steers the double, and runHelper starts the helper with
// PATH set to the folder it should search. logLines, calls, spawnedPid and waitForLine read the
// log back, and checkFailure holds the assertions shared by the tables that addFailureColumns sets
// up. cleanup kills every helper group and every logged wps pid, then reaps them, which works
// because initTestCase made this process a subreaper.
const QString plainLibrary = QStringLiteral("librpcwpsapi.so");
// Backend names the helper looks for. The probe rows show the order of preference: wpsqt before
// sysqt5, and sysqt5 before the plain name. A later name is tried after an earlier one fails.
const QString wpsqtLibrary = QStringLiteral("librpcwpsapi_wpsqt.so");
const QString sysqtLibrary = QStringLiteral("librpcwpsapi_sysqt5.so");
// A dependency of the double, copied into each office folder. needsTheOfficeFolderLibraries
// removes it to make the library unloadable.
const QString ksoQt = QStringLiteral("libQt5CoreKso.so.5");
// The logged word for an argument the helper passes as absent. The expected Open, SaveAs2, Close
// and Quit lines fill their unused positions with it.
const QString missing = QStringLiteral("ERROR:80020004");

// Outcome of one helper run. If the process did not start within five seconds, exitCode stays -1
// and both outputs stay empty, so any comparison with 0 or 1 fails.
struct Run
{
    int exitCode = -1;
    bool crashed = false;
    // The whole standard output. It is compared byte for byte, so the helper must write a single
    // compact JSON object with no trailing newline.
    QByteArray out;
    // Standard error. Only the noise row inspects it, for the double's load message.
    QByteArray err;
};

// Starts the helper as the leader of a process group, where setsid() must fail.
class GroupLeaderProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec, so the helper starts as a group leader. A group
    // leader cannot call setsid, and refusesWithoutOwnProcessGroup relies on that.
    void setupChildProcess() override { setpgid(0, 0); }
};

// Writes JSON without whitespace or a trailing newline, the exact form of the helper's answer.
// QJsonObject keeps its keys sorted, as the literal in probesMachineWithoutWps also shows.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The expected answer for a refusal: an object that holds only the error key.
QByteArray errorLine(const QString &message)
{
    return compact({{"error", message}});
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare equal. refusesUnsafePaths relies on this for a target that never existed.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or truncates the file. Returns false if the open fails or a short write occurs, so
// callers can wrap it in QVERIFY.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Running and not a zombie.
bool alive(qint64 pid)
{
    const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in parentheses may itself contain ')' or spaces, so the state letter is
    // found two characters after the last ')'. For "123 (wps) S ..." the ')' is at index 8 and the
    // state is at index 10.
    const int end = stat.lastIndexOf(')');
    // A process that is gone and reaped has no stat file: the array is empty, end is -1 and the
    // result is false. The Z and X states also count as not alive.
    return end > 0 && end + 2 < stat.size() && stat.at(end + 2) != 'Z' && stat.at(end + 2) != 'X';
}

// The smallest package that reads as a Word document: content types, the root relationship and a
// body with one run. init stores it as result.docx, and the conversion cases compare the target
// with it byte for byte.
QByteArray minimalDocx()
{
    return cadre::writePackage(
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Override "
          "PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
          "main+xml\"/></Types>"},
         {"_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
          "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>"},
         {"word/document.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas."
          "openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>干部任免审批表"
          "</w:t></w:r></w:p></w:body></w:document>"}});
}

// Builds the exact line the double logs for Documents.Open: the source as a BSTR, then every later
// argument position in order, with absent ones as missing. Booleans are logged as 0 or -1, and the
// same password word fills both password positions. If the helper's argument list changes, this
// line must change with it.
QString openCall(const QString &source)
{
    return QStringList{"call Documents.Open",
                       "BSTR:" + source,
                       "BOOL:0",
                       "BOOL:-1",
                       "BOOL:0",
                       "BSTR:Quill-Open-Blank-Pw",
                       "BSTR:Quill-Open-Blank-Pw",
                       missing,
                       missing,
                       missing,
                       missing,
                       missing,
                       "BOOL:0",
                       "BOOL:0",
                       missing,
                       "BOOL:-1",
                       missing}
        .join(' ');
}

// The SaveAs2 line: the target, an I4 value, two missing arguments and a BOOL, then missing up to
// the full argument count.
QString saveCall(const QString &target)
{
    QStringList words{
        "call Document.SaveAs2", "BSTR:" + target, "I4:12", missing, missing, "BOOL:0"};
    // Eighteen words means the call name plus 17 arguments. Six words are written above, so twelve
    // missing entries are appended.
    while (words.size() < 18)
        words << missing;
    return words.join(' ');
}

// Close and Quit each take one I4 followed by two missing arguments. checkFailure counts closeCall
// lines to learn how many times a document was closed.
const QString closeCall = "call Document.Close I4:0 " + missing + ' ' + missing;
const QString quitCall = "call Application.Quit I4:0 " + missing + ' ' + missing;
// The expected last log line: the double reports zero strings and zero objects still held when the
// helper ends, so a leaked string or reference shows up as a mismatch.
const QString cleanExit = QStringLiteral("exit strings=0 objects=0");

} // namespace

// The cases fall into argument and path refusals that must come before the library loads,
// conversions, failure tables checked through checkFailure, probes, and start hangs.
class TstWpsHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rejectsArgumentForms_data();
    void rejectsArgumentForms();
    void refusesWithoutOwnProcessGroup();
    void refusesUnsafePaths_data();
    void refusesUnsafePaths();
    void refusesUnknownBackends_data();
    void refusesUnknownBackends();

    void convertsDocument_data();
    void convertsDocument();
    void drivesTheOfficeInOrder_data();
    void drivesTheOfficeInOrder();
    void reportsFailingCalls_data();
    void reportsFailingCalls();
    void reportsMissingObjects_data();
    void reportsMissingObjects();
    void reportsUnusableLibraries_data();
    void reportsUnusableLibraries();
    void leavesForeignWpsAlone_data();
    void leavesForeignWpsAlone();
    void refusesBesideOpenDocuments();
    void needsTheOfficeFolderLibraries();
    void keepsItsOwnRuntime_data();
    void keepsItsOwnRuntime();
    void reportsMissingOutput_data();
    void reportsMissingOutput();

    void probes_data();
    void probes();
    void probesMachineWithoutWps();

    void reportsStartTimeout();
    void hungStartEndsWithItsProcessGroup();

private:
    void addFailureColumns();
    void checkFailure();

    void installLibrary(const QString &name, const QString &built = plainLibrary,
                        const QString &folder = QString());
    void setControl(const QStringList &lines, const QString &library = plainLibrary);
    QString backend(const QString &library = plainLibrary) const;
    Run runHelper(const QStringList &arguments, const QString &searchPath,
                  bool groupLeader = false);
    Run convert(const QString &library = plainLibrary);
    QStringList logLines(const QString &folder = QString()) const;
    QStringList calls(const QString &folder = QString()) const;
    qint64 spawnedPid(const QString &folder = QString()) const;
    bool waitForLine(const QString &line, int ms = 5000) const;
    bool staysUnsignalled() const;

    // Owns the case's folder. cleanup resets it only after killing what runs inside, so the
    // directory is removed last.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The resolved office folder. It is also the helper's working directory and usually its only
    // PATH entry.
    QString m_office;
    // The folder of source and target. Some cases point m_source and m_target elsewhere before
    // running.
    QString m_docs;
    QString m_source;
    QString m_target;
    // Process ids of every helper started in this case. A started helper leads its own process
    // group, so cleanup signals each id as a group.
    QList<qint64> m_helpers;
};

void TstWpsHelper::initTestCase()
{
    // Stand-in WPS processes outlive the helper that started them; as their subreaper this test
    // can stop and reap them after every case.
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // WPS_HELPER and WPS_DOUBLE_DIR are build-time paths. A failure in initTestCase stops the
    // remaining cases instead of letting each fail on a missing binary.
    QVERIFY(QFileInfo(QStringLiteral(WPS_HELPER)).isExecutable());
    QVERIFY(QFileInfo(QStringLiteral(WPS_DOUBLE_DIR "/wps")).isExecutable());
}

void TstWpsHelper::init()
{
    // A fresh directory for every case, so logs, control files and links never carry over between
    // cases.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Resolved once, so every path built from it contains no link. Cases that want a link, such as
    // the linked-folder rows, make one on purpose.
    const QString root = QFileInfo(m_dir->path()).canonicalFilePath();
    // Named office6, like the installed locations that probesMachineWithoutWps looks at.
    m_office = root + "/office6";
    m_docs = root + "/docs";
    QVERIFY(QDir().mkpath(m_office));
    QVERIFY(QDir().mkpath(m_docs));
    // These are copies, not links, so a case can delete or overwrite them without touching the
    // built double.
    QVERIFY(QFile::copy(QStringLiteral(WPS_DOUBLE_DIR "/wps"), m_office + "/wps"));
    QVERIFY(QFile::copy(QStringLiteral(WPS_DOUBLE_DIR "/") + ksoQt, m_office + '/' + ksoQt));
    QVERIFY(writeBytes(m_office + "/result.docx", minimalDocx()));
    // Every case starts with the plain library. Cases that need another backend remove or replace
    // it.
    installLibrary(plainLibrary);
    m_source = m_docs + "/form.doc";
    m_target = m_docs + "/form.docx";
    // The content is arbitrary; convertsDocument checks that it is still unchanged afterwards.
    QVERIFY(writeBytes(m_source, "legacy Word bytes"));
}

// Stops what a case left running, as the main program does: the helper's whole process group,
// and stand-in processes that left it.
void TstWpsHelper::cleanup()
{
    // A negative pid signals the whole group, which reaches the wps a helper started even after
    // the helper has exited. Ids of 0 or 1 are skipped, because kill(0) would hit this test's own
    // group and kill(-1) every process it may signal.
    for (qint64 group : qAsConst(m_helpers)) {
        if (group > 1)
            ::kill(pid_t(-group), SIGKILL);
    }
    m_helpers.clear();
    // A folder with a calls.log may have started a wps that left the helper's group, as with
    // wpsSession own. Its last logged pid is killed and waited for directly, which waitpid allows
    // because the subreaper adopted it.
    QDirIterator logs(m_dir->path(), {"calls.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        const QString folder = QFileInfo(logs.next()).absolutePath();
        const qint64 pid = spawnedPid(folder);
        if (pid > 1) {
            ::kill(pid_t(pid), SIGKILL);
            waitpid(pid_t(pid), nullptr, 0);
        }
    }
    // Reaps, without blocking, any other orphan that was reparented here.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    // Removed only once nothing started from inside it is still running.
    m_dir.reset();
}

// Copies a built variant of the double under the given name into the office folder or another
// folder. The file is removed first because QFile::copy does not overwrite.
void TstWpsHelper::installLibrary(const QString &name, const QString &built, const QString &folder)
{
    const QString target = (folder.isEmpty() ? m_office : folder) + '/' + name;
    QFile::remove(target);
    QVERIFY(QFile::copy(QStringLiteral(WPS_DOUBLE_DIR "/") + built, target));
}

// Control lines are written one per line to <library>.conf beside the library. probes can
// therefore steer the wpsqt and plain copies separately. An empty list still writes an empty file.
void TstWpsHelper::setControl(const QStringList &lines, const QString &library)
{
    QVERIFY(writeBytes(m_office + '/' + library + ".conf", lines.join('\n').toUtf8()));
}

// The absolute path of a library in the office folder, the form the helper's --convert argument
// must take.
QString TstWpsHelper::backend(const QString &library) const
{
    return m_office + '/' + library;
}

// PATH tells the helper where to look for the office. An empty search path becomes /nonexistent,
// so nothing on the test machine's own PATH can be found. A helper still running after 20 seconds
// is left for cleanup, and the outputs then hold whatever was written by then.
Run TstWpsHelper::runHelper(const QStringList &arguments, const QString &searchPath,
                            bool groupLeader)
{
    // Only refusesWithoutOwnProcessGroup asks for a group leader.
    std::unique_ptr<QProcess> process =
        groupLeader ? std::make_unique<GroupLeaderProcess>() : std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", searchPath.isEmpty() ? QStringLiteral("/nonexistent") : searchPath);
    process->setProcessEnvironment(environment);
    // Because the working directory is the office folder, a relative name like librpcwpsapi.so
    // would resolve to the real library; refusesUnknownBackends checks that it is refused anyway.
    process->setWorkingDirectory(m_office);
    process->start(QStringLiteral(WPS_HELPER), arguments);
    Run run;
    // On a failed start, Run keeps exitCode -1 and no pid is recorded for cleanup.
    if (!process->waitForStarted(5000))
        return run;
    // The pid is recorded before waiting, so cleanup can kill its group even if the run times out.
    m_helpers << process->processId();
    process->waitForFinished(20000);
    run.crashed = process->exitStatus() != QProcess::NormalExit;
    run.exitCode = process->exitCode();
    run.out = process->readAllStandardOutput();
    run.err = process->readAllStandardError();
    return run;
}

Run TstWpsHelper::convert(const QString &library)
{
    // Converts m_source to m_target with the office folder as the only PATH entry.
    return runHelper({"--convert", backend(library), m_source, m_target}, m_office);
}

QStringList TstWpsHelper::logLines(const QString &folder) const
{
    const QString text =
        QString::fromUtf8(fileBytes((folder.isEmpty() ? m_office : folder) + "/calls.log"));
    // Returns an empty list when no log exists, which is how cases tell that the library was never
    // loaded.
    return text.split('\n', Qt::SkipEmptyParts);
}

// What the helper asked of the library, without the lines of the stand-in office process.
QStringList TstWpsHelper::calls(const QString &folder) const
{
    QStringList result;
    for (const QString &line : logLines(folder)) {
        // Lines from the wps program begin with "wps " and the spawn record with "spawned ".
        // Dropping both leaves only the library calls, in the order the double received them.
        if (!line.startsWith("spawned ") && !line.startsWith("wps "))
            result << line;
    }
    return result;
}

qint64 TstWpsHelper::spawnedPid(const QString &folder) const
{
    // The last "spawned" record wins, so the newest process is returned. 0 means none was logged.
    qint64 pid = 0;
    for (const QString &line : logLines(folder)) {
        if (line.startsWith("spawned "))
            pid = line.mid(8).toLongLong();
    }
    return pid;
}

bool TstWpsHelper::waitForLine(const QString &line, int ms) const
{
    QElapsedTimer timer;
    timer.start();
    // Reads only the office folder's log and polls every 10 ms, because the wps program may log
    // its signal line after the helper has already exited.
    while (!logLines().contains(line)) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The stand-in office process is still running a while after the helper ended, unsignalled.
bool TstWpsHelper::staysUnsignalled() const
{
    // The 300 ms pause gives a SIGTERM sent by the helper time to arrive and be logged before the
    // checks.
    QThread::msleep(300);
    const qint64 pid = spawnedPid();
    // True only for a logged pid above 1 that is alive, not a zombie, and has logged no SIGTERM.
    return pid > 1 && alive(pid) && !logLines().contains("wps SIGTERM");
}

void TstWpsHelper::rejectsArgumentForms_data()
{
    // Every form other than --probe alone or --convert with exactly three paths, including
    // single-dash and unknown options.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("probe with more") << QStringList{"--probe", "x"};
    QTest::newRow("convert without paths") << QStringList{"--convert"};
    QTest::newRow("convert with two paths") << QStringList{"--convert", "/b.so", "/a.doc"};
    QTest::newRow("convert with four paths")
        << QStringList{"--convert", "/b.so", "/a.doc", "/a.docx", "/c"};
    QTest::newRow("probe in place of convert")
        << QStringList{"--probe", "/b.so", "/a.doc", "/a.docx"};
    QTest::newRow("unknown option") << QStringList{"--help"};
    QTest::newRow("single dash") << QStringList{"-probe"};
}

void TstWpsHelper::rejectsArgumentForms()
{
    QFETCH(QStringList, arguments);
    const Run run = runHelper(arguments, m_office);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, errorLine("无效的转换参数"));
    // With no log, the library was not even loaded before the arguments were rejected.
    QVERIFY(!QFile::exists(m_office + "/calls.log"));
}

void TstWpsHelper::refusesWithoutOwnProcessGroup()
{
    // As a group leader the helper cannot start its own session, so it must refuse before touching
    // the library.
    const Run run = runHelper({"--probe"}, m_office, true);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, errorLine("无法创建独立的文档转换会话"));
    QVERIFY(!QFile::exists(m_office + "/calls.log"));
}

void TstWpsHelper::refusesUnsafePaths_data()
{
    // refusesUnsafePaths builds each case from this name, so the strings here and there must match
    // exactly.
    QTest::addColumn<QString>("kind");
    for (const char *kind :
         {"relative source", "relative target", "target exists", "target is a folder",
          "target is a dangling link", "target is a link to a file", "source missing",
          "source is a folder", "source is a link", "source is a pipe", "target in another folder",
          "target in a subfolder", "target in a linked folder", "target beyond a linked folder",
          "source with a dot segment", "target with a doubled slash", "source equals target"})
        QTest::newRow(kind) << QString(kind);
}

void TstWpsHelper::refusesUnsafePaths()
{
    QFETCH(QString, kind);
    // A folder beside docs, where a link or a ".." could lead the helper out of the source's
    // folder.
    const QString outside = QFileInfo(m_dir->path()).canonicalFilePath() + "/outside";
    QVERIFY(QDir().mkpath(outside + "/deep"));
    QString source = m_source;
    QString target = m_target;
    if (kind == "relative source") {
        // Relative paths resolve against the working directory, the office folder, so
        // ../docs/form.doc names the real source file; it must still be refused.
        source = "../docs/form.doc";
    } else if (kind == "relative target") {
        target = "../docs/form.docx";
    } else if (kind == "target exists") {
        QVERIFY(writeBytes(m_target, "earlier result"));
    } else if (kind == "target is a folder") {
        QVERIFY(QDir().mkdir(m_target));
    } else if (kind == "target is a dangling link") {
        // Writing through this link would create victim.docx in outside; the final checks assert
        // that it was not created.
        QVERIFY(QFile::link(outside + "/victim.docx", m_target));
    } else if (kind == "target is a link to a file") {
        QVERIFY(writeBytes(outside + "/victim.docx", "victim"));
        QVERIFY(QFile::link(outside + "/victim.docx", m_target));
    } else if (kind == "source missing") {
        source = m_docs + "/absent.doc";
    } else if (kind == "source is a folder") {
        source = m_docs + "/folder.doc";
        QVERIFY(QDir().mkdir(source));
    } else if (kind == "source is a link") {
        source = m_docs + "/link.doc";
        QVERIFY(QFile::link(m_source, source));
    } else if (kind == "source is a pipe") {
        source = m_docs + "/pipe.doc";
        QCOMPARE(mkfifo(QFile::encodeName(source).constData(), 0644), 0);
    } else if (kind == "target in another folder") {
        target = outside + "/form.docx";
    } else if (kind == "target in a subfolder") {
        QVERIFY(QDir().mkdir(m_docs + "/sub"));
        target = m_docs + "/sub/form.docx";
    } else if (kind == "target in a linked folder") {
        QVERIFY(QFile::link(outside, m_docs + "/away"));
        target = m_docs + "/away/form.docx";
    } else if (kind == "target beyond a linked folder") {
        // Spelled as the source's folder, but ".." after a link leaves it.
        QVERIFY(QFile::link(outside + "/deep", m_docs + "/away"));
        target = m_docs + "/away/../form.docx";
    } else if (kind == "source with a dot segment") {
        // The dot segment names the same real file, so only the spelling is at fault; the doubled
        // slash below works the same way.
        source = m_docs + "/./form.doc";
    } else if (kind == "target with a doubled slash") {
        target = m_docs + "//form.docx";
    } else if (kind == "source equals target") {
        target = m_source;
    }
    // Captured before the run, so the check after the run also covers an existing target and the
    // link rows.
    const QByteArray targetBefore = fileBytes(m_target);
    const Run run = runHelper({"--convert", backend(), source, target}, m_office);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, errorLine("无效的临时文档路径，拒绝转换或覆盖文件"));
    QVERIFY2(!QFile::exists(m_office + "/calls.log"), "the library must not be loaded");
    QCOMPARE(fileBytes(m_target), targetBefore);
    QVERIFY(!QFile::exists(outside + "/form.docx"));
    // victim.docx may exist only with the content the case itself wrote.
    QVERIFY(!QFile::exists(outside + "/victim.docx") ||
            fileBytes(outside + "/victim.docx") == "victim");
}

void TstWpsHelper::refusesUnknownBackends_data()
{
    // Paths are written with office and elsewhere prefixes and made absolute in the test. An empty
    // searchPath means PATH holds no folder at all.
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("searchPath");
    QTest::newRow("library in a folder off the search path") << "elsewhere/librpcwpsapi.so"
                                                             << "office";
    QTest::newRow("candidate folder, other file name") << "office/librpcwpsapi-copy.so"
                                                       << "office";
    QTest::newRow("candidate library spelled with ..") << "office/../office6/librpcwpsapi.so"
                                                       << "office";
    QTest::newRow("relative path") << "librpcwpsapi.so"
                                   << "office";
    QTest::newRow("empty") << ""
                           << "office";
    QTest::newRow("no office on the search path") << "office/librpcwpsapi.so"
                                                  << "";
}

void TstWpsHelper::refusesUnknownBackends()
{
    QFETCH(QString, library);
    QFETCH(QString, searchPath);
    const QString root = QFileInfo(m_dir->path()).canonicalFilePath();
    QVERIFY(QDir().mkpath(root + "/elsewhere"));
    // A genuine library outside every candidate folder, plus a genuine copy under another file
    // name in the office folder; both must be refused.
    installLibrary(plainLibrary, plainLibrary, root + "/elsewhere");
    installLibrary("librpcwpsapi-copy.so");
    // Prefixed rows become absolute under the temporary root, with office mapped to office6. So
    // office/../office6/librpcwpsapi.so becomes root/office6/../office6/librpcwpsapi.so: the real
    // library, reached through a ".." segment. Relative and empty rows pass unchanged.
    if (library.startsWith("office") || library.startsWith("elsewhere"))
        library = root + '/' + library.replace(QRegularExpression("^office"), "office6");
    const Run run = runHelper({"--convert", library, m_source, m_target},
                              searchPath.isEmpty() ? QString() : m_office);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, errorLine("未找到本机 WPS Linux 转换接口"));
    QVERIFY(!QFile::exists(m_office + "/calls.log"));
    // Neither copy was loaded.
    QVERIFY(!QFile::exists(root + "/elsewhere/calls.log"));
    QVERIFY(!QFile::exists(m_target));
}

void TstWpsHelper::convertsDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("control");
    QTest::addColumn<bool>("throughLink"); // the folder is named through a symbolic link
    QTest::newRow("plain") << "form" << plainLibrary << QStringList{} << false;
    QTest::newRow("Chinese name with spaces")
        << "张三 干部任免审批表" << plainLibrary << QStringList{} << false;
    QTest::newRow("folder named through a link") << "form" << plainLibrary << QStringList{} << true;
    QTest::newRow("wpsqt library") << "form" << wpsqtLibrary << QStringList{} << false;
    QTest::newRow("sysqt5 library") << "form" << sysqtLibrary << QStringList{} << false;
    QTest::newRow("library printing to standard output")
        << "form" << plainLibrary << QStringList{"noise 1"} << false;
    // The double returns these values for the named calls. As the row's name says, positive values
    // must all count as success.
    QTest::newRow("positive statuses are success")
        << "form" << plainLibrary
        << QStringList{"status rpc setStartTimeout 00000001", "status rpc getProcessPid 00000002",
                       "status put Application.Visible 00000001",
                       "status call Document.SaveAs2 00000001",
                       "status call Document.Close 7FFFFFFF"}
        << false;
    // Here Quit itself ends the wps program; the conversion must still succeed.
    QTest::newRow("WPS ends on Quit")
        << "form" << plainLibrary << QStringList{"quitEndsWps 1"} << false;
}

void TstWpsHelper::convertsDocument()
{
    QFETCH(QString, name);
    QFETCH(QString, library);
    QFETCH(QStringList, control);
    QFETCH(bool, throughLink);
    // The plain file is deleted, so only the library under test is in the office folder.
    if (library != plainLibrary) {
        QVERIFY(QFile::remove(backend()));
        installLibrary(library);
    }
    setControl(control, library);
    QString folder = m_docs;
    // The files are then named through the link. The Open and SaveAs2 checks below expect that
    // link spelling, not the resolved folder.
    if (throughLink) {
        folder = QFileInfo(m_dir->path()).canonicalFilePath() + "/linked";
        QVERIFY(QFile::link(m_docs, folder));
    }
    m_source = folder + '/' + name + ".doc";
    m_target = folder + '/' + name + ".docx";
    QVERIFY(writeBytes(m_source, "legacy Word bytes"));

    const Run run = convert(library);
    // Success is exactly this object. In the noise row the library's printing must not reach
    // standard output; the check below finds its load line on standard error.
    QCOMPARE(run.out, QByteArray(R"({"success":true})"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(m_target), minimalDocx());
    QVERIFY(cadre::readPackage(fileBytes(m_target)).contains("word/document.xml"));
    QCOMPARE(fileBytes(m_source), QByteArray("legacy Word bytes"));
    const QStringList log = calls();
    QVERIFY(log.contains(openCall(m_source)));
    QVERIFY(log.contains(saveCall(m_target)));
    // A clean last line means every string and object the helper received was released.
    QCOMPARE(log.last(), cleanExit);
    QCOMPARE(log.filter("unexpected"), QStringList());
    if (control.contains("noise 1"))
        QVERIFY(run.err.contains("double: load " + library.toUtf8()));
}

void TstWpsHelper::drivesTheOfficeInOrder_data()
{
    // The office's earlier UpdateLinksAtOpen value, as the double logs it back (-1 or 0). The
    // control line sets the same value as 1 or 0.
    QTest::addColumn<int>("updateLinks");
    QTest::newRow("links updated at open") << -1;
    QTest::newRow("links not updated at open") << 0;
}

void TstWpsHelper::drivesTheOfficeInOrder()
{
    QFETCH(int, updateLinks);
    setControl({QStringLiteral("updateLinks %1").arg(updateLinks ? 1 : 0)});
    const Run run = convert();
    QCOMPARE(run.exitCode, 0);
    // The full sequence: instance, start timeout, process path, application, pid, open-document
    // count, three application settings, links turned off for the open, then Open, SaveAs2 and
    // Close, the earlier links value put back, and Quit. Each rpc number is the slot at which the
    // call arrived.
    const QStringList expected{
        "load librpcwpsapi.so",
        "rpc createWpsRpcInstance",
        "rpc 8 setStartTimeout 10000000",
        "rpc 5 setProcessPath " + m_office + "/wps",
        "rpc 2 getWpsApplication",
        "rpc 7 getProcessPid",
        "get Application.Documents",
        "get Documents.Count",
        "put Application.AutomationSecurity I4:3",
        "put Application.DisplayAlerts I4:0",
        "put Application.Visible BOOL:0",
        "get Application.Options",
        "get Options.UpdateLinksAtOpen",
        "put Options.UpdateLinksAtOpen BOOL:0",
        "get Application.Documents",
        openCall(m_source),
        saveCall(m_target),
        closeCall,
        QStringLiteral("put Options.UpdateLinksAtOpen BOOL:%1").arg(updateLinks),
        quitCall,
        cleanExit,
    };
    QCOMPARE(calls(), expected);
    // Even after Quit, the helper still sends SIGTERM to the process it accepted.
    QVERIFY2(waitForLine("wps SIGTERM"), "the helper's own WPS process is stopped");
}

void TstWpsHelper::addFailureColumns()
{
    // Shared columns for the four failure tables. end says what must happen to WPS; documentCloses
    // says how many Close lines the log must hold.
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("control");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("end"); // of WPS: "none", "stop" (SIGTERM) or "quit" (and SIGTERM)
    QTest::addColumn<int>("documentCloses");
}

// The helper fails with the message, frees every string and object it got from the library, and
// closes the connection exactly when its WPS process had been accepted: then WPS is quit (when
// there is an application to ask) and its process stopped, otherwise neither happens.
void TstWpsHelper::checkFailure()
{
    QFETCH(QString, library);
    QFETCH(QStringList, control);
    QFETCH(QString, message);
    QFETCH(QString, end);
    QFETCH(int, documentCloses);
    // Overwrites the backend with a file that starts like an ELF object but cannot be loaded.
    if (library == "not a library")
        QVERIFY(writeBytes(backend(), "\x7f"
                                      "ELF but nothing more"));
    else if (library != plainLibrary)
        installLibrary(plainLibrary, library);
    setControl(control);

    const Run run = convert();
    QCOMPARE(run.out, errorLine(message));
    QCOMPARE(run.exitCode, 1);
    const QStringList log = calls();
    // With an empty log the library never loaded, so only the message and exit code can be
    // checked.
    if (log.isEmpty())
        return;
    QCOMPARE(log.last(), cleanExit);
    QCOMPARE(log.count(closeCall), documentCloses);
    // Quit appears in the log exactly for the quit rows.
    QCOMPARE(log.contains(quitCall), end == "quit");
    if (end != "none")
        QVERIFY2(waitForLine("wps SIGTERM"), "the helper's own WPS process is stopped");
    else if (spawnedPid() > 0)
        QVERIFY2(staysUnsignalled(), "a WPS process that was not accepted is left alone");
}

void TstWpsHelper::reportsFailingCalls_data()
{
    addFailureColumns();
    // Each row makes one call fail with the given status. The expected message carries the
    // operation and the status as written, for example Documents.Count with 8001010A.
    const auto row =
        [](const char *operation, const QString &call, const char *status, const char *end,
           int documentCloses = 0) {
            QTest::newRow(operation)
                << plainLibrary << QStringList{"status " + call + ' ' + status}
                << QStringLiteral("WPS Linux 接口 %1 不可用（0x%2）").arg(operation, status) << end
                << documentCloses;
        };
    // The five rows up to getProcessPid fail before the WPS process is accepted, so it is neither
    // quit nor stopped.
    row("createWpsRpcInstance", "rpc createWpsRpcInstance", "80004005", "none");
    row("setStartTimeout", "rpc setStartTimeout", "80070057", "none");
    row("setProcessPath", "rpc setProcessPath", "8007000E", "none");
    row("getWpsApplication", "rpc getWpsApplication", "80080005", "none");
    row("getProcessPid", "rpc getProcessPid", "800706BA", "none");
    // From Documents on, the process has been accepted and the application exists, so WPS is quit
    // and stopped.
    row("Documents", "get Application.Documents", "80010108", "quit");
    row("Documents.Count", "get Documents.Count", "8001010A", "quit");
    row("AutomationSecurity", "put Application.AutomationSecurity", "80020003", "quit");
    row("DisplayAlerts", "put Application.DisplayAlerts", "80004001", "quit");
    row("Visible", "put Application.Visible", "80020005", "quit");
    row("Options", "get Application.Options", "80004002", "quit");
    row("UpdateLinksAtOpen", "get Options.UpdateLinksAtOpen", "80020006", "quit");
    row("Documents.Open", "call Documents.Open", "800A1520", "quit");
    // After a failed save the document is still closed once.
    row("Document.SaveAs2", "call Document.SaveAs2", "800A13E9", "quit", 1);
    // When Close fails, the log must hold two Close lines.
    row("Document.Close", "call Document.Close", "80010105", "quit", 2);
}

void TstWpsHelper::reportsFailingCalls()
{
    checkFailure();
}

void TstWpsHelper::reportsMissingObjects_data()
{
    addFailureColumns();
    const QString message = QStringLiteral("WPS 未返回文档接口");
    // A null application: the process is only stopped, with no Quit, because there is no
    // application to ask.
    QTest::newRow("application") << plainLibrary << QStringList{"null rpc getWpsApplication"}
                                 << message << "stop" << 0;
    QTest::newRow("documents") << plainLibrary << QStringList{"null get Application.Documents"}
                               << message << "quit" << 0;
    QTest::newRow("options") << plainLibrary << QStringList{"null get Application.Options"}
                             << message << "quit" << 0;
    QTest::newRow("document") << plainLibrary << QStringList{"null call Documents.Open"} << message
                              << "quit" << 0;
}

void TstWpsHelper::reportsMissingObjects()
{
    checkFailure();
}

void TstWpsHelper::reportsUnusableLibraries_data()
{
    addFailureColumns();
    const QString noInterface = QStringLiteral("当前 WPS Linux 版本未提供兼容的 RPC 接口");
    const QString noString = QStringLiteral("WPS 字符串分配失败");
    // A file that is not a loadable library gives the load message and no log at all.
    QTest::newRow("not a loadable library")
        << "not a library" << QStringList{}
        << "已安装 WPS，但其 Linux RPC 组件或依赖无法加载，请检查版本及 CPU 架构"
        << "none" << 0;
    // Variants built without one of these exported symbols. Each is refused as lacking a
    // compatible interface.
    for (const char *symbol : {"createWpsRpcInstance", "_XSysAllocStringLen", "_XSysFreeString"}) {
        QTest::newRow(qPrintable(QStringLiteral("without %1").arg(symbol)))
            << QStringLiteral("librpcwpsapi-without%1.so").arg(symbol) << QStringList{}
            << noInterface << "none" << 0;
    }
    QTest::newRow("no instance") << plainLibrary << QStringList{"null rpc createWpsRpcInstance"}
                                 << "无法初始化 WPS Linux RPC"
                                 << "none" << 0;
    // failAlloc n fails the nth string allocation, as the row names show. The 1st, the process
    // path, fails before WPS starts. The 2nd, the source, and the 4th, the password, fail after
    // WPS was accepted, so WPS is quit.
    QTest::newRow("no string for the process path")
        << plainLibrary << QStringList{"failAlloc 1"} << noString << "none" << 0;
    QTest::newRow("no string for the source")
        << plainLibrary << QStringList{"failAlloc 2"} << noString << "quit" << 0;
    QTest::newRow("no string for the password")
        << plainLibrary << QStringList{"failAlloc 4"} << noString << "quit" << 0;
}

void TstWpsHelper::reportsUnusableLibraries()
{
    checkFailure();
}

void TstWpsHelper::leavesForeignWpsAlone_data()
{
    QTest::addColumn<QStringList>("control");
    QTest::newRow("WPS outside the helper's group") << QStringList{"wpsSession own"};
    QTest::newRow("no process id") << QStringList{"pid zero"};
    QTest::newRow("the helper's own id") << QStringList{"pid caller"};
    QTest::newRow("the helper's parent") << QStringList{"pid parent"};
    QTest::newRow("no such process") << QStringList{"pid gone"};
    // The library reports 64 bits; the office's id above them must not pass for the office.
    QTest::newRow("the office's id beyond 32 bits") << QStringList{"pid wide"};
}

// The process the library reports is the user's WPS, or nothing this program started: it is
// neither configured, quit nor stopped.
void TstWpsHelper::leavesForeignWpsAlone()
{
    QFETCH(QStringList, control);
    setControl(control);
    const Run run = convert();
    QCOMPARE(run.out, errorLine("WPS 未创建独立转换进程，请关闭 WPS 后重试或手动转换为 DOCX"));
    QCOMPARE(run.exitCode, 1);
    const QStringList expected{"load librpcwpsapi.so",
                               "rpc createWpsRpcInstance",
                               "rpc 8 setStartTimeout 10000000",
                               "rpc 5 setProcessPath " + m_office + "/wps",
                               "rpc 2 getWpsApplication",
                               "rpc 7 getProcessPid",
                               cleanExit};
    // The log stops at getProcessPid: no settings, no Quit, and then the clean exit.
    QCOMPARE(calls(), expected);
    QVERIFY(staysUnsignalled());
}

void TstWpsHelper::refusesBesideOpenDocuments()
{
    setControl({"openDocuments 2"});
    const Run run = convert();
    QCOMPARE(run.out, errorLine("WPS 存在打开的文档，未进行自动转换"));
    QCOMPARE(run.exitCode, 1);
    const QStringList log = calls();
    // Neither Open nor any application setting may appear, because the document count is checked
    // before both.
    QVERIFY(!log.filter("Documents.Open").size());
    QVERIFY(!log.filter("put Application.").size());
    QVERIFY(log.contains(quitCall));
    QCOMPARE(log.last(), cleanExit);
}

// The double, like the real library, loads only with the office folder's own libraries; without
// them it is a library whose dependencies are missing.
void TstWpsHelper::needsTheOfficeFolderLibraries()
{
    QVERIFY(QFile::remove(m_office + '/' + ksoQt));
    const Run run = convert();
    QCOMPARE(run.out,
             errorLine("已安装 WPS，但其 Linux RPC 组件或依赖无法加载，请检查版本及 CPU 架构"));
    QCOMPARE(run.exitCode, 1);
    // The load itself fails, so the double never writes its log.
    QVERIFY(!QFile::exists(m_office + "/calls.log"));
}

void TstWpsHelper::keepsItsOwnRuntime_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("Qt Core") << "libQt5Core.so.5";
    QTest::newRow("C++ runtime") << "libstdc++.so.6";
    QTest::newRow("GCC runtime") << "libgcc_s.so.1";
}

// The office folder comes first on the loader's path for the library's sake; a library there
// under one of the helper's own sonames (WPS ships its own C++ runtime) must not replace the
// helper's. These are not even libraries: taking one would end the helper at start. The office
// process gets the folder on its path but none of the helper's pinned libraries.
void TstWpsHelper::keepsItsOwnRuntime()
{
    QFETCH(QString, library);
    // Plain text under the soname: a loader that took this file from the office folder would stop
    // the helper at start.
    QVERIFY(writeBytes(m_office + '/' + library, "not a library"));
    const Run run = convert();
    QCOMPARE(run.out, QByteArray(R"({"success":true})"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(m_target), minimalDocx());
    QVERIFY(waitForLine("wps SIGTERM"));
    // The wps program writes exactly one preload line and one library path line.
    const QStringList office = logLines().filter(QRegularExpression("^wps (preload|library path)"));
    QCOMPARE(office.size(), 2);
    // An empty or unset LD_PRELOAD both log as "wps preload " with nothing after it.
    QCOMPARE(office.at(0), QStringLiteral("wps preload "));
    // The loader path given to the office process begins with the office folder.
    QVERIFY2(office.at(1).startsWith("wps library path " + m_office), qPrintable(office.at(1)));
}

void TstWpsHelper::reportsMissingOutput_data()
{
    addFailureColumns();
    // The double saves nothing, or puts a folder at the target; both count as no DOCX, after one
    // Close.
    QTest::newRow("nothing saved") << plainLibrary << QStringList{"save none"} << "未生成 DOCX 文件"
                                   << "quit" << 1;
    QTest::newRow("folder saved") << plainLibrary << QStringList{"save folder"}
                                  << "未生成 DOCX 文件"
                                  << "quit" << 1;
}

void TstWpsHelper::reportsMissingOutput()
{
    checkFailure();
}

void TstWpsHelper::probes_data()
{
    // Each row installs the listed libraries in place of the default one and gives the wpsqt and
    // plain copies their own control lines.
    QTest::addColumn<QStringList>("libraries");
    QTest::addColumn<QString>("wpsqtControl");
    QTest::addColumn<QString>("plainControl");
    QTest::addColumn<QString>("launcher"); // the folder put on the search path
    QTest::addColumn<QJsonObject>("expected");
    const QJsonObject plain{
        {"available", true}, {"installed", true}, {"backend", plainLibrary}, {"name", "WPS Linux"}};
    QJsonObject wpsqt = plain;
    wpsqt["backend"] = wpsqtLibrary;
    // An installation that is found but unusable: an error message and no backend.
    const auto unavailable = [](const QString &error) {
        return QJsonObject{{"available", false}, {"installed", true}, {"error", error}};
    };
    const QString both = plainLibrary + ' ' + wpsqtLibrary;
    QTest::newRow("usable") << QStringList{plainLibrary} << ""
                            << ""
                            << "office" << plain;
    QJsonObject sysqt = plain;
    sysqt["backend"] = sysqtLibrary;
    QTest::newRow("wpsqt library first") << QStringList{plainLibrary, wpsqtLibrary} << ""
                                         << ""
                                         << "office" << wpsqt;
    QTest::newRow("wpsqt before sysqt5")
        << QStringList{plainLibrary, sysqtLibrary, wpsqtLibrary} << ""
        << ""
        << "office" << wpsqt;
    QTest::newRow("sysqt5 before plain") << QStringList{plainLibrary, sysqtLibrary} << ""
                                         << ""
                                         << "office" << sysqt;
    // Only sysqt5 and wpsqt are installed; when wpsqt fails, sysqt5 is reported.
    QTest::newRow("sysqt5 after a failing wpsqt")
        << QStringList{sysqtLibrary, wpsqtLibrary} << "status rpc createWpsRpcInstance 80004005"
        << ""
        << "office" << sysqt;
    QTest::newRow("next library after a failure")
        << QStringList{plainLibrary, wpsqtLibrary} << "status rpc createWpsRpcInstance 80004005"
        << ""
        << "office" << plain;
    // When every library fails, the message of the last one tried, the plain library, is reported.
    QTest::newRow("last error when every library fails")
        << QStringList{plainLibrary, wpsqtLibrary} << "status rpc createWpsRpcInstance 80004005"
        << "openDocuments 1"
        << "office" << unavailable("WPS 存在打开的文档，未进行自动转换");
    QTest::newRow("foreign WPS")
        << QStringList{plainLibrary} << ""
        << "wpsSession own"
        << "office" << unavailable("WPS 未创建独立转换进程，请关闭 WPS 后重试或手动转换为 DOCX");
    // An office folder with the wps program but no library gives its own message.
    QTest::newRow("WPS without automation library")
        << QStringList{} << ""
        << ""
        << "office" << unavailable("当前 WPS Linux 安装未提供兼容的 RPC 自动化组件");
    // PATH holds only a bin folder with a link to wps; the helper must follow the link to the
    // office folder.
    QTest::newRow("launcher linked into another folder") << QStringList{plainLibrary} << ""
                                                         << ""
                                                         << "bin" << plain;
}

void TstWpsHelper::probes()
{
    QFETCH(QStringList, libraries);
    QFETCH(QString, wpsqtControl);
    QFETCH(QString, plainControl);
    QFETCH(QString, launcher);
    QFETCH(QJsonObject, expected);
    // Removes the default library, so only the listed ones exist. Control files are still written
    // for libraries that are not present.
    QFile::remove(backend());
    for (const QString &library : libraries)
        installLibrary(library);
    setControl({wpsqtControl}, wpsqtLibrary);
    setControl({plainControl}, plainLibrary);
    QString searchPath = m_office;
    if (launcher == "bin") {
        searchPath = QFileInfo(m_dir->path()).canonicalFilePath() + "/bin";
        QVERIFY(QDir().mkpath(searchPath));
        QVERIFY(QFile::link(m_office + "/wps", searchPath + "/wps"));
    }
    // Rows name the backend by file name; the helper reports the absolute path.
    if (expected.contains("backend"))
        expected["backend"] = backend(expected.value("backend").toString());

    const Run run = runHelper({"--probe"}, searchPath);
    QCOMPARE(run.out, compact(expected));
    QCOMPARE(run.exitCode, 0);
    const QStringList log = calls();
    if (expected.value("available").toBool()) {
        // The last library loaded must be the one reported.
        QCOMPARE(log.filter("load ").last(),
                 "load " + QFileInfo(expected.value("backend").toString()).fileName());
        QVERIFY(log.contains(quitCall));
        QVERIFY(waitForLine("wps SIGTERM"));
    }
    if (!log.isEmpty())
        QCOMPARE(log.last(), cleanExit);
}

void TstWpsHelper::probesMachineWithoutWps()
{
    for (const char *folder :
         {"/opt/kingsoft/wps-office/office6", "/usr/lib/office6",
          "/opt/apps/cn.wps.wps-office/files/kingsoft/wps-office/office6",
          "/opt/apps/cn.wps.wps-office-pro/files/kingsoft/wps-office/office6"}) {
        // Runs only where none of these folders exists. With PATH at /nonexistent, the probe must
        // then report nothing installed.
        if (QFileInfo::exists(folder))
            QSKIP("WPS Office is installed on this machine");
    }
    const Run run = runHelper({"--probe"}, QString());
    // The error key is present but empty, and the keys come in sorted order.
    QCOMPARE(run.out, QByteArray(R"({"available":false,"error":"","installed":false})"));
    QCOMPARE(run.exitCode, 0);
}

// The library gives up waiting for a WPS that never reports; the helper passes the failure on
// and leaves the process to the group kill of its caller, in whose group it is.
void TstWpsHelper::reportsStartTimeout()
{
    // The wps program never reports ready, and the double gives up waiting after 300 ms.
    setControl({"wpsReady 0", "startWaitMs 300"});
    const Run run = convert();
    QCOMPARE(run.out, errorLine("WPS Linux 接口 getWpsApplication 不可用（0x80080005）"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(calls().contains("rpc 8 setStartTimeout 10000000"));
    // No Quit is sent, because no application was obtained.
    QVERIFY(!calls().contains(quitCall));
    const qint64 wps = spawnedPid();
    QVERIFY(alive(wps));
    // The wps still running is in the helper's group, so the caller's group kill, here cleanup's,
    // ends it.
    QCOMPARE(qint64(getpgid(pid_t(wps))), m_helpers.last());
}

// A start that never completes is the main program's to end: killing the helper's process group
// must take the helper and the WPS process it started.
void TstWpsHelper::hungStartEndsWithItsProcessGroup()
{
    // Here the double's wait for a ready wps never ends.
    setControl({"wpsReady 0", "startWaitMs -1"});
    // Uses its own QProcess instead of runHelper, which would block until the helper finished.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", m_office);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WPS_HELPER), {"--convert", backend(), m_source, m_target});
    QVERIFY(process.waitForStarted(5000));
    const qint64 helper = process.processId();
    m_helpers << helper;
    // Waits until the double has logged the wps it started.
    QTRY_VERIFY_WITH_TIMEOUT(spawnedPid() > 0, 5000);
    const qint64 wps = spawnedPid();
    // The helper must still be hung 300 ms later.
    QVERIFY(!process.waitForFinished(300));
    // The helper leads its own group, and the wps is a member of it.
    QCOMPARE(qint64(getpgid(pid_t(helper))), helper);
    QCOMPARE(qint64(getpgid(pid_t(wps))), helper);

    // Killing the negative pid takes the whole group, as the main program does.
    QCOMPARE(::kill(pid_t(-helper), SIGKILL), 0);
    QVERIFY(process.waitForFinished(5000));
    // A helper ended by SIGKILL shows up as a crash exit.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // As a group member the wps dies with the helper.
    QTRY_VERIFY_WITH_TIMEOUT(!alive(wps), 5000);
}

// Runs the cases with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstWpsHelper)
#include "tst_wpshelper.moc"
