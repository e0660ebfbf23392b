#pragma once

#include "base/batchoptions.h"
#include "model/cadrerecord.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace cadre {

// Passed with every progress report of the read job; (done, total) counts what the phase does.
enum class ReadPhase { Scanning = 0, ConvertingDoc = 1, Parsing = 2 };

enum EntryStatus : int {
    Pending = 0,
    Succeeded = 1,
    NeedsReview = 2,
    Failed = 3,
    Skipped = 4, // shown and counted like Cancelled; nothing sets it today
    Cancelled = 5,
};

// "待导出" … "已取消"; empty for a value outside the table.
QString statusLabel(int status);

// One source file of the batch.
struct BatchEntry
{
    QString sourcePath;   // absolute, as found by the scan
    QString relativePath; // relative to the input folder, "/" separated
    QString outputPath;   // set by the export
    QString message;      // error text, or the record's warnings joined with "；"
    EntryStatus status = Pending;
    std::optional<CadreRecord> record;
    bool docConversionFailed = false;
};

// True for an entry the export takes: one with a record that neither failed nor was skipped.
bool isExportable(const BatchEntry &entry);

// What every background job returns.
struct JobResult
{
    std::vector<BatchEntry> records;
    QList<int> indexes;          // list positions the job worked on
    QString error;               // the failure that stopped the whole job
    QString outputPath;          // the Excel workbook written
    QString detail;              // the output folder of a batch export
    bool docConversionFailed = false;
};

} // namespace cadre
