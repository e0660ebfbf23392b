/*
 * Checks cadre::runConverterProcess against small shell scripts written into a per-test temporary
 * folder, passing that folder to each script as its first argument. run() times every call and
 * turns a thrown cadre::Error into its message, so each case is judged by its output, its error
 * text and its elapsed time. Scripts append the ids of any processes they start to a pids file.
 * The tests then check whether those processes end, and cleanup kills any still running. Cases
 * cover the output limit, timeouts, crashes, cancellation before and during a run, programs that
 * cannot start, and a caller killed mid-run.
 */
#include "convert/converterprocess.h"

#include "base/error.h"
#include "standins.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

using cadre::ProcessGroup;

// What one run produced: the output on success or the error message on failure, plus how long the
// call took either way.
struct Outcome
{
    QByteArray output;
    QString error;
    qint64 elapsedMs = 0;
};

// Only cadre::Error is caught, so any other exception escapes and fails the test. The clock covers
// the whole call, including stopping the child, so the bounds below measure how quickly a run
// really ends.
Outcome run(const QString &program, const QStringList &arguments, int timeoutMs,
            const std::atomic<bool> &cancel, ProcessGroup group)
{
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    try {
        outcome.output = cadre::runConverterProcess(program, arguments, timeoutMs, cancel, group);
    } catch (const cadre::Error &error) {
        outcome.error = error.message();
    }
    outcome.elapsedMs = clock.elapsed();
    return outcome;
}

// What becomes of the processes a stand-in starts and lists in its "pids" file.
enum class Grandchildren { None, Gone, Left };

// Messages runConverterProcess is expected to throw; they are compared as whole strings.
const QString timedOut = QStringLiteral("DOC 转换超时，已停止当前文件");
const QString tooMuch = QStringLiteral("文档转换程序返回数据过大");
const QString cancelled = QStringLiteral("已取消 DOC 转换");
const QString failedToStart = QStringLiteral("无法启动文档转换程序，请检查安装和设置");
// Expected when the program fails without giving a usable error text of its own.
const QString generalFailure = QStringLiteral("DOC 转换失败，请确认文档未加密且可正常打开");

// Starts three sleepers that outlive the script unless their group is killed.
const QByteArray threeSleepers = "for i in 1 2 3; do sleep 30 & echo $! >> \"$1/pids\"; done\n";

} // namespace

// Registered so these types can serve as data-table columns.
Q_DECLARE_METATYPE(cadre::ProcessGroup)
Q_DECLARE_METATYPE(Grandchildren)

class TstConverterProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endsWithinLimits_data();
    void endsWithinLimits();
    void cancelFlagStopsTheRun_data();
    void cancelFlagStopsTheRun();
    void cancelledBeforeStartRunsNothing();
    void programThatCannotStart_data();
    void programThatCannotStart();
    void converterEndsWithItsCaller();

private:
    // Every call writes the same path, truncating any earlier script.
    QString script(const QByteArray &body)
    {
        return standin::writeScript(m_dir->filePath(QStringLiteral("converter.sh")), body);
    }
    // Ids the current script appended to its pids file; the list is empty when the script started
    // nothing.
    QList<pid_t> startedPids() const
    {
        return standin::pidsIn(m_dir->filePath(QStringLiteral("pids")));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstConverterProcess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstConverterProcess::cleanup()
{
    // Runs even after a failed test, killing any process still listed so long sleeps do not
    // outlive the test.
    standin::killLeftovers(startedPids());
}

void TstConverterProcess::endsWithinLimits_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<ProcessGroup>("group");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<Grandchildren>("grandchildren");

    // New makes a group for the child; ChildMakesOwn expects the child to make its own, as scripts
    // beginning with ownSession do through setsid.
    const auto ours = ProcessGroup::New;
    const auto own = ProcessGroup::ChildMakesOwn;
    const auto none = Grandchildren::None;
    const auto gone = Grandchildren::Gone;
    const QByteArray helper = standin::ownSession();

    QTest::newRow("success returns the output")
        << QByteArray("printf '{\"success\":true}'") << ours << 5000 << QString()
        << QByteArray("{\"success\":true}") << none;
    QTest::newRow("exits at once without output")
        << QByteArray("exit 0") << ours << 5000 << QString() << QByteArray() << none;
    QTest::newRow("error text of the JSON it printed")
        << QByteArray("printf '{\"error\":\"文档已加密，无法打开\"}'; exit 1") << ours << 5000
        << QStringLiteral("文档已加密，无法打开") << QByteArray() << none;
    // An error JSON whose text is empty falls back to the general message.
    QTest::newRow("empty error text") << QByteArray("printf '{\"error\":\"\"}'; exit 1") << ours
                                      << 5000 << generalFailure << QByteArray() << none;
    // A nonzero exit without JSON gives the general message, while death by a signal has a message
    // of its own.
    QTest::newRow("exit code without JSON") << QByteArray("printf 'Segmentation'; exit 2") << ours
                                            << 5000 << generalFailure << QByteArray() << none;
    QTest::newRow("crash") << QByteArray("kill -SEGV $$") << ours << 5000
                           << QStringLiteral("文档转换程序异常退出") << QByteArray() << none;
    // 65536 bytes is the most output accepted; one byte more is refused even though the script
    // then exits normally.
    QTest::newRow("output exactly at the limit")
        << QByteArray("head -c 65536 /dev/zero") << ours << 5000 << QString()
        << QByteArray(65536, '\0') << none;
    QTest::newRow("one byte over the limit, then exits")
        << QByteArray("head -c 65537 /dev/zero") << ours << 5000 << tooMuch << QByteArray() << none;
    // yes never stops, so only the size limit can end this run, and it must do so inside the 3 s
    // bound.
    QTest::newRow("floods its output") << QByteArray("exec yes AAAAAAAAAAAAAAAAAAAAAAAA") << ours
                                       << 5000 << tooMuch << QByteArray() << none;
    // 30 MB on standard error neither counts against the limit nor blocks the child, and standard
    // output still comes back.
    QTest::newRow("floods its error output, then answers")
        << QByteArray("head -c 30000000 /dev/zero >&2; printf ok") << ours << 5000 << QString()
        << QByteArray("ok") << none;
    // The script's read must not wait: the result "got:" with an empty answer, within the bound,
    // shows its input yields nothing.
    QTest::newRow("asks a question on its input")
        << QByteArray("read answer; printf 'got:%s' \"$answer\"") << ours << 5000 << QString()
        << QByteArray("got:") << none;
    // Timeout rows use 300 ms and may overrun by up to one second; the next row's script ignores
    // SIGTERM and must still be stopped in that time.
    QTest::newRow("never exits") << QByteArray("exec sleep 30") << ours << 300 << timedOut
                                 << QByteArray() << none;
    QTest::newRow("ignores SIGTERM") << QByteArray("trap '' TERM\nwhile :; do sleep 1; done")
                                     << ours << 300 << timedOut << QByteArray() << none;
    // Closing standard output does not end the run early; only the timeout stops it.
    QTest::newRow("closes its output and hangs")
        << QByteArray("exec >&-\nexec sleep 30") << ours << 300 << timedOut << QByteArray() << none;
    // Gone rows expect every listed process to end after the run, although the script never waits
    // for them.
    QTest::newRow("leaves grandchildren behind")
        << threeSleepers + "printf done" << ours << 5000 << QString() << QByteArray("done") << gone;
    // The background sleep inherits standard output, yet the run must return once the script exits
    // instead of waiting 30 s for the pipe to close.
    QTest::newRow("grandchildren keep its output open")
        << QByteArray("sleep 30 & echo $! >> \"$1/pids\"\nprintf ok") << ours << 5000 << QString()
        << QByteArray("ok") << gone;
    QTest::newRow("grandchild ignores SIGTERM")
        << QByteArray("(trap '' TERM; while :; do sleep 1; done) &\n"
                      "echo $! >> \"$1/pids\"\nprintf ok")
        << ours << 5000 << QString() << QByteArray("ok") << gone;
    QTest::newRow("never exits, with grandchildren")
        << threeSleepers + "wait" << ours << 300 << timedOut << QByteArray() << gone;
    // Own-session rows repeat these cases with the script moving into a new session. Its
    // grandchildren must end whether it succeeds, exits silently, fails or times out.
    QTest::newRow("own session: leaves grandchildren behind")
        << helper + threeSleepers + "printf '{\"success\":true}'" << own << 5000 << QString()
        << QByteArray("{\"success\":true}") << gone;
    QTest::newRow("own session: leaves grandchildren, ends at once without a word")
        << helper + threeSleepers + "exit 0" << own << 5000 << QString() << QByteArray() << gone;
    QTest::newRow("own session: fails, leaving grandchildren")
        << helper + threeSleepers + "printf '{\"error\":\"WPS 未返回文档接口\"}'; exit 1" << own
        << 5000 << QStringLiteral("WPS 未返回文档接口") << QByteArray() << gone;
    QTest::newRow("own session: never exits, with grandchildren")
        << helper + threeSleepers + "wait" << own << 300 << timedOut << QByteArray() << gone;
    // A program expected to make its own group that does not stays in ours: stopping it must
    // not signal our group, which would kill this test, so what it started is left running.
    QTest::newRow("no group of its own: only the child is stopped")
        << threeSleepers + "wait" << own << 300 << timedOut << QByteArray() << Grandchildren::Left;
}

void TstConverterProcess::endsWithinLimits()
{
    QFETCH(QByteArray, body);
    QFETCH(ProcessGroup, group);
    QFETCH(int, timeoutMs);
    QFETCH(QString, error);
    QFETCH(QByteArray, output);
    QFETCH(Grandchildren, grandchildren);

    const std::atomic<bool> cancel{false};
    const Outcome outcome = run(script(body), {m_dir->path()}, timeoutMs, cancel, group);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.output, output);
    // Timeouts may take up to a second beyond their limit; every other row must finish within 3 s,
    // including those that leave sleepers behind.
    const qint64 bound = error == timedOut ? timeoutMs + 1000 : 3000;
    QVERIFY2(outcome.elapsedMs < bound, qPrintable(QString::number(outcome.elapsedMs) + " ms"));

    const QList<pid_t> pids = startedPids();
    // None rows start nothing, so there are no ids; every other row must have listed at least one
    // process.
    QCOMPARE(pids.isEmpty(), grandchildren == Grandchildren::None);
    if (grandchildren == Grandchildren::Gone)
        QVERIFY(standin::allEnd(pids));
    // Here the sleepers must still be running after the run; cleanup kills them afterwards.
    if (grandchildren == Grandchildren::Left) {
        for (pid_t pid : pids)
            QVERIFY(!standin::hasEnded(pid));
    }
}

void TstConverterProcess::cancelFlagStopsTheRun_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<ProcessGroup>("group");
    QTest::newRow("group made for it") << threeSleepers + "wait" << ProcessGroup::New;
    QTest::newRow("own session") << standin::ownSession() + threeSleepers + "wait"
                                 << ProcessGroup::ChildMakesOwn;
}

void TstConverterProcess::cancelFlagStopsTheRun()
{
    QFETCH(QByteArray, body);
    QFETCH(ProcessGroup, group);

    std::atomic<bool> cancel{false};
    // The flag is set from another thread after 300 ms while the run has a 30 s limit, so only
    // cancellation can end it early.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const Outcome outcome = run(script(body), {m_dir->path()}, 30000, cancel, group);
    canceller.join();
    QCOMPARE(outcome.error, cancelled);
    // The run must end within 1 s of the flag being set, far short of its limit.
    QVERIFY2(outcome.elapsedMs < 1300, qPrintable(QString::number(outcome.elapsedMs) + " ms"));
    // All three sleepers started before the cancel, and each of them must end.
    QCOMPARE(startedPids().size(), 3);
    QVERIFY(standin::allEnd(startedPids()));
}

void TstConverterProcess::cancelledBeforeStartRunsNothing()
{
    // The flag is set before the call, so the script must never run and its marker file stays
    // absent.
    const std::atomic<bool> cancel{true};
    const QString marker = m_dir->filePath(QStringLiteral("ran"));
    const Outcome outcome =
        run(script("touch \"$1/ran\""), {m_dir->path()}, 5000, cancel, ProcessGroup::New);
    QCOMPARE(outcome.error, cancelled);
    QVERIFY(!QFile::exists(marker));
}

// A FormBridge killed in the middle of a conversion leaves no converter running.
void TstConverterProcess::converterEndsWithItsCaller()
{
    // The script records its own pid, and exec keeps that pid for the sleep.
    const QString converter = script("echo $$ >> \"$1/pids\"\nexec sleep 30\n");
    QProcess runner;
    // The runner calls runConverterProcess with a 60 s limit and waits, so the converter is its
    // child.
    runner.start(QStringLiteral(CONVERTER_RUNNER), {converter, m_dir->path()});
    QVERIFY(runner.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(startedPids().size() == 1, 5000);
    ::kill(pid_t(runner.processId()), SIGKILL);
    QVERIFY(runner.waitForFinished());
    QVERIFY(standin::allEnd(startedPids()));
}

void TstConverterProcess::programThatCannotStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("permissions");
    // -1 creates nothing, 0 makes a folder, and any positive value writes content with those
    // permissions.
    const int executable = int(QFile::ReadOwner | QFile::ExeOwner);
    QTest::newRow("missing") << "missing" << QByteArray() << -1;
    QTest::newRow("not executable")
        << "plain.sh" << QByteArray("#!/bin/sh\nexit 0\n") << int(QFile::ReadOwner);
    // Marked executable, but neither a script nor a program format the system can load.
    QTest::newRow("no program format")
        << "garbage" << QByteArray("\x7f\x01garbage", 9) << executable;
    QTest::newRow("a folder") << "folder" << QByteArray() << 0;
}

void TstConverterProcess::programThatCannotStart()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, permissions);

    const QString path = m_dir->filePath(name);
    if (permissions == 0)
        QVERIFY(QDir().mkdir(path));
    if (permissions > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(file.setPermissions(QFile::Permissions(permissions)));
    }
    const std::atomic<bool> cancel{false};
    const Outcome outcome = run(path, {}, 5000, cancel, ProcessGroup::New);
    // Every way of failing to start gives the same message, and gives it quickly rather than after
    // the 5 s limit.
    QCOMPARE(outcome.error, failedToStart);
    QVERIFY(outcome.elapsedMs < 3000);
}

QTEST_GUILESS_MAIN(TstConverterProcess)
#include "tst_converterprocess.moc"
