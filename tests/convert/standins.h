#pragma once

// Stand-in converters for tests: small shell scripts in a temporary folder, and ways to see
// whether the processes they started are still there.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace standin {

// Writes an executable /bin/sh script with body to path and returns path. The script finds the
// system's tools even when a test has narrowed the search path.
inline QString writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\nPATH=/usr/local/bin:/usr/bin:/bin\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A first line that puts the script into a session of its own the way the helper program
// does: by calling setsid itself, keeping its process id.
inline QByteArray ownSession()
{
    return "if [ -z \"$STANDIN_OWN_SESSION\" ]; then\n"
           "  export STANDIN_OWN_SESSION=1; exec setsid \"$0\" \"$@\"\n"
           "fi\n";
}

// The process ids a script wrote to path, one a line ("echo $! >> pids").
inline QList<pid_t> pidsIn(const QString &path)
{
    QList<pid_t> pids;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            pids << pid_t(line.trimmed().toLongLong());
    }
    return pids;
}

// Whether pid has ended: gone, or a zombie waiting for whoever adopted it to collect it.
inline bool hasEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return true;
    const char state = text.at(close + 2);
    return state == 'Z' || state == 'X';
}

// Whether every process of pids ends within waitMs; a killed process takes a moment to go.
inline bool allEnd(const QList<pid_t> &pids, int waitMs = 2000)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        bool ended = true;
        for (pid_t pid : pids)
            ended = ended && hasEnded(pid);
        if (ended || deadline.hasExpired())
            return ended;
        QThread::msleep(20);
    }
}

// Kills what a failed test left running of the processes it started.
inline void killLeftovers(const QList<pid_t> &pids)
{
    for (pid_t pid : pids) {
        if (pid > 1 && !hasEnded(pid))
            ::kill(pid, SIGKILL);
    }
}

} // namespace standin
