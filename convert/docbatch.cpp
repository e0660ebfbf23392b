#include "convert/docbatch.h"

#include "base/error.h"
#include "base/files.h"
#include "convert/converterprocess.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace cadre {

namespace {

// Removes a folder with all its content when the conversion ends, however it ends.
class FolderRemover
{
public:
    explicit FolderRemover(QString path) : m_path(std::move(path)) {}
    ~FolderRemover() { QDir(m_path).removeRecursively(); }
    FolderRemover(const FolderRemover &) = delete;
    FolderRemover &operator=(const FolderRemover &) = delete;

private:
    QString m_path;
};

// Converts tasks one at a time, for converters that have no way to take many.
void convertOneByOne(const DocConverter &converter, const std::vector<DocTask> &tasks,
                     const std::atomic<bool> &cancel, const DocTaskSettled &settled)
{
    for (int i = 0; i < int(tasks.size()); ++i) {
        if (cancel.load())
            return;
        QString error;
        try {
            converter.convert(tasks.at(i).source, tasks.at(i).target, cancel);
        } catch (const Error &failure) {
            error = failure.message();
        }
        settled(i, error);
    }
}

// What became of one source: its converted file, or the failure's text.
struct FileResult
{
    QString docx;
    QString error;
};

// The results of the sources as the workers report them, on any thread, handed to settled in
// source order on the calling thread.
class Results
{
public:
    Results(int count, const DocFileSettled &settled) : m_results(size_t(count)), m_settled(settled)
    {
    }

    void put(int index, const QString &docx, const QString &error)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_results.at(size_t(index)) = FileResult{docx, error};
        }
        m_changed.notify_all();
    }

    void workerEnded()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_endedWorkers;
        }
        m_changed.notify_all();
    }

    // Settles what is due; with wait, until every one of workers has ended.
    void settle(const std::atomic<bool> &cancel, int workers = 0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // After a cancel request only converted files go on; who was cut short is settled
            // once every worker has stopped.
            while (m_next < int(m_results.size()) && m_results.at(size_t(m_next)) &&
                   !(cancel.load() && m_results.at(size_t(m_next))->docx.isEmpty())) {
                const FileResult result = *m_results.at(size_t(m_next));
                const int index = m_next++;
                lock.unlock();
                deliver(index, result);
                lock.lock();
            }
            if (m_endedWorkers >= workers)
                return;
            m_changed.wait(lock);
        }
    }

    // After a cancel request, once every worker has stopped: the converted files go, the first
    // other one as cut short, the rest never.
    void settleCancelled()
    {
        bool cutShort = false;
        for (; m_next < int(m_results.size()); ++m_next) {
            const std::optional<FileResult> &result = m_results.at(size_t(m_next));
            if (result && !result->docx.isEmpty()) {
                deliver(m_next, *result);
            } else if (!cutShort) {
                cutShort = true;
                deliver(m_next, {{}, QString::fromUtf8(converterCancelledText)});
            }
        }
    }

private:
    void deliver(int index, const FileResult &result)
    {
        m_settled(index, result.docx, result.error);
        // Only the files still to come need their room.
        if (!result.docx.isEmpty())
            QFile::remove(result.docx);
    }

    std::vector<std::optional<FileResult>> m_results;
    const DocFileSettled &m_settled;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 0;
    int m_endedWorkers = 0;
};

// Takes batches of the sources one after the other and converts each with one converter run;
// several workers may share the sources, each with its own office folder.
class Worker
{
public:
    Worker(const DocConverter &converter, const QStringList &sources, const QString &workFolder,
           int batchSize, const std::atomic<bool> &cancel, Results &results,
           std::atomic<int> &nextBatch)
        : m_converter(converter),
          m_sources(sources),
          m_workFolder(workFolder),
          m_batchSize(batchSize),
          m_cancel(cancel),
          m_results(results),
          m_nextBatch(nextBatch)
    {
    }

    // onResult runs after each result, on this worker's thread.
    void run(int worker, const std::function<void()> &onResult)
    {
        const QString office = m_workFolder + QStringLiteral("/office-%1").arg(worker);
        for (int first = m_nextBatch++ * m_batchSize; first < m_sources.size() && !m_cancel.load();
             first = m_nextBatch++ * m_batchSize)
            convertBatch(first, std::min(m_batchSize, int(m_sources.size()) - first), office,
                         onResult);
    }

private:
    void convertBatch(int first, int count, const QString &office,
                      const std::function<void()> &onResult)
    {
        const QString folder = m_workFolder + QStringLiteral("/batch-%1").arg(first);
        QDir().mkpath(folder + QStringLiteral("/in"));
        QDir().mkpath(folder + QStringLiteral("/out"));
        std::vector<DocTask> tasks;
        std::vector<int> indexes; // per task: the index of its source
        for (int i = first; i < first + count; ++i) {
            const QString input = folder + QStringLiteral("/in/%1.doc").arg(i);
            try {
                writeFileAtomically(input, readFileLimited(m_sources.at(i), maxFileBytes));
                tasks.push_back({input, folder + QStringLiteral("/out/%1.docx").arg(i)});
                indexes.push_back(i);
            } catch (const Error &error) {
                m_results.put(i, {}, error.message());
                onResult();
            }
        }
        convertTasks(m_converter, tasks, office, m_cancel, [&](int task, const QString &error) {
            m_results.put(indexes.at(size_t(task)),
                          error.isEmpty() ? tasks.at(size_t(task)).target : QString(), error);
            onResult();
        });
        QDir(folder + QStringLiteral("/in")).removeRecursively();
    }

    const DocConverter &m_converter;
    const QStringList &m_sources;
    const QString m_workFolder;
    const int m_batchSize;
    const std::atomic<bool> &m_cancel;
    Results &m_results;
    std::atomic<int> &m_nextBatch;
};

// Threads that are waited for, however the calling thread leaves.
struct Threads : std::vector<std::thread>
{
    ~Threads()
    {
        for (std::thread &thread : *this)
            thread.join();
    }
};

// How many converter runs go at once: one per core, up to the converter's own limit, and no
// more than there are batches.
int workerCount(const DocConverter &converter, int sources, int batchSize)
{
    const int batches = (sources + batchSize - 1) / batchSize;
    return std::max(1, std::min({converter.parallelRuns, QThread::idealThreadCount(), batches}));
}

} // namespace

void convertDocFiles(const DocConverter &converter, const QStringList &sources,
                     const QString &workFolder, const std::atomic<bool> &cancel,
                     const DocFileSettled &settled, int batchSize)
{
    Q_ASSERT(batchSize > 0);
    const FolderRemover remover(workFolder);
    Results results(int(sources.size()), settled);
    std::atomic<int> nextBatch{0};
    const int workers = workerCount(converter, int(sources.size()), batchSize);
    if (workers == 1) {
        Worker(converter, sources, workFolder, batchSize, cancel, results, nextBatch)
            .run(0, [&] { results.settle(cancel); });
    } else {
        // The workers run on threads of their own; this thread settles, in order.
        Threads threads;
        for (int worker = 0; worker < workers; ++worker)
            threads.emplace_back([&, worker] {
                Worker(converter, sources, workFolder, batchSize, cancel, results, nextBatch)
                    .run(worker, [] {});
                results.workerEnded();
            });
        results.settle(cancel, workers);
    }
    if (cancel.load())
        results.settleCancelled();
}

void convertTasks(const DocConverter &converter, const std::vector<DocTask> &tasks,
                  const QString &workFolder, const std::atomic<bool> &cancel,
                  const DocTaskSettled &settled)
{
    if (converter.convertMany)
        converter.convertMany(tasks, workFolder, cancel, settled);
    else
        convertOneByOne(converter, tasks, cancel, settled);
}

InOrderSettler::InOrderSettler(int count, DocTaskSettled settled)
    : m_settled(std::move(settled)), m_results(size_t(count))
{
}

void InOrderSettler::finish(int index, const QString &error)
{
    Q_ASSERT(!isFinished(index));
    m_results.at(size_t(index)) = error;
    handOver();
}

bool InOrderSettler::isFinished(int index) const
{
    return m_results.at(size_t(index)).has_value();
}

void InOrderSettler::finishCancelled()
{
    bool cutShort = false;
    for (; m_next < int(m_results.size()); ++m_next) {
        const std::optional<QString> &result = m_results.at(size_t(m_next));
        if (result && result->isEmpty()) {
            m_settled(m_next, {});
        } else if (!cutShort) {
            cutShort = true;
            m_settled(m_next, QString::fromUtf8(converterCancelledText));
        }
    }
}

void InOrderSettler::handOver()
{
    for (; m_next < int(m_results.size()) && m_results.at(size_t(m_next)); ++m_next)
        m_settled(m_next, *m_results.at(size_t(m_next)));
}

} // namespace cadre
