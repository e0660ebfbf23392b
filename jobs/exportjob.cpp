#include "jobs/exportjob.h"

#include "base/error.h"
#include "base/files.h"
#include "model/lrmxwriter.h"
#include "word/wordgenerator.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent>

namespace cadre {

namespace {

// The bytes of one output file and the notes that go with it.
struct Produced
{
    QByteArray bytes;
    QStringList warnings;
    QString error;
};

bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return false;
    return !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool existsNoFollow(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

class ExportJob
{
public:
    ExportJob(const BatchOptions &options, const QByteArray &templateBytes,
              const std::atomic<bool> &cancel, const ExportProgress &progress)
        : m_options(options), m_template(templateBytes), m_cancel(cancel), m_progress(progress)
    {
    }

    JobResult run(std::vector<BatchEntry> entries)
    {
        openOutputFolder();
        const int total = int(entries.size());
        // Producing an entry's bytes does not depend on any other entry, so the next one is
        // produced on a second thread while this one is planned and committed; planning,
        // commits, statuses and progress stay in entry order.
        QFuture<Produced> next = produceAsync(entries, 0);
        for (int i = 0; i < total; ++i) {
            QFuture<Produced> current = next;
            next = produceAsync(entries, i + 1);
            exportEntry(entries.at(i), i + 1, total, current);
            // Skipped and cancelled entries leave their bytes unused; the work must still end
            // before the job does, since it runs on this object.
            current.waitForFinished();
        }
        JobResult result;
        result.records = std::move(entries);
        result.detail = m_outputDir;
        return result;
    }

private:
    void openOutputFolder()
    {
        m_outputDir = m_options.outputDir.trimmed();
        if (m_outputDir.isEmpty())
            throw Error(QStringLiteral("请选择输出文件夹"));
        if (!QDir().mkpath(m_outputDir))
            throw Error(QStringLiteral("无法创建输出文件夹"));
        m_outputDir = QDir(m_outputDir).absolutePath();
    }

    QFuture<Produced> produceAsync(const std::vector<BatchEntry> &entries, int index)
    {
        if (index >= int(entries.size()) || !isExportable(entries.at(index)) || m_cancel.load())
            return {};
        const CadreRecord record = *entries.at(index).record;
        return QtConcurrent::run([this, record] { return produce(record); });
    }

    Produced produce(const CadreRecord &record) const
    {
        Produced produced;
        try {
            produced.warnings = record.warnings;
            if (m_options.toWord == 0) {
                produced.bytes = writeLrmx(record);
            } else {
                // A 4.0 record goes into the built-in 4.0 form; the user's template is one of
                // the 3.0 form.
                const GeneratedForm form = generateWordForm(
                    record, record.extended == 1 ? QByteArray() : m_template, m_options.photoFill == 1);
                produced.bytes = form.bytes;
                produced.warnings = form.warnings;
            }
        } catch (const std::exception &error) {
            produced.error = QString::fromUtf8(error.what());
        }
        return produced;
    }

    void exportEntry(BatchEntry &entry, int done, int total, QFuture<Produced> &produced)
    {
        if (!isExportable(entry))
            return;
        if (m_cancel.load()) {
            entry.status = Cancelled;
            entry.message = QStringLiteral("用户取消，尚未导出");
            return;
        }
        try {
            if (!isSafeRelativePath(entry.relativePath))
                throw Error(QStringLiteral("输入相对路径无效"));
            const QString path = planPath(entry.relativePath);
            // An entry reached after a cancel request had nothing produced ahead.
            const Produced result = produced.isCanceled() ? produce(*entry.record) : produced.result();
            if (!result.error.isEmpty())
                throw Error(result.error);
            if (m_cancel.load()) {
                entry.status = Cancelled;
                entry.message = QStringLiteral("用户取消，尚未提交输出");
                return;
            }
            removeStaleTemporariesOnce(QFileInfo(path).absolutePath());
            writeFileAtomically(path, result.bytes);
            entry.outputPath = QFileInfo(path).absoluteFilePath();
            entry.status = result.warnings.isEmpty() ? Succeeded : NeedsReview;
            entry.message = result.warnings.join(QStringLiteral("；"));
        } catch (const std::exception &error) {
            entry.status = Failed;
            entry.message = QString::fromUtf8(error.what());
        }
        if (m_progress)
            m_progress(done, total, entry.relativePath);
    }

    // The temporaries a killed run left in a folder this job writes to, removed before the
    // first write there.
    void removeStaleTemporariesOnce(const QString &folder)
    {
        if (m_swept.contains(folder))
            return;
        m_swept.insert(folder);
        removeStaleTemporaries(folder, QLatin1String(atomicTemporaryMarker), m_started);
    }

    // The entry keeps its place in the source tree; a name taken in this batch (in any letter
    // case) or on disk gets " (2)", " (3)" … before the suffix.
    QString planPath(const QString &relativePath)
    {
        const int slash = relativePath.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QStringLiteral(".") : relativePath.left(slash);
        const QString stem = folder + QLatin1Char('/') + QFileInfo(relativePath).completeBaseName();
        const QString suffix = m_options.toWord == 0 ? QStringLiteral(".lrmx") : QStringLiteral(".docx");
        const QDir output(m_outputDir);
        QString candidate = QDir::cleanPath(output.filePath(stem + suffix));
        for (int n = 2; m_planned.contains(candidate.toCaseFolded()) || existsNoFollow(candidate); ++n)
            candidate = QDir::cleanPath(output.filePath(stem + QStringLiteral(" (%1)").arg(n) + suffix));
        m_planned.insert(candidate.toCaseFolded());
        return candidate;
    }

    const BatchOptions &m_options;
    const QByteArray m_template;
    const std::atomic<bool> &m_cancel;
    const ExportProgress &m_progress;
    QString m_outputDir;
    QSet<QString> m_planned;
    const QDateTime m_started = QDateTime::currentDateTime();
    QSet<QString> m_swept;
};

} // namespace

QString defaultOutputFolderName()
{
    return QStringLiteral("转换结果_") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz"));
}

JobResult runExportJob(std::vector<BatchEntry> entries, const BatchOptions &options,
                       const QByteArray &templateBytes, const std::atomic<bool> &cancel,
                       const ExportProgress &progress)
{
    return ExportJob(options, templateBytes, cancel, progress).run(std::move(entries));
}

} // namespace cadre
