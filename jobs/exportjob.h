#pragma once

#include "jobs/batchtypes.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace cadre {

using ExportProgress = std::function<void(int done, int total, const QString &relativePath)>;

// "转换结果_" + the local time: the result folder made inside the input folder when the user
// chose none. The read job never reads such folders back.
QString defaultOutputFolderName();

// Writes one file per entry with a record below the output folder, mirroring the source tree:
// LRMX in the Word direction, Word documents from templateBytes (empty: the built-in template)
// in the other. Names never collide, not even in letter case, and existing files are never
// replaced: " (2)", " (3)" … are added instead. Returns the entries updated, in order. Throws
// Error when the output folder is missing or cannot be made.
JobResult runExportJob(std::vector<BatchEntry> entries, const BatchOptions &options,
                       const QByteArray &templateBytes, const std::atomic<bool> &cancel,
                       const ExportProgress &progress);

} // namespace cadre
