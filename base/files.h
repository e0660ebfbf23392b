#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace cadre {

// The per-file read limit of the batch layer: 64 MiB.
constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;

// The whole content of a regular file (or a ":/" resource) of at most maxBytes bytes; throws
// Error otherwise.
QByteArray readFileLimited(const QString &path, qint64 maxBytes);

// Writes a complete new file or nothing; an existing file at path, even one that appears while
// writing, is never replaced. Throws Error.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Tests only: runs hook between writing the temporary file and committing it, where another
// program could create the target.
void setBeforeCommitHookForTesting(std::function<void()> hook);

} // namespace cadre
