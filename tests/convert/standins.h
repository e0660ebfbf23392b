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

// A stand-in soffice that converts many files in one run as LibreOffice does, steered by the
// first word of each source file: "ok LABEL" converts it into a DOCX holding "converted LABEL"
// (or a copy of $STANDIN_DIR/form.docx when that exists), "slow" does the same after 0.3 s,
// "nothing" produces nothing, "crash" kills soffice, "flood" floods its output, "hang" hangs
// while loading, ignoring SIGTERM and leaving a sleeping grandchild, "hangsave" hangs while
// saving, its output half written and locked. Every run appends the base names of its files to
// $STANDIN_DIR/calls and its profile to $STANDIN_DIR/profiles; grandchildren go to
// $STANDIN_DIR/pids.
inline QByteArray batchSofficeScript()
{
    return "d=$STANDIN_DIR\n"
           "prev=; for a; do\n"
           "  [ \"$prev\" = --outdir ] && out=$a\n"
           "  case $a in -env:UserInstallation=*) echo \"${a#-env:UserInstallation=}\" >> \"$d/profiles\";; esac\n"
           "  prev=$a\n"
           "done\n"
           "names=; for a; do case $a in *.doc) names=\"$names $(basename \"$a\" .doc)\";; esac; done\n"
           "echo \"${names# }\" >> \"$d/calls\"\n"
           "for a; do\n"
           "  case $a in *.doc) ;; *) continue;; esac\n"
           "  base=$(basename \"$a\" .doc); docx=\"$out/$base.docx\"; lock=\"$out/.~lock.$base.docx#\"\n"
           "  what=; label=; read -r what label < \"$a\"\n"
           "  case $what in\n"
           "    slow) sleep 0.3;;\n"
           "    nothing) echo \"Error: source file could not be loaded\" >&2; continue;;\n"
           "    crash) kill -SEGV $$;;\n"
           "    flood) exec yes \"convert $a -> $docx\";;\n"
           "    hang) sleep 30 & echo $! >> \"$d/pids\"; trap '' TERM; while :; do sleep 1; done;;\n"
           "  esac\n"
           "  echo \"convert $a -> $docx using filter : Office Open XML Text\"\n"
           "  : > \"$lock\"\n"
           "  if [ \"$what\" = hangsave ]; then printf 'PK' > \"$docx\"; exec sleep 30; fi\n"
           "  if [ -f \"$d/form.docx\" ]; then cat \"$d/form.docx\" > \"$docx\"; else printf 'converted %s' \"$label\" > \"$docx\"; fi\n"
           "  rm -f \"$lock\"\n"
           "done\n";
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
