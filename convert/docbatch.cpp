#include "convert/docbatch.h"

#include "base/error.h"
#include "base/files.h"
#include "convert/converterprocess.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>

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

// One batch of sources: copies under index names, converted together, settled in order with
// the sources that could not be copied. Returns false when a cancel request ended it.
class Chunk
{
public:
    Chunk(const QStringList &sources, int first, int count, const QString &folder,
          const DocFileSettled &settled)
        : m_end(first + count), m_folder(folder), m_settled(settled)
    {
        for (int i = first; i < m_end; ++i)
            copy(sources.at(i), i);
    }

    // officeFolder outlives the batch, so that what the converter keeps there serves them all.
    bool convert(const DocConverter &converter, const QString &officeFolder,
                 const std::atomic<bool> &cancel)
    {
        convertTasks(converter, m_tasks, officeFolder, cancel,
                     [this](int task, const QString &error) {
                         settle(m_indexes.at(size_t(task)), error);
                     });
        if (cancel.load())
            return false;
        settleCopyFailuresBefore(m_end);
        return true;
    }

private:
    QString inputOf(int index) const
    {
        return m_folder + QStringLiteral("/in/%1.doc").arg(index);
    }
    QString outputOf(int index) const
    {
        return m_folder + QStringLiteral("/out/%1.docx").arg(index);
    }

    void copy(const QString &source, int index)
    {
        try {
            QDir().mkpath(m_folder + QStringLiteral("/in"));
            QDir().mkpath(m_folder + QStringLiteral("/out"));
            writeFileAtomically(inputOf(index), readFileLimited(source, maxFileBytes));
            m_tasks.push_back({inputOf(index), outputOf(index)});
            m_indexes.push_back(index);
        } catch (const Error &error) {
            m_copyFailures.emplace(index, error.message());
        }
    }

    void settleCopyFailuresBefore(int index)
    {
        for (auto it = m_copyFailures.begin(); it != m_copyFailures.end() && it->first < index;) {
            m_settled(it->first, {}, it->second);
            it = m_copyFailures.erase(it);
        }
    }

    void settle(int index, const QString &error)
    {
        settleCopyFailuresBefore(index);
        m_settled(index, error.isEmpty() ? outputOf(index) : QString(), error);
        // Only the files of the batch still to come need their room.
        QFile::remove(inputOf(index));
        QFile::remove(outputOf(index));
    }

    const int m_end;
    const QString m_folder;
    const DocFileSettled &m_settled;
    std::vector<DocTask> m_tasks;
    std::vector<int> m_indexes; // per task: the index of its source
    std::map<int, QString> m_copyFailures;
};

} // namespace

void convertDocFiles(const DocConverter &converter, const QStringList &sources,
                     const QString &workFolder, const std::atomic<bool> &cancel,
                     const DocFileSettled &settled, int batchSize)
{
    Q_ASSERT(batchSize > 0);
    const FolderRemover remover(workFolder);
    for (int first = 0; first < sources.size() && !cancel.load(); first += batchSize) {
        const int count = std::min(batchSize, int(sources.size()) - first);
        const QString folder = workFolder + QStringLiteral("/batch-%1").arg(first);
        const FolderRemover chunkRemover(folder);
        Chunk chunk(sources, first, count, folder, settled);
        if (!chunk.convert(converter, workFolder + QStringLiteral("/office"), cancel))
            return;
    }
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
