#include "convert/converterprocess.h"

#include "base/error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace cadre {

namespace {

const char *const cancelledText = converterCancelledText;
const char *const tooMuchOutputText = converterFloodText;
const char *const timeoutText = converterTimeoutText;

class ConverterProcess : public QProcess
{
public:
    explicit ConverterProcess(ProcessGroup group) : m_group(group), m_parent(::getpid()) {}

protected:
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
    // Should we crash or be killed, the kernel kills the converter, which would otherwise keep an
    // office program busy with nobody waiting for it. The signal comes when the thread that
    // started the converter ends, and that thread waits here until the converter has ended.
    // A parent gone before the request took effect is seen in the parent id.
    // A new session also cuts the converter off our terminal, so a Ctrl-C reaches only us and
    // we stop the converter the orderly way.
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != m_parent)
            ::_exit(127);
        if (m_group == ProcessGroup::New)
            ::setsid();
    }

private:
    ProcessGroup m_group;
    pid_t m_parent;
};

[[noreturn]] void fail(const char *message)
{
    throw Error(QString::fromUtf8(message));
}

// pid when that process, not yet reaped, leads a process group of its own; otherwise 0.
pid_t ownGroupOf(pid_t pid)
{
    if (pid <= 1 || ::getpgid(pid) != pid || pid == ::getpgrp())
        return 0;
    return pid;
}

// kill(-0) and kill(-1) would reach our own group or every process we may signal: only the id
// of another group is ever used.
void killGroup(pid_t group)
{
    if (group > 1 && group != ::getpgrp())
        ::kill(-group, SIGKILL);
}

// Waits up to one poll interval for output or the end of the process. Returning as soon as
// output arrives keeps what QProcess buffers to about one pipe's worth; a flooding child could
// otherwise pile up megabytes within the interval.
void waitBriefly(QProcess &process)
{
    QElapsedTimer slice;
    slice.start();
    if (process.waitForReadyRead(converterPollMs))
        return;
    // waitForReadyRead also returns at once when the child has closed its standard output.
    const int left = converterPollMs - int(slice.elapsed());
    if (left > 0 && process.state() != QProcess::NotRunning)
        process.waitForFinished(left);
}

// Why a running converter must be stopped now, or nullptr.
const char *stopReason(const QByteArray &output, const std::atomic<bool> &cancel,
                       const QElapsedTimer &clock, int timeoutMs)
{
    if (cancel.load())
        return cancelledText;
    if (output.size() > maxConverterOutputBytes)
        return tooMuchOutputText;
    if (clock.elapsed() > timeoutMs)
        return timeoutText;
    return nullptr;
}

[[noreturn]] void stopAndFail(QProcess &process, pid_t group, const char *reason)
{
    killGroup(group);
    process.kill();
    process.waitForFinished(converterKillWaitMs);
    fail(reason);
}

void start(ConverterProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A converter that asks a question on its input gets end of file instead of waiting for
    // the time limit; its error channel is not read, so nothing of it is kept.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (process.waitForStarted(converterStartTimeoutMs))
        return;
    process.kill();
    process.waitForFinished(converterKillWaitMs);
    fail(converterStartText);
}

QByteArray resultOf(const QProcess &process, const QByteArray &output)
{
    if (output.size() > maxConverterOutputBytes)
        fail(tooMuchOutputText);
    if (process.exitStatus() != QProcess::NormalExit)
        fail(converterCrashText);
    if (process.exitCode() == 0)
        return output;
    const QString error =
        QJsonDocument::fromJson(output).object().value(QStringLiteral("error")).toString();
    if (error.isEmpty())
        fail("DOC 转换失败，请确认文档未加密且可正常打开");
    throw Error(error);
}

} // namespace

QByteArray runConverterProcess(const QString &program, const QStringList &arguments, int timeoutMs,
                               const std::atomic<bool> &cancel, ProcessGroup group,
                               const ConverterProgress &progress)
{
    if (cancel.load())
        fail(cancelledText);
    ConverterProcess process(group);
    start(process, program, arguments);
    // processId() turns 0 once QProcess has reaped the child; the id is needed after that.
    const pid_t pid = pid_t(process.processId());
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        output += process.readAllStandardOutput();
        if (progress && progress(output))
            clock.restart();
        // The helper makes itself a group leader only once it runs, so that is asked when
        // stopping it, while QProcess has not reaped it and its id is still its own.
        if (const char *reason = stopReason(output, cancel, clock, timeoutMs))
            stopAndFail(process, ownGroupOf(pid), reason);
        waitBriefly(process);
    }
    // Whatever the converter started and left behind is still in its group. That group keeps
    // the converter's id, and the kernel hands out no id that still names a group, so this
    // reaches exactly the converter's leftovers; it also catches a helper that made its group
    // and ended between two looks. Without leftovers, or without a group, nobody is there.
    killGroup(pid);
    output += process.readAllStandardOutput();
    return resultOf(process, output);
}

} // namespace cadre
