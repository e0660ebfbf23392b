#pragma once

#include "jobs/batchtypes.h"
#include "jobs/exportjob.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <vector>

namespace cadre {

// The steps of a batch that the window and the command line both take, so that the two never
// disagree on what is exported, where the results go back and how a list is counted.

// A list counted by status: success (exported, with or without notes), failed, skipped
// (skipped or cancelled) and pending (read, not exported).
struct BatchCounts
{
    int success = 0;
    int failed = 0;
    int skipped = 0;
    int pending = 0;
};

BatchCounts countEntries(const std::vector<BatchEntry> &entries);

// Exported: Succeeded or NeedsReview.
bool isExported(const BatchEntry &entry);

// The positions of candidates (any order, duplicates and positions outside the list ignored)
// whose entries the export takes, ascending: {4, 1, 1, 9} over five exportable entries ->
// {1, 4}.
QList<int> exportableIndexes(const std::vector<BatchEntry> &entries, const QList<int> &candidates);
// Every exportable position of the list, ascending.
QList<int> exportableIndexes(const std::vector<BatchEntry> &entries);

// True when a Word export of the entries at indexes fills the 3.0 template: some of them is a
// 3.0 form (4.0 forms always take the built-in 4.0 template).
bool needsVersion3Template(const std::vector<BatchEntry> &entries, const QList<int> &indexes);

// How many entries at indexes are exported.
int exportedCount(const std::vector<BatchEntry> &entries, const QList<int> &indexes);

// Exports the entries of list at indexes (see runExportJob) and writes each updated entry back
// at its position. Returns the whole list in records, indexes as given and the output folder in
// detail. Throws Error as runExportJob does.
JobResult runBatchExport(std::vector<BatchEntry> list, const QList<int> &indexes,
                         const BatchOptions &options, const QByteArray &templateBytes,
                         const std::atomic<bool> &cancel, const ExportProgress &progress);

} // namespace cadre
