#include "wps-helper/loaderpath.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <link.h>
#include <unistd.h>

// What can shadow what. The loader finds a library by its soname, and one already loaded is
// never looked up again. The office folder's Qt libraries carry their own sonames
// ("libQt5CoreKso.so.5", ...), so they never stand in for the system "libQt5Core.so.5" this
// program links, and the library finds its Kso Qt there without touching ours. But the folder
// may also hold libraries under the sonames this program uses: WPS ships its own, older
// "libstdc++.so.6" in some versions. With the folder first on LD_LIBRARY_PATH the loader would
// take that one for this program at start, and the program would fail to start or run on a C++
// runtime it was not built for. So every library this program has loaded whose file name also
// exists in one of the folders is pinned by its full path through LD_PRELOAD for the restart;
// the library then shares the program's copy, which is the newer one. An rpath on the program
// instead would also apply to the program's own libraries, ahead even of LD_LIBRARY_PATH, and
// would need the folders at build time.
//
// The restarted program puts LD_PRELOAD back as its caller gave it, so the office processes
// the library starts never get our pins, but keeps the office folders on LD_LIBRARY_PATH, the
// way WPS's own launcher starts its programs.

namespace cadre {

namespace {

const char *const markerVariable = "CORVELA_WPS_LIBRARY_FOLDERS";
const char *const savedPreloadVariable = "CORVELA_WPS_SAVED_PRELOAD";

int collectLoaded(dl_phdr_info *info, size_t, void *data)
{
    if (info->dlpi_name && info->dlpi_name[0] == '/')
        static_cast<QStringList *>(data)->append(QFile::decodeName(info->dlpi_name));
    return 0;
}

// The libraries this program has loaded that a library of the same file name in folders would
// replace at the next start.
QStringList shadowedLibraries(const QStringList &folders)
{
    QStringList loaded;
    dl_iterate_phdr(collectLoaded, &loaded);
    QStringList shadowed;
    for (const QString &path : qAsConst(loaded)) {
        const QString name = QFileInfo(path).fileName();
        for (const QString &folder : folders) {
            if (QFileInfo::exists(QDir(folder).filePath(name)) && !shadowed.contains(path))
                shadowed << path;
        }
    }
    return shadowed;
}

QByteArray prepended(const QStringList &front, const char *variable)
{
    QByteArray value = QFile::encodeName(front.join(QLatin1Char(':')));
    const QByteArray old = qgetenv(variable);
    if (!old.isEmpty())
        value += ':' + old;
    return value;
}

// Folders with a ':' cannot be named on the search path; they are left to fail as before.
QStringList usableFolders(const QStringList &folders)
{
    QStringList usable;
    for (const QString &folder : folders) {
        if (!folder.isEmpty() && !folder.contains(QLatin1Char(':')) && !usable.contains(folder))
            usable << folder;
    }
    return usable;
}

void restoreCallerEnvironment()
{
    if (qEnvironmentVariableIsSet(savedPreloadVariable)) {
        const QByteArray saved = qgetenv(savedPreloadVariable);
        if (saved.isEmpty())
            qunsetenv("LD_PRELOAD");
        else
            qputenv("LD_PRELOAD", saved);
        qunsetenv(savedPreloadVariable);
    }
    qunsetenv(markerVariable);
}

} // namespace

void restartWithLibraryFolders(const QStringList &folders, char *argv[])
{
    if (qEnvironmentVariableIsSet(markerVariable)) {
        restoreCallerEnvironment();
        return;
    }
    const QStringList usable = usableFolders(folders);
    if (usable.isEmpty())
        return;
    const QStringList pinned = shadowedLibraries(usable);
    if (!pinned.isEmpty()) {
        qputenv(savedPreloadVariable, qgetenv("LD_PRELOAD"));
        qputenv("LD_PRELOAD", prepended(pinned, "LD_PRELOAD"));
    }
    const QByteArray searchPath = qgetenv("LD_LIBRARY_PATH");
    const bool searchPathSet = qEnvironmentVariableIsSet("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH", prepended(usable, "LD_LIBRARY_PATH"));
    qputenv(markerVariable, QFile::encodeName(usable.join(QLatin1Char(':'))));
    execv("/proc/self/exe", argv);
    restoreCallerEnvironment();
    if (searchPathSet)
        qputenv("LD_LIBRARY_PATH", searchPath);
    else
        qunsetenv("LD_LIBRARY_PATH");
}

} // namespace cadre
