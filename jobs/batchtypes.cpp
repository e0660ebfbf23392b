/*
 * Display labels for entry statuses, and the test for which entries an export takes.
 */
#include "jobs/batchtypes.h"

namespace cadre {

QString statusLabel(int status)
{
    switch (status) {
    case Pending:
        return QStringLiteral("待导出");
    case Succeeded:
        return QStringLiteral("成功");
    case NeedsReview:
        return QStringLiteral("成功·请核对");
    case Failed:
        return QStringLiteral("失败");
    case Skipped:
        return QStringLiteral("已跳过");
    case Cancelled:
        return QStringLiteral("已取消");
    }
    return {};
}

bool isExportable(const BatchEntry &entry)
{
    // Pending, Succeeded, NeedsReview and Cancelled entries with a record all qualify, so an entry
    // already exported can be taken again.
    return entry.record && entry.status != Failed && entry.status != Skipped;
}

} // namespace cadre
