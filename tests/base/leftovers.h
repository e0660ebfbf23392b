#pragma once

// What the tests of the stale-temporary cleanup need to fake a killed run's leftovers: an old
// modification time, and process ids of a process that has ended and of one still running.

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QString>

#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace leftovertest {

// Sets the modification time of path, not following a symbolic link; false on failure.
inline bool setModified(const QString &path, const QDateTime &time)
{
    const time_t seconds = time_t(time.toMSecsSinceEpoch() / 1000);
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    return ::lutimes(QFile::encodeName(path).constData(), times) == 0;
}

// A process id that was in use and is not any more: a child that has ended and been reaped.
inline QString endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return QString::number(child);
}

// A process that runs until the object goes, standing in for another job.
class RunningProcess
{
public:
    RunningProcess() { m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")}); }
    ~RunningProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool started() { return m_process.waitForStarted(); }
    QString id() const { return QString::number(m_process.processId()); }

private:
    QProcess m_process;
};

} // namespace leftovertest
