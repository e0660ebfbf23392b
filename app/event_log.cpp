/*
 * Appends JSON-lines event records to a per-day file under dataFolder/logs, with one mutex
 * serialising every call. initEventLog has to run first, because logEvent returns false while the
 * folder is still unset. Each record keeps only keys from a fixed set. Before each write, a day
 * file that has reached 2 MiB becomes its "-previous" copy. The line is then appended with plain
 * POSIX calls. Day files past the retention window are deleted only during init.
 */
#include "app/event_log.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadre {

namespace {

constexpr qint64 rotateAtBytes = 2 * 1024 * 1024;
constexpr int keepDays = 6;

// Both exist before main runs, so the first log call from any thread finds them.
QMutex logMutex;
QString logFolder;

const QSet<QString> &allowedKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("phase"),    QStringLiteral("direction"), QStringLiteral("total"),
        QStringLiteral("success"),  QStringLiteral("failed"),    QStringLiteral("skipped"),
        QStringLiteral("selected"), QStringLiteral("reason"),    QStringLiteral("index"),
        QStringLiteral("extension"), QStringLiteral("elapsedMs"),
    };
    return keys;
}

QString dayFileName(const QDate &day, const char *suffix)
{
    return QStringLiteral("client-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1String(suffix);
}

void removeExpired(QDir folder)
{
    // Only files dated before today minus six days are deleted, so today and the six days before
    // it survive.
    const QDate oldest = QDate::currentDate().addDays(-keepDays);
    const QStringList names =
        folder.entryList({QStringLiteral("client-*.jsonl")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // The 7 characters skipped are "client-", and the next 10 are the date. "-previous" files
        // match the glob and parse to the same date, so they expire with their day. Names that do
        // not parse give an invalid date and are kept.
        const QDate day = QDate::fromString(name.mid(7, 10), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid() && day < oldest)
            folder.remove(name);
    }
}

void rotateIfFull(QDir folder, const QDate &today)
{
    const QString dayFile = dayFileName(today, ".jsonl");
    struct stat st;
    // A failed stat, such as when today's file does not exist yet, skips rotation. Because the
    // size is checked before the append, a file can pass 2 MiB by one line.
    if (::stat(QFile::encodeName(folder.filePath(dayFile)).constData(), &st) != 0 ||
        st.st_size < rotateAtBytes)
        return;
    const QString previous = dayFileName(today, "-previous.jsonl");
    // Only one rotated copy is kept per day, so an earlier "-previous" file is overwritten.
    folder.remove(previous);
    folder.rename(dayFile, previous);
}

bool appendLine(const QString &path, const QByteArray &line)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // O_APPEND puts the line at the end even if another program appends too.
    qint64 done = 0;
    bool ok = true;
    while (ok && done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        // A write interrupted by a signal is retried. A zero-byte write counts as failure, which
        // keeps the loop from spinning.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += qMax<ssize_t>(n, 0);
    }
    // Close is checked as well, since some write errors only surface there.
    return ::close(fd) == 0 && ok;
}

} // namespace

void initEventLog(const QString &dataFolder)
{
    QMutexLocker lock(&logMutex);
    logFolder = QDir(dataFolder).filePath(QStringLiteral("logs"));
    QDir folder(logFolder);
    if (!folder.mkpath(QStringLiteral(".")))
        return;
    removeExpired(folder);
}

bool logEvent(const QString &name, const QJsonObject &fields)
{
    QMutexLocker lock(&logMutex);
    if (logFolder.isEmpty())
        return false;

    QJsonObject record;
    record.insert(QStringLiteral("time"),
                  QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    record.insert(QStringLiteral("event"), name);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (allowedKeys().contains(it.key()))
            record.insert(it.key(), it.value());
    }

    const QDir folder(logFolder);
    // The file name uses the local date, while the "time" field is UTC.
    const QDate today = QDate::currentDate();
    rotateIfFull(folder, today);
    return appendLine(folder.filePath(dayFileName(today, ".jsonl")),
                      QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace cadre
