#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace cadre {

// One file found by the scan, or one the scan could not take: a folder it could not open or a
// name it could not decode. Such files are kept, with the reason, so nothing is lost silently.
struct ScannedFile
{
    QString path;         // absolute
    QString relativePath; // below the input folder, "/" separated
    QString error;        // empty for a readable file
};

struct ScanOptions
{
    QString inputDir;
    QString excludedDir;   // a result folder inside the input folder, never read back
    QStringList suffixes;  // lower case, without the dot
    int maxFiles = 10000;
};

// The regular files below inputDir whose suffix is one of the wanted ones, in no particular
// order. Symbolic links are neither followed nor listed; folders whose names start with
// "转换结果_" or hold "doc格式转docx临时目录", and office lock files "~$…", are skipped. Stops
// early, keeping what it found, when cancel is set. Throws Error for an unreadable input
// folder and for more than maxFiles files.
std::vector<ScannedFile> scanFolder(const ScanOptions &options, const std::atomic<bool> &cancel);

} // namespace cadre
