#pragma once

#include "jobs/batchtypes.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace cadre {

// The processing report of a batch list as indented JSON: counts ("total", "success",
// "failed", "other") and one {"source", "output", "status", "message"} per entry.
QByteArray buildProcessingReport(const std::vector<BatchEntry> &entries);

// Writes the report to dataFolder/reports/处理报告_<yyyyMMdd_HHmmss_zzz>.json, never replacing
// a file, and returns its path. An empty dataFolder means the user's data folder could not be
// determined. Throws Error.
QString writeProcessingReport(const std::vector<BatchEntry> &entries, const QString &dataFolder);

} // namespace cadre
