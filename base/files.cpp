#include "base/files.h"

#include "base/error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace cadre {

namespace {

// Closes a descriptor on every exit path.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool reset()
    {
        const bool ok = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

QByteArray encodedPath(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads until end of file, or until more than maxBytes arrived. -1 on a read error.
qint64 readUpTo(int fd, QByteArray &out, qint64 expected, qint64 maxBytes)
{
    const qint64 limit = maxBytes + 1;
    out.resize(int(qMin(limit, qMax<qint64>(expected + 1, 4096))));
    qint64 total = 0;
    while (total < limit) {
        if (total == out.size())
            out.resize(int(qMin(limit, qint64(out.size()) * 2)));
        const ssize_t n = ::read(fd, out.data() + total, size_t(out.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += n;
    }
    out.resize(int(total));
    return total;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Without this, writing past the file-size limit (ulimit -f) kills the whole program instead of
// failing the one write.
void ignoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

// The permissions a newly created file would get (0666 less the umask); mkstemp gives 0600,
// which would hide the output from the user's other programs.
mode_t newFileMode()
{
    static const mode_t mode = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(0666 & ~mask);
                }
            }
        }
        return mode_t(0644);
    }();
    return mode;
}

bool existsNoFollow(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

// Gives the temporary file the target name without ever replacing what is there; on success the
// temporary name is gone. Where the
// file system has no no-replace rename (vfat, some network mounts), a hard link does the same;
// where that is missing too, the bytes are written to an exclusively created file.
bool commitNoReplace(const QByteArray &temp, const QByteArray &target, const QByteArray &bytes)
{
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(temp.constData(), target.constData()) == 0) {
        ::unlink(temp.constData());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    Fd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode()));
    if (out.get() < 0)
        return false;
    if (writeAll(out.get(), bytes) && out.reset()) {
        ::unlink(temp.constData());
        return true;
    }
    ::unlink(target.constData());
    return false;
}

std::function<void()> &beforeCommitHook()
{
    static std::function<void()> hook;
    return hook;
}

// Resources compiled into the program are no files the system can open; they are read through
// Qt under the same limit.
QByteArray readResourceLimited(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件：") + file.errorString());
    if (file.size() > maxBytes)
        throw Error(QStringLiteral("文件超过允许大小"));
    return file.readAll();
}

// Whether a process with this id exists; one of another user counts (EPERM), since its
// temporaries are not ours to judge.
bool processExists(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

qint64 modifiedMsecs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

} // namespace

void setBeforeCommitHookForTesting(std::function<void()> hook)
{
    beforeCommitHook() = std::move(hook);
}

QByteArray readFileLimited(const QString &path, qint64 maxBytes)
{
    if (path.startsWith(QLatin1String(":/")))
        return readResourceLimited(path, maxBytes);
    // Non-blocking open: a FIFO named like a document must fail, not hang the batch.
    Fd fd(::open(encodedPath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        throw Error(QStringLiteral("无法读取文件：") + qt_error_string(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw Error(QStringLiteral("无法读取文件：") + qt_error_string(errno));
    if (S_ISDIR(st.st_mode))
        throw Error(QStringLiteral("无法读取文件：") + qt_error_string(EISDIR));
    if (!S_ISREG(st.st_mode))
        throw Error(QStringLiteral("无法读取文件：不是普通文件"));
    if (st.st_size > maxBytes)
        throw Error(QStringLiteral("文件超过允许大小"));
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

    QByteArray bytes;
    const qint64 total = readUpTo(fd.get(), bytes, st.st_size, maxBytes);
    if (total < 0 || total > maxBytes)
        throw Error(QStringLiteral("读取文件失败或大小超限"));
    return bytes;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    ignoreFileSizeSignal();
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("无法创建输出目录"));
    const QByteArray target = encodedPath(info.absoluteFilePath());
    if (existsNoFollow(target))
        throw Error(QStringLiteral("输出文件已存在，已阻止覆盖"));

    QByteArray temp = encodedPath(folder + QLatin1Char('/') +
                                  temporaryPrefix(QLatin1String(atomicTemporaryMarker)) +
                                  QStringLiteral("XXXXXX"));
    Fd fd(::mkstemp(temp.data()));
    if (fd.get() < 0)
        throw Error(QStringLiteral("输出写入失败，请检查磁盘空间和权限"));
    bool committed = false;
    struct RemoveTemp {
        const QByteArray &name;
        const bool &committed;
        ~RemoveTemp()
        {
            if (!committed)
                ::unlink(name.constData());
        }
    } removeTemp{temp, committed};

    const bool written = ::fchmod(fd.get(), newFileMode()) == 0 && writeAll(fd.get(), bytes);
    if (!fd.reset() || !written)
        throw Error(QStringLiteral("输出写入失败，请检查磁盘空间和权限"));
    if (beforeCommitHook())
        beforeCommitHook()();
    if (!commitNoReplace(temp, target, bytes))
        throw Error(QStringLiteral("无法提交输出文件；目标可能已存在或没有写入权限"));
    committed = true;
}

QString temporaryPrefix(const QString &marker)
{
    return marker + QString::number(::getpid()) + QLatin1Char('-');
}

void removeStaleTemporaries(const QString &folder, const QString &marker, const QDateTime &since)
{
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(marker) +
                                  QStringLiteral("([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    QDirIterator it(folder,
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QRegularExpressionMatch match = name.match(it.fileName());
        struct stat st;
        if (!match.hasMatch() || ::lstat(encodedPath(path).constData(), &st) != 0)
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        const bool stale = st.st_uid == ::geteuid() && pid != ::getpid() &&
                           modifiedMsecs(st) < since.toMSecsSinceEpoch() && !processExists(pid);
        if (!stale)
            continue;
        if (S_ISREG(st.st_mode))
            ::unlink(encodedPath(path).constData());
        else if (S_ISDIR(st.st_mode))
            QDir(path).removeRecursively();
    }
}

} // namespace cadre
