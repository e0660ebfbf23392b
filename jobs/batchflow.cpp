/*
 * Shared batch steps over a list of BatchEntry: counting entries by status, choosing which
 * positions an export takes, and running the export job on just those positions. runBatchExport
 * copies the chosen entries out and hands them to runExportJob. It then writes each returned entry
 * back according to its order in indexes, so the caller's positions stay valid. Counting and
 * isExported look only at status, while exportability also needs a record.
 */
#include "jobs/batchflow.h"

#include <algorithm>

namespace cadre {

BatchCounts countEntries(const std::vector<BatchEntry> &entries)
{
    // Each status lands in exactly one field: {Succeeded, NeedsReview, Cancelled, Pending} gives
    // success 2, skipped 1, pending 1 and failed 0.
    BatchCounts counts;
    for (const BatchEntry &entry : entries) {
        switch (entry.status) {
        case Succeeded:
        case NeedsReview:
            ++counts.success;
            break;
        case Failed:
            ++counts.failed;
            break;
        case Skipped:
        case Cancelled:
            ++counts.skipped;
            break;
        case Pending:
            ++counts.pending;
            break;
        }
    }
    return counts;
}

bool isExported(const BatchEntry &entry)
{
    return entry.status == Succeeded || entry.status == NeedsReview;
}

QList<int> exportableIndexes(const std::vector<BatchEntry> &entries, const QList<int> &candidates)
{
    QList<int> indexes;
    for (int index : candidates) {
        if (index >= 0 && index < int(entries.size()) && isExportable(entries[size_t(index)]))
            indexes.append(index);
    }
    // The sort must come before std::unique, which drops only adjacent repeats.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

QList<int> exportableIndexes(const std::vector<BatchEntry> &entries)
{
    QList<int> all;
    all.reserve(int(entries.size()));
    for (int i = 0; i < int(entries.size()); ++i)
        all.append(i);
    return exportableIndexes(entries, all);
}

bool needsVersion3Template(const std::vector<BatchEntry> &entries, const QList<int> &indexes)
{
    return std::any_of(indexes.begin(), indexes.end(), [&entries](int index) {
        const BatchEntry &entry = entries.at(size_t(index));
        // An entry without a record never calls for the 3.0 template. The export passes the user's
        // template for any record whose extended is not 1.
        return entry.record && entry.record->extended == 0;
    });
}

int exportedCount(const std::vector<BatchEntry> &entries, const QList<int> &indexes)
{
    return int(std::count_if(indexes.begin(), indexes.end(), [&entries](int index) {
        return index >= 0 && index < int(entries.size()) && isExported(entries[size_t(index)]);
    }));
}

JobResult runBatchExport(std::vector<BatchEntry> list, const QList<int> &indexes,
                         const BatchOptions &options, const QByteArray &templateBytes,
                         const std::atomic<bool> &cancel, const ExportProgress &progress)
{
    std::vector<BatchEntry> selected;
    selected.reserve(size_t(indexes.size()));
    // Every index must lie inside list, because at() throws std::out_of_range otherwise, before
    // the job starts.
    for (int index : indexes)
        selected.push_back(list.at(size_t(index)));
    JobResult exported = runExportJob(std::move(selected), options, templateBytes, cancel, progress);
    // The job returns its entries in the order it was given them.
    for (int k = 0; k < indexes.size() && k < int(exported.records.size()); ++k)
        list.at(size_t(indexes.at(k))) = std::move(exported.records.at(size_t(k)));
    // The result carries the whole list, not only the exported part, so a caller can replace its
    // list with records directly.
    JobResult result;
    result.records = std::move(list);
    result.indexes = indexes;
    result.detail = options.outputDir;
    return result;
}

} // namespace cadre
