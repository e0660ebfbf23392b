#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace cadre {

// The per-file read limit of the batch layer: 64 MiB.
constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;

// The whole content of a regular file (or a ":/" resource) of at most maxBytes bytes; throws
// Error otherwise.
QByteArray readFileLimited(const QString &path, qint64 maxBytes);

// Writes a complete new file or nothing; an existing file at path, even one that appears while
// writing, is never replaced. Throws Error. The bytes go first to a temporary file in the same
// folder, named with temporaryPrefix(atomicTemporaryMarker).
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Our temporaries are named marker + "<pid>-" + six random letters or digits, pid being the
// process that made them, so that a later run can tell its own leftovers from the user's files
// and from the temporaries of a job still running: ".corvela-" -> ".corvela-4711-".
QString temporaryPrefix(const QString &marker);
constexpr char atomicTemporaryMarker[] = ".corvela-";

// Removes from folder (not below it) the files and folders that a run killed before it could
// clean up left behind: named marker + "<pid>-XXXXXX", owned by this user, made by a process
// that no longer exists, and last modified before since. Everything else is kept, also
// symbolic links and the temporaries of live processes. Failures are ignored: a leftover that
// cannot be removed now is tried again by the next run.
void removeStaleTemporaries(const QString &folder, const QString &marker, const QDateTime &since);

// Tests only: runs hook between writing the temporary file and committing it, where another
// program could create the target.
void setBeforeCommitHookForTesting(std::function<void()> hook);

} // namespace cadre
