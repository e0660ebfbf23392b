#pragma once

#include "convert/docconverter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

namespace cadre {

// How many soffice runs may convert at once, each with a profile of its own: on two cores two
// convert a folder of .doc forms nearly twice as fast as one (bench_docbatch).
constexpr int libreOfficeParallelRuns = 2;

// The soffice command line that converts sources (absolute paths) to .docx files named after
// them in outDir, with the profile in profileFolder.
QStringList libreOfficeArguments(const QString &profileFolder, const QString &outDir,
                                 const QStringList &sources);

// Converts tasks with as few soffice runs as the files allow, as DocConvertMany promises: one
// run takes every file, with the profile workFolder/profile that the next call reuses. Each file
// gets the time limit timeoutMs from the end of the one before. A run that must be stopped or
// that dies keeps the files finished until then; the file it was saving when its time ran out
// fails with the time-out text; any other file without a result is converted again on its own,
// which gives it exactly the result and message of a conversion of that file alone, and the
// files behind it go on together in a new run.
void convertManyWithLibreOffice(const QString &soffice, int timeoutMs,
                                const std::vector<DocTask> &tasks, const QString &workFolder,
                                const std::atomic<bool> &cancel, const DocTaskSettled &settled);

} // namespace cadre
