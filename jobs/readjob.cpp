#include "jobs/readjob.h"

#include "base/error.h"
#include "base/files.h"
#include "convert/converterresolver.h"
#include "convert/docbatch.h"
#include "jobs/folderscan.h"
#include "model/lrmxreader.h"
#include "model/lrmxwriter.h"
#include "word/wordreader.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace cadre {

namespace {

// What one batch may hold in memory at a time: converted documents, and parsed records
// measured by their LRMX form.
constexpr qint64 convertedBudget = 256LL * 1024 * 1024;
constexpr qint64 recordBudget = 256LL * 1024 * 1024;

// The start of the job's temporary folder's name: the application name, as QTemporaryDir uses.
QString temporaryFolderMarker()
{
    const QString application = QCoreApplication::applicationName();
    return (application.isEmpty() ? QStringLiteral("qt_temp") : application) + QLatin1Char('-');
}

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

// Parses entries on the calling thread and on pool threads, a bounded number ahead of the
// entry being settled, and hands the results over in entry order. The calling thread parses
// too, so the job keeps every core busy even when it runs on a pool thread itself.
class ParseAhead
{
public:
    // needed(i) tells, when entry i's turn comes, whether it is to be parsed at all.
    ParseAhead(int total, std::function<bool(int)> needed, std::function<Parsed(int)> parse)
        : m_total(total),
          m_window(2 * std::max(1, QThreadPool::globalInstance()->maxThreadCount())),
          m_needed(std::move(needed)),
          m_parse(std::move(parse)),
          m_results(size_t(total)),
          m_done(size_t(total), false)
    {
        for (int i = 1; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            m_helpers.push_back(QtConcurrent::run([this] { help(); }));
    }

    ~ParseAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (QFuture<void> &helper : m_helpers)
            helper.waitForFinished();
    }

    // Entry index's result, empty when it was not to be parsed; entries are taken in order.
    std::optional<Parsed> take(int index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_done.at(size_t(index))) {
            if (claimable())
                parseNext(lock);
            else
                m_changed.wait(lock);
        }
        std::optional<Parsed> result = std::move(m_results.at(size_t(index)));
        m_results.at(size_t(index)).reset();
        m_taken = index + 1;
        m_changed.notify_all();
        return result;
    }

private:
    void help()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || claimable(); });
            if (m_stop)
                return;
            parseNext(lock);
        }
    }

    bool claimable() const { return m_next < m_total && m_next < m_taken + m_window; }

    // Claims the next entry and parses it with the lock released.
    void parseNext(std::unique_lock<std::mutex> &lock)
    {
        const int index = m_next++;
        lock.unlock();
        std::optional<Parsed> parsed;
        if (m_needed(index))
            parsed = m_parse(index);
        lock.lock();
        m_results.at(size_t(index)) = std::move(parsed);
        m_done.at(size_t(index)) = true;
        m_changed.notify_all();
    }

    const int m_total;
    const int m_window;
    const std::function<bool(int)> m_needed;
    const std::function<Parsed(int)> m_parse;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<Parsed>> m_results;
    std::vector<bool> m_done;
    int m_next = 0;  // the first entry nobody has claimed
    int m_taken = 0; // the first entry not yet handed over
    bool m_stop = false;
    std::vector<QFuture<void>> m_helpers;
};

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
            result.records.push_back(prepare(files.at(i), i));
        convertDocs(result.records, docCount);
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

    // Named as QTemporaryDir names it by default, with our process id inside, so that a later
    // job can tell the folder of a killed run from that of a job still running.
    void createTemporaryFolder(int docCount)
    {
        removeStaleTemporaries(QDir::tempPath(), temporaryFolderMarker(), m_started);
        m_temporary = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QLatin1Char('/') + temporaryPrefix(temporaryFolderMarker()) +
            QStringLiteral("XXXXXX"));
        if (docCount > 0 && !cancelled() && !m_temporary->isValid())
            throw Error(QStringLiteral("无法创建 DOC 转换临时目录"));
    }

    BatchEntry prepare(const ScannedFile &file, int index)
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
            m_prepared.back().clear();
            m_docEntries.push_back(index);
        }
        return entry;
    }

    // One office start converts many .doc files; each entry is still settled on its own, in
    // entry order, as its file is done.
    void convertDocs(std::vector<BatchEntry> &entries, int docCount)
    {
        if (m_docEntries.empty())
            return;
        QStringList sources;
        for (int index : m_docEntries)
            sources << entries.at(size_t(index)).sourcePath;
        int cutShort = int(entries.size());
        convertDocFiles(m_converter, sources, m_temporary->filePath(QStringLiteral("doc")), m_cancel,
                        [&](int doc, const QString &docx, const QString &error) {
                            const int index = m_docEntries.at(size_t(doc));
                            settleDoc(entries.at(size_t(index)), index, docx, error);
                            if (entries.at(size_t(index)).status == Cancelled)
                                cutShort = std::min(cutShort, index);
                            report(ReadPhase::ConvertingDoc, ++m_docsHandled, docCount);
                        });
        if (cancelled())
            markUnread(entries, cutShort);
    }

    void settleDoc(BatchEntry &entry, int index, const QString &docx, const QString &error)
    {
        try {
            if (!error.isEmpty())
                throw Error(error);
            m_prepared.at(size_t(index)) = keepConverted(docx, index);
        } catch (const std::exception &failure) {
            entry.status = cancelled() ? Cancelled : Failed;
            entry.message = QString::fromUtf8(failure.what());
            entry.docConversionFailed = entry.status == Failed;
        }
    }

    // The entries a cancel request reached before they were read: those behind the file it cut
    // short, and the .doc files that were never converted.
    void markUnread(std::vector<BatchEntry> &entries, int cutShort)
    {
        for (int i = 0; i < int(entries.size()); ++i) {
            BatchEntry &entry = entries.at(size_t(i));
            const bool unconverted = m_prepared.at(size_t(i)).isEmpty();
            const bool unread = m_prepared.at(size_t(i)) == entry.sourcePath;
            if (entry.status == Pending && (unconverted || (unread && i > cutShort))) {
                entry.status = Cancelled;
                entry.message = QStringLiteral("用户取消，尚未读取");
                m_prepared.at(size_t(i)).clear();
                cutShort = std::min(cutShort, i);
            }
        }
    }

    // The converted file is copied out of the converter's folder, so that parsing never
    // depends on what the converter leaves behind.
    QString keepConverted(const QString &docx, int index)
    {
        const qint64 size = convertedSize(docx);
        if (m_convertedTotal + size > convertedBudget)
            throw Error(QStringLiteral("本批 DOC 转换结果超过预算，请分批读取"));
        m_convertedTotal += size;
        const QString prepared =
            m_temporary->filePath(QStringLiteral("prepared-%1.docx").arg(index));
        writeFileAtomically(prepared, readFileLimited(docx, maxFileBytes));
        return prepared;
    }

    // Parsing one file does not depend on any other, so entries are parsed ahead on every core.
    // Statuses, messages, the record budget and progress are still settled one entry at a
    // time in entry order, and an entry parsed ahead of a cancel request is dropped as if it
    // had never been parsed.
    void parseAll(std::vector<BatchEntry> &entries)
    {
        const int total = int(entries.size());
        ParseAhead ahead(
            total,
            [&](int index) { return entries.at(index).status == Pending && !cancelled(); },
            [this](int index) { return parseFile(index); });
        for (int i = 0; i < total; ++i) {
            std::optional<Parsed> parsed = ahead.take(i);
            settle(entries.at(i), i,
                   [&] { return parsed ? std::move(*parsed) : parseFile(i); });
            report(ReadPhase::Parsing, i + 1, total);
        }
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
    const QDateTime m_started = QDateTime::currentDateTime();
    std::unique_ptr<QTemporaryDir> m_temporary;
    std::vector<QString> m_prepared; // per entry: the file to parse, empty when there is none
    std::vector<int> m_docEntries;   // the entries of .doc files, to be converted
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
