#pragma once

#include <QStringList>

namespace cadre {

// The automation library depends on libraries of its office folder, WPS's own Qt build
// ("libQt5CoreKso.so.5") among them, and carries no search path of its own that leads there. The
// loader reads its search path (LD_LIBRARY_PATH) once, when a program starts, so the helper
// starts itself again, same process and arguments, with folders in front of that path before it
// loads the library. Returns when no restart is needed (folders empty, or this already is the
// restarted program, whose environment is then put back as described in loaderpath.cpp) or when
// the restart failed, after which loading the library fails with its usual message.
void restartWithLibraryFolders(const QStringList &folders, char *argv[]);

} // namespace cadre
