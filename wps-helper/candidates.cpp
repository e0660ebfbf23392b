/*
 * Finds WPS Office on disk. The folders come first from the real location of "wps" on the search
 * path, then from fixed installation layouts, with duplicates dropped. The libraries are the files
 * of three names that exist in those folders, checked in that order. wpsInstalled and
 * wpsBesideLibrary look for an executable "wps" on the path, in the folders, or next to a chosen
 * library.
 */
#include "wps-helper/candidates.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace cadre {

namespace {

QString wpsOnSearchPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("wps"));
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QStringList candidateOfficeFolders()
{
    QStringList folders;
    const QString launcher = wpsOnSearchPath();
    if (!launcher.isEmpty()) {
        // canonicalPath follows symbolic links, so a linked /usr/bin/wps leads to the office
        // folder; it is empty when the path can't be resolved.
        const QString folder = QFileInfo(launcher).canonicalPath();
        if (!folder.isEmpty())
            folders << folder;
    }
    for (const char *folder :
         {"/opt/kingsoft/wps-office/office6", "/usr/lib/office6",
          "/opt/apps/cn.wps.wps-office/files/kingsoft/wps-office/office6",
          "/opt/apps/cn.wps.wps-office-pro/files/kingsoft/wps-office/office6"}) {
        const QString path = QString::fromLatin1(folder);
        // A layout folder that equals the launcher's folder is skipped, so its libraries are not
        // listed twice.
        if (!folders.contains(path))
            folders << path;
    }
    return folders;
}

QStringList candidateLibraries()
{
    QStringList libraries;
    // WPS 12 ships the library built against its own Qt ("_wpsqt"), WPS 11 one built against
    // the system's Qt 5 ("_sysqt5"); the plain name is kept for installations that have it.
    for (const QString &folder : candidateOfficeFolders()) {
        for (const char *name :
             {"/librpcwpsapi_wpsqt.so", "/librpcwpsapi_sysqt5.so", "/librpcwpsapi.so"}) {
            const QString path = folder + QLatin1String(name);
            // Only existing regular files are listed; absent names are skipped without error.
            if (QFileInfo(path).isFile())
                libraries << path;
        }
    }
    return libraries;
}

bool wpsInstalled()
{
    if (!wpsOnSearchPath().isEmpty())
        return true;
    for (const QString &folder : candidateOfficeFolders()) {
        if (isExecutableFile(folder + QLatin1String("/wps")))
            return true;
    }
    return false;
}

QString wpsBesideLibrary(const QString &libraryPath)
{
    const QString path = QFileInfo(libraryPath).absolutePath() + QLatin1String("/wps");
    return isExecutableFile(path) ? path : QString();
}

} // namespace cadre
