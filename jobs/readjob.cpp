#include "jobs/readjob.h"

#include "base/error.h"
#include "base/files.h"
#include "convert/converterresolver.h"
#include "jobs/folderscan.h"
#include "model/lrmxreader.h"
#include "model/lrmxwriter.h"
#include "word/wordreader.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace cadre {

namespace {

// What one batch may hold in memory at a time: converted documents, and parsed records
// measured by their LRMX form.
constexpr qint64 convertedBudget = 256LL * 1024 * 1024;
constexpr qint64 recordBudget = 256LL * 1024 * 1024;

// A file parsed into a record, with the size of its LRMX form; or the failure's text.
struct Parsed
{
    std::optional<CadreRecord> record;
    qint64 lrmxSize = 0;
    QString error;
};

bool isDoc(const QString &path)
{
    return path.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive);
}

// A converted document must be a plain, non-empty file within the read limit.
qint64 convertedSize(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size <= 0 || st.st_size > maxFileBytes)
        throw Error(QStringLiteral("DOC 转换结果缺失、无效或超过允许大小"));
    return st.st_size;
}

class ReadJob
{
public:
    ReadJob(const BatchOptions &options, const std::atomic<bool> &cancel, const ReadProgress &progress)
        : m_options(options), m_cancel(cancel), m_progress(progress)
    {
    }

    JobResult run()
    {
        report(ReadPhase::Scanning, 0, 0);
        const std::vector<ScannedFile> files = scan();
        const int docCount = int(std::count_if(files.begin(), files.end(),
                                               [](const ScannedFile &f) { return isDoc(f.path); }));
        resolveConverter(docCount);
        createTemporaryFolder(docCount);

        JobResult result;
        for (int i = 0; i < int(files.size()); ++i)
            result.records.push_back(prepare(files.at(i), i, docCount));
        const int total = int(result.records.size());
        report(ReadPhase::Parsing, 0, total);
        parseAll(result.records);
        return result;
    }

private:
    void report(ReadPhase phase, int done, int total) const
    {
        if (m_progress)
            m_progress(phase, done, total);
    }

    bool cancelled() const { return m_cancel.load(); }

    std::vector<ScannedFile> scan() const
    {
        ScanOptions scan;
        scan.inputDir = m_options.inputDir;
        scan.excludedDir = m_options.outputDir;
        scan.suffixes = m_options.toWord == 0 ? QStringList{QStringLiteral("doc"), QStringLiteral("docx")}
                                              : QStringList{QStringLiteral("lrmx")};
        std::vector<ScannedFile> files = scanFolder(scan, m_cancel);
        std::sort(files.begin(), files.end(),
                  [](const ScannedFile &a, const ScannedFile &b) { return a.path < b.path; });
        return files;
    }

    void resolveConverter(int docCount)
    {
        if (docCount == 0 || cancelled())
            return;
        report(ReadPhase::ConvertingDoc, 0, docCount);
        try {
            m_converter = resolveDocConverter(m_options, docCount, m_cancel);
        } catch (const std::exception &error) {
            if (cancelled())
                return;
            throw DocConversionError(QString::fromUtf8(error.what()));
        }
        if (!m_converter.convert)
            throw DocConversionError(QStringLiteral("DOC 转换接口不可用"));
    }

    void createTemporaryFolder(int docCount)
    {
        m_temporary = std::make_unique<QTemporaryDir>();
        if (docCount > 0 && !cancelled() && !m_temporary->isValid())
            throw Error(QStringLiteral("无法创建 DOC 转换临时目录"));
    }

    BatchEntry prepare(const ScannedFile &file, int index, int docCount)
    {
        BatchEntry entry;
        entry.sourcePath = file.path;
        entry.relativePath = file.relativePath;
        m_prepared.push_back(file.path);
        if (!file.error.isEmpty()) {
            entry.status = Failed;
            entry.message = file.error;
        } else if (cancelled()) {
            entry.status = Cancelled;
            entry.message = QStringLiteral("用户取消，尚未读取");
        } else if (isDoc(file.path)) {
            prepareDoc(entry, index, docCount);
        }
        return entry;
    }

    void prepareDoc(BatchEntry &entry, int index, int docCount)
    {
        QDir work(m_temporary->filePath(QString::number(index)));
        try {
            m_prepared.back() = convertDoc(entry.sourcePath, work, index);
        } catch (const std::exception &error) {
            m_prepared.back().clear();
            entry.status = cancelled() ? Cancelled : Failed;
            entry.message = QString::fromUtf8(error.what());
            entry.docConversionFailed = entry.status == Failed;
        }
        work.removeRecursively();
        report(ReadPhase::ConvertingDoc, ++m_docsHandled, docCount);
    }

    // The converter works on copies in a folder of its own; the result is copied out, so that
    // parsing never depends on what the converter leaves behind.
    QString convertDoc(const QString &source, const QDir &work, int index)
    {
        const QString input = work.filePath(QStringLiteral("source.doc"));
        const QString output = work.filePath(QStringLiteral("source.docx"));
        writeFileAtomically(input, readFileLimited(source, maxFileBytes));
        m_converter.convert(input, output, m_cancel);
        const qint64 size = convertedSize(output);
        if (m_convertedTotal + size > convertedBudget)
            throw Error(QStringLiteral("本批 DOC 转换结果超过预算，请分批读取"));
        m_convertedTotal += size;
        const QString prepared =
            m_temporary->filePath(QStringLiteral("prepared-%1.docx").arg(index));
        writeFileAtomically(prepared, readFileLimited(output, maxFileBytes));
        return prepared;
    }

    // Parsing one file does not depend on any other, so entries are parsed in pairs: this thread
    // parses the first while a pool thread parses the second. Statuses, messages, the record
    // budget and progress are still settled one entry at a time in entry order, and an entry
    // parsed ahead of a cancel request is dropped as if it had never been parsed.
    void parseAll(std::vector<BatchEntry> &entries)
    {
        const int total = int(entries.size());
        for (int i = 0; i < total; i += 2) {
            QFuture<Parsed> second = parseAsync(entries, i + 1);
            settle(entries.at(i), i, [&] { return parseFile(i); });
            report(ReadPhase::Parsing, i + 1, total);
            if (i + 1 < total) {
                // A default future, never started, was left for an entry that needs no parsing.
                settle(entries.at(i + 1), i + 1,
                       [&] { return second.isCanceled() ? parseFile(i + 1) : second.result(); });
                report(ReadPhase::Parsing, i + 2, total);
            }
            second.waitForFinished();
        }
    }

    QFuture<Parsed> parseAsync(const std::vector<BatchEntry> &entries, int index) const
    {
        if (index >= int(entries.size()) || entries.at(index).status != Pending || cancelled())
            return {};
        return QtConcurrent::run([this, index] { return parseFile(index); });
    }

    // The record of a prepared file and the size of its LRMX form; runs on any thread.
    Parsed parseFile(int index) const
    {
        Parsed parsed;
        try {
            const QByteArray bytes = readFileLimited(m_prepared.at(index), maxFileBytes);
            parsed.record = m_options.toWord == 0 ? readWordForm(bytes, QDate::currentDate())
                                                  : readLrmx(bytes);
            parsed.lrmxSize = writeLrmx(*parsed.record).size();
        } catch (const std::exception &error) {
            parsed.record.reset();
            parsed.error = QString::fromUtf8(error.what());
        }
        return parsed;
    }

    void settle(BatchEntry &entry, int index, const std::function<Parsed()> &parse)
    {
        if (entry.status != Pending)
            return;
        if (cancelled()) {
            entry.status = Cancelled;
            entry.message = QStringLiteral("用户取消，尚未解析");
            return;
        }
        try {
            Parsed parsed = parse();
            if (!parsed.error.isEmpty())
                throw Error(parsed.error);
            m_recordTotal += parsed.lrmxSize;
            if (m_recordTotal > recordBudget)
                throw Error(QStringLiteral("本批数据超过内存预算，请拆分目录后重试"));
            CadreRecord &record = *parsed.record;
            if (m_prepared.at(index) != entry.sourcePath)
                record.warnings << QStringLiteral("DOC 经 ") + m_converter.name +
                                       QStringLiteral(" 转换，请核对字段与照片");
            entry.message = record.warnings.join(QStringLiteral("；"));
            entry.record = std::move(record);
        } catch (const std::exception &error) {
            entry.record.reset();
            entry.status = cancelled() ? Cancelled : Failed;
            entry.message = QString::fromUtf8(error.what());
        }
    }

    const BatchOptions &m_options;
    const std::atomic<bool> &m_cancel;
    const ReadProgress &m_progress;
    DocConverter m_converter;
    std::unique_ptr<QTemporaryDir> m_temporary;
    std::vector<QString> m_prepared; // per entry: the file to parse, empty when there is none
    int m_docsHandled = 0;
    qint64 m_convertedTotal = 0;
    qint64 m_recordTotal = 0;
};

} // namespace

JobResult runReadJob(const BatchOptions &options, const std::atomic<bool> &cancel,
                     const ReadProgress &progress)
{
    return ReadJob(options, cancel, progress).run();
}

} // namespace cadre
