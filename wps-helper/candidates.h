#pragma once

#include <QStringList>

namespace cadre {

// The folders where WPS Office keeps its automation library, in search order and without
// duplicates: the real folder of the "wps" found on the search path first, then the folders of
// the known installation layouts.
QStringList candidateOfficeFolders();

// The automation libraries present in those folders, in the order they are tried:
// "librpcwpsapi_wpsqt.so", "librpcwpsapi_sysqt5.so", then "librpcwpsapi.so" in each folder.
QStringList candidateLibraries();

// Whether a WPS installation is visible: "wps" on the search path or an executable "wps" in a
// candidate folder.
bool wpsInstalled();

// The WPS launcher beside a library, or empty when there is no executable one.
QString wpsBesideLibrary(const QString &libraryPath);

} // namespace cadre
