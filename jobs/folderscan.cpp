/*
 * Lists the wanted files below an input folder. Scanner walks depth first from a descriptor on the
 * root, opening each subfolder relative to its parent's descriptor. It collects every match or
 * unreadable item in m_found until cancel is set or the file limit throws, and a branch stops at
 * the depth bound. The result folder to leave out is worked out once in the constructor, as a path
 * relative to the root, and each visited item is compared against it.
 */
#include "jobs/folderscan.h"

#include "base/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadre {

namespace {

// Deeper than any real folder tree; it bounds the recursion on a hostile one.
constexpr int maxDepth = 128;

bool skippedName(const QString &name)
{
    // Applied to files and folders alike, so a file named like a result folder is skipped too.
    return name.startsWith(QStringLiteral("转换结果_")) ||
           name.contains(QStringLiteral("doc格式转docx临时目录")) ||
           name.startsWith(QLatin1String("~$"));
}

QString suffixOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Takes the text after the last dot, lower-cased: "Form.DOCX" gives "docx", "a.b.lrmx" gives
    // "lrmx", and a name without a dot gives empty.
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Walks the tree through directory descriptors opened without following links, so a folder
// swapped for a link while scanning is not entered either.
class Scanner
{
public:
    Scanner(const ScanOptions &options, const std::atomic<bool> &cancel)
        : m_options(options), m_cancel(cancel)
    {
        m_root = QDir(options.inputDir).absolutePath();
        const QString canonicalInput = QFileInfo(m_root).canonicalFilePath();
        // Input /in with output /in/out/res gives m_excludedRelative "out/res". An output equal to
        // the input, outside it or not existing leaves it empty, and no visited relative path is
        // empty, so then nothing is excluded.
        const QString canonicalOutput = options.excludedDir.isEmpty()
                                            ? QString()
                                            : QFileInfo(options.excludedDir).canonicalFilePath();
        // The walk does not follow links, so below the canonical input every path is canonical.
        if (!canonicalOutput.isEmpty() && canonicalOutput != canonicalInput &&
            canonicalOutput.startsWith(canonicalInput + QLatin1Char('/')))
            m_excludedRelative = canonicalOutput.mid(canonicalInput.size() + 1);
    }

    std::vector<ScannedFile> run()
    {
        // A failed open passes -1, which Folder turns into a null dir, so one check covers both
        // open and fdopendir failing.
        Folder root(::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.dir)
            throw Error(QStringLiteral("输入文件夹不存在或不可读取"));
        walk(root, QString(), 0);
        return std::move(m_found);
    }

private:
    // An open folder, closed on every exit path (the file limit throws from deep inside).
    struct Folder
    {
        explicit Folder(int fd) : dir(fd < 0 ? nullptr : ::fdopendir(fd))
        {
            if (fd >= 0 && !dir)
                ::close(fd);
        }
        ~Folder()
        {
            if (dir)
                ::closedir(dir);
        }
        Folder(const Folder &) = delete;
        Folder &operator=(const Folder &) = delete;
        DIR *dir;
    };

    void walk(Folder &folder, const QString &relativeFolder, int depth)
    {
        const int dirFd = ::dirfd(folder.dir);
        while (!m_cancel.load()) {
            const dirent *item = ::readdir(folder.dir);
            if (!item)
                break;
            const QByteArray rawName(item->d_name);
            if (rawName == "." || rawName == "..")
                continue;
            visit(dirFd, rawName, relativeFolder, depth);
        }
    }

    void visit(int dirFd, const QByteArray &rawName, const QString &relativeFolder, int depth)
    {
        const QString name = QFile::decodeName(rawName);
        const QString relative =
            relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name;
        if (skippedName(name) || relative == m_excludedRelative)
            return;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW reports a link as a link, which is neither a folder nor a regular
        // file, so links fall through both branches below.
        if (::fstatat(dirFd, rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return; // gone since it was listed
        if (S_ISDIR(st.st_mode)) {
            enterFolder(dirFd, rawName, relative, depth);
        } else if (S_ISREG(st.st_mode) && m_options.suffixes.contains(suffixOf(name))) {
            // A name that does not survive decoding and re-encoding byte for byte could not be
            // opened again by its decoded path, so it is listed with an error instead.
            const bool decodable = QFile::encodeName(name) == rawName;
            add(relative, decodable ? QString()
                                    : QStringLiteral("文件名含有无法识别的字符，无法读取；请重命名后重试"));
        }
    }

    void enterFolder(int dirFd, const QByteArray &rawName, const QString &relative, int depth)
    {
        // The root is depth 0, so a folder that would sit at depth 128 is listed with an error
        // instead of being entered.
        if (depth + 1 >= maxDepth) {
            add(relative, QStringLiteral("无法读取文件夹：文件夹层级过深"));
            return;
        }
        // O_NOFOLLOW makes the open fail on a folder replaced by a link after fstatat saw it.
        Folder folder(::openat(dirFd, rawName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.dir) {
            add(relative, QStringLiteral("无法读取文件夹：") + qt_error_string(errno));
            return;
        }
        walk(folder, relative, depth + 1);
    }

    void add(const QString &relative, const QString &error)
    {
        m_found.push_back({m_root + QLatin1Char('/') + relative, relative, error});
        // The entry past maxFiles is pushed before the throw, and the exception unwinds through
        // every open Folder, closing each descriptor.
        if (int(m_found.size()) > m_options.maxFiles)
            throw Error(QStringLiteral("一次最多处理 10000 份文件，请分批选择目录"));
    }

    const ScanOptions &m_options;
    const std::atomic<bool> &m_cancel;
    QString m_root;
    QString m_excludedRelative;
    std::vector<ScannedFile> m_found;
};

} // namespace

std::vector<ScannedFile> scanFolder(const ScanOptions &options, const std::atomic<bool> &cancel)
{
    return Scanner(options, cancel).run();
}

} // namespace cadre
