/*
 * Turns a batch's entry list into a JSON processing report and saves it in the data folder.
 * buildProcessingReport puts each entry into exactly one of three counts and lists its paths,
 * status label and message. writeProcessingReport builds a timestamped name under reports/ and
 * passes the bytes to writeFileAtomically.
 */
#include "jobs/report.h"

#include "base/error.h"
#include "base/files.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cadre {

QByteArray buildProcessingReport(const std::vector<BatchEntry> &entries)
{
    // Every entry adds to exactly one of these counts, so success + failed + other always equals
    // total. Example: Succeeded, NeedsReview, Failed and one entry of any other status give total
    // 4, success 2, failed 1, other 1.
    int success = 0;
    int failed = 0;
    int other = 0;
    QJsonArray files;
    for (const BatchEntry &entry : entries) {
        // An entry that needs review counts as a success, not as a separate group.
        if (entry.status == Succeeded || entry.status == NeedsReview)
            ++success;
        else if (entry.status == Failed)
            ++failed;
        else
            ++other;
        files.append(QJsonObject{{QStringLiteral("source"), entry.sourcePath},
                                 {QStringLiteral("output"), entry.outputPath},
                                 {QStringLiteral("status"), statusLabel(entry.status)},
                                 {QStringLiteral("message"), entry.message}});
    }
    const QJsonObject report{{QStringLiteral("total"), int(entries.size())},
                             {QStringLiteral("success"), success},
                             {QStringLiteral("failed"), failed},
                             {QStringLiteral("other"), other},
                             {QStringLiteral("files"), files}};
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

QString writeProcessingReport(const std::vector<BatchEntry> &entries, const QString &dataFolder)
{
    // Throws before any path is formed, because QDir of an empty string would resolve the report
    // against the current directory.
    if (dataFolder.isEmpty())
        throw Error(QStringLiteral("无法确定本机数据目录"));
    // Milliseconds in the name keep two reports of one second apart.
    const QString path = QDir(dataFolder).filePath(
        QStringLiteral("reports/处理报告_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
        QStringLiteral(".json"));
    // The path is returned only after the write has returned; anything this call throws reaches
    // the caller unchanged.
    writeFileAtomically(path, buildProcessingReport(entries));
    return path;
}

} // namespace cadre
